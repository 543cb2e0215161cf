/*
 * Builds the rows of listed ports from registry numbers and resolves what a user typed against
 * such rows. Both list functions go through `listed`, so a number has the same COM name, path and
 * description in either list. choosePort passes only the rows' numbers to the selector and turns
 * its answer into a PortChoice, while firstPort takes the head row without any selector.
 */
#include "cli_engine/port_choice.h"

#include "link/port_discovery.h"
#include "link/port_registry.h"
#include "link/port_selector.h"

namespace quorvex::cli {

namespace {

std::vector<ListedPort> listed(const std::vector<PortEntry> &entries)
{
    std::vector<ListedPort> ports;
    for (const PortEntry &entry : entries) {
        ports.push_back({"COM" + std::to_string(entry.number), PortRegistry::devicePathFor(entry.number),
                         PortRegistry::descriptionFor(entry.number), entry.number});
    }
    return ports;
}

} // namespace

std::vector<ListedPort> listPorts() { return listed(discoverPorts()); }

// Numbers are given in the order first seen, and the full list begins with
// these same ports: they get the same COM names either way.
std::vector<ListedPort> listVirtualPorts() { return listed(numberPorts(virtualPorts())); }

PortChoice firstPort(const std::vector<ListedPort> &listed)
{
    // An empty list has no front(), so it must be answered before the return below.
    if (listed.empty())
        return {{}, {}, statusMessage(UnitStatus::NoPortListed), UnitStatus::NoPortListed};
    return {listed.front().comName, listed.front().path, {}, UnitStatus::Done, true, listed.front().number};
}

PortChoice choosePort(const std::string &given, const std::vector<ListedPort> &listed)
{
    std::vector<PortEntry> entries;
    for (const ListedPort &port : listed)
        entries.push_back({{}, port.number});
    const PortSelection selection = selectPort(parsePortSelector(given), entries);
    const std::string comName = "COM" + std::to_string(selection.number);
    switch (selection.result) {
    case PortSelectResult::Found:
        return {comName, selection.devicePath, {}, UnitStatus::Done, true, selection.number};
    // `listed` stays false and `number` 0 here, even when the selector read a COM number.
    case PortSelectResult::TakenAsGiven:
        // A path keeps the name it was given by; a COM number, its COM name.
        return {parsePortSelector(given).kind == PortSelectorKind::DevicePath ? given : comName, selection.devicePath, {}};
    // The status stays Done in this case, so a caller has to test `ambiguous` or the empty path;
    // the status alone looks like success.
    case PortSelectResult::Ambiguous: {
        std::string names;
        for (const int number : selection.matches)
            names += (names.empty() ? "" : ", ") + ("COM" + std::to_string(number)) + " (" + PortRegistry::devicePathFor(number) + ")";
        PortChoice choice {given, {}, given + " names several ports: " + names + "; give one of them"};
        choice.ambiguous = true;
        return choice;
    }
    case PortSelectResult::NotFound:
        break;
    }
    return {given, {}, statusMessage(UnitStatus::NoSuchPort, given), UnitStatus::NoSuchPort};
}

} // namespace quorvex::cli
