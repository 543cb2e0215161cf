/*
 * Fills the port list from the ports discovered and passes the selected entry's number to the
 * serial port. A refill by itself leaves the port's number as it was; initPortList and
 * onPortSelected set it, to -1 when nothing is selected.
 */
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
    for (const PortEntry &entry : entries)
        box->addItem(QStringLiteral("COM%1").arg(entry.number), entry.number);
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
    // Reached only while connected, and after the new number has been set.
    reopenPort(ctx.device);
}

void showSelectedPortTip(Context &ctx)
{
    DropDownList *box = ctx.window.portBox();
    const int number = box->itemValue(box->selectedIndex());
    // With no selection the path is empty, which clears the previous port's tip.
    const QString path = number < 0 ? QString() : PortRegistry::devicePathFor(number);
    box->setToolTip(path.isEmpty() ? QString() : path + QStringLiteral("\n") + PortRegistry::descriptionFor(number));
}

} // namespace quorvex
