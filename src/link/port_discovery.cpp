#include "link/port_discovery.h"

#include "link/port_registry.h"
#include "link/thread_end.h"
#include "text/gbk_text.h"
#include "text/utf8.h"
#include "text/text_helpers.h"

#include <set>
#include <variant>

namespace quorvex {

int portNumberFromFriendlyName(const std::string &friendlyName)
{
    return textToInt(textBetween(friendlyName, "COM", ")"));
}

namespace {
// Each thread (each session) lists its own.
PortSource &portSource() { return perThread<PortSource>(); }

// `bytes` as UTF-8 with each sequence that is not UTF-8 shown as U+FFFD.
std::string utf8WithReplacements(const std::string &bytes)
{
    static const std::string kReplacement = "\xEF\xBF\xBD";
    std::string out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length != 0 && i + length <= bytes.size() && isValidUtf8(std::string_view(bytes).substr(i, length))) {
            out.append(bytes, i, length);
            i += length;
        } else {
            out += kReplacement;
            ++i;
        }
    }
    return out;
}
} // namespace

void setPortSource(PortSource source) { portSource() = std::move(source); }

std::vector<PortEntry> discoverPorts()
{
    const PortSource &source = portSource();
    return source ? source() : platformPorts();
}

std::string linkNameText(const std::string &name)
{
    if (isValidUtf8(name))
        return name;
    if (isValidGbk(name))
        return utf8FromGbk(name);
    return utf8WithReplacements(name);
}

std::vector<PortEntry> numberPorts(const std::vector<PresentPort> &ports)
{
    std::vector<PortEntry> entries;
    // A device is its number where it has one (a node that is not there has 0), else its path.
    std::set<std::variant<std::uint64_t, std::string>> listed;
    for (const PresentPort &port : ports) {
        const std::variant<std::uint64_t, std::string> device = port.identity.deviceNumber != 0
            ? std::variant<std::uint64_t, std::string>(port.identity.deviceNumber)
            : std::variant<std::uint64_t, std::string>(port.devicePath);
        if (!listed.insert(device).second)
            continue;
        const int number = PortRegistry::numberFor(port.identity);
        PortRegistry::setDescription(number, port.description);
        PortRegistry::setAdapter(number, port.adapter);
        // The made-up name must hold no "COM" before the designation, or the reading
        // would stop there; the description keeps its own spelling in the registry.
        std::string shown = port.description + " (" + port.devicePath + ")";
        for (std::size_t at = shown.find("COM"); at != std::string::npos; at = shown.find("COM", at + 3))
            shown.replace(at, 3, "Com");
        const std::string friendly = gbkFromUtf8(shown + " (COM" + std::to_string(number) + ")");
        entries.push_back({friendly, portNumberFromFriendlyName(friendly)});
    }
    return entries;
}

} // namespace quorvex
