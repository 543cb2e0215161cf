#include "shell/port_box.h"

#include "link/port_discovery.h"
#include "link/port_registry.h"
#include "protocol/exchange.h"

namespace quorvex {

void refillPortList(Context &ctx)
{
    const QList<PortEntry> entries = discoverPorts();
    DropDownList *box = ctx.window.portBox();
    box->selectItem(-1);
    box->clearItems();
    for (const PortEntry &entry : entries) {
        box->addItem(QStringLiteral("COM%1").arg(entry.number), entry.number);
        // Each item says which device it stands for, so two adapters can be told apart in the list.
        const QString about = portDescription(entry.number);
        box->setItemData(box->count() - 1, about, Qt::ToolTipRole);
        box->setItemData(box->count() - 1, about, Qt::AccessibleDescriptionRole);
    }
    if (!entries.isEmpty())
        box->selectItem(0);
    showSelectedPortTip(ctx);
}

void initPortList(Context &ctx)
{
    refillPortList(ctx);
    DropDownList *box = ctx.window.portBox();
    ctx.port().setPortNumber(box->itemValue(box->selectedIndex()));
}

void onPortSelected(Context &ctx)
{
    DropDownList *box = ctx.window.portBox();
    ctx.port().setPortNumber(box->itemValue(box->selectedIndex()));
    showSelectedPortTip(ctx);
    if (ctx.link.connected == 0)
        return;
    reopenPort(ctx.device);
}

QString portDescription(int number)
{
    const QString path = number < 0 ? QString() : PortRegistry::devicePathFor(number);
    return path.isEmpty() ? QString() : path + QStringLiteral("\n") + PortRegistry::descriptionFor(number);
}

void showSelectedPortTip(Context &ctx)
{
    DropDownList *box = ctx.window.portBox();
    box->setToolTip(portDescription(box->itemValue(box->selectedIndex())));
}

} // namespace quorvex
