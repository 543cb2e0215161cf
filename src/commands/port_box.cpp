/*
 * Fills the port box from the discovered ports and hands the chosen item's number to the serial
 * port service, keeping the box's tip in step with the selection.
 */
#include "commands/port_box.h"

#include "link/port_discovery.h"
#include "link/port_registry.h"
#include "protocol/exchange.h"

namespace quorvex {

void refillPortList(Context &ctx)
{
    const std::vector<PortEntry> entries = discoverPorts();
    CommandWindow &w = ctx.window;
    w.selectPortItem(-1);
    w.clearPortItems();
    // Each item says which device it stands for, so two adapters can be told apart in the list.
    for (const PortEntry &entry : entries)
        w.addPortItem("COM" + std::to_string(entry.number), entry.number, portDescription(entry.number));
    if (!entries.empty())
        w.selectPortItem(0);
    showSelectedPortTip(ctx);
}

// Selecting an item from code raises no event, so the number is passed on here; with an empty box
// it is -1.
void initPortList(Context &ctx)
{
    refillPortList(ctx);
    ctx.port().setPortNumber(ctx.window.portItemValue(ctx.window.selectedPortIndex()));
}

void onPortSelected(Context &ctx)
{
    ctx.port().setPortNumber(ctx.window.portItemValue(ctx.window.selectedPortIndex()));
    showSelectedPortTip(ctx);
    if (ctx.state().connected == 0)
        return;
    // Reached only with connected at 1, after the new number is set, so the reopen comes last.
    reopenPort(ctx.device);
}

std::string portDescription(int number)
{
    // A negative number means no selection and skips the registry lookup.
    const std::string path = number < 0 ? std::string() : PortRegistry::devicePathFor(number);
    return path.empty() ? std::string() : path + "\n" + PortRegistry::descriptionFor(number);
}

void showSelectedPortTip(Context &ctx)
{
    ctx.window.setPortTip(portDescription(ctx.window.portItemValue(ctx.window.selectedPortIndex())));
}

} // namespace quorvex
