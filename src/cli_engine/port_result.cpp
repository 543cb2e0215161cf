/*
 * Turns what a port session left in its result into JSON, a terminal table, a summary line and an
 * exit code. Device texts stay GBK bytes until they are decoded here; the table then also escapes
 * control characters, while the JSON takes the decoded text as it is. Success is judged by the
 * exit code, not by comparing the status with Done, so an interrupted result needs its `signal`
 * set before it is shown.
 */
#include "cli_engine/port_result.h"

#include "cli_engine/cli_fields.h"
#include "cli_engine/device_fields.h"
#include "cli_engine/exit_codes.h"
#include "cli_engine/interrupts.h"
#include "cli_engine/json_document.h"
#include "text/gbk_text.h"
#include "text/utf8.h"

#include <algorithm>

namespace quorvex::cli {

void setStatus(PortResult &result, UnitStatus status, const std::string &detail)
{
    result.status = status;
    // A status that exits with kExitDone ignores `detail` and clears a message left by an earlier
    // status.
    result.error = infoOf(status).exitCode == kExitDone ? std::string() : statusMessage(status, detail);
}

int exitCodeOf(const PortResult &result)
{
    return result.status == UnitStatus::Interrupted ? interruptExitCode(result.signal) : infoOf(result.status).exitCode;
}

bool valuesWritten(const PortResult &result)
{
    // The status is not asked: a write whose read-back failed later still counts as written.
    return result.hasSetReply && !isSetRefused(result.setReply);
}

std::string shownText(const std::string &bytes)
{
    std::string text = bytes;
    // Trimming before decoding cannot split a character, because the second byte of a GBK pair is
    // never CR or LF.
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    return utf8FromGbk(text);
}

std::string escapedControls(const std::string &utf8)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        // C1 controls arrive as U+0080..U+009F, two bytes C2 80..C2 9F.
        const bool c1 = b == 0xC2 && i + 1 < utf8.size() && (static_cast<unsigned char>(utf8[i + 1]) & 0xE0) == 0x80;
        char32_t code = 0;
        // A byte that begins no UTF-8 (a user's text may hold any) is shown as its value too.
        const std::size_t length = c1 ? 2 : utf8Sequence(std::string_view(utf8).substr(i), code);
        if (b < 0x20 || b == 0x7F || c1 || length == 0) {
            // For a C1 control the second byte equals the code point, so C2 9B is shown as \x9b;
            // the ++i steps over that byte, which would otherwise be escaped a second time.
            const unsigned char shown = c1 ? static_cast<unsigned char>(utf8[++i]) : b;
            out += "\\x";
            out += hex[shown >> 4];
            out += hex[shown & 15];
        } else {
            out.append(utf8, i, length);
            // The loop's own ++i takes the last step, so a three-byte character advances i by 2
            // here.
            i += length - 1;
        }
    }
    return out;
}

std::optional<std::string> deviceTextBeside(const PortResult &result, int field)
{
    if (!result.hasDeviceFields || field < 0 || field >= kParameterCount)
        return std::nullopt;
    // Both sides are compared as shown, so a difference in the trailing CR or LF alone does not
    // count.
    const std::string device = shownText(result.deviceFields[size_t(field)]);
    if (device == shownText(result.parameters[size_t(field)]))
        return std::nullopt;
    return device;
}

std::size_t columnsOf(const std::string &text)
{
    std::size_t columns = 0;
    for (unsigned char b : text) {
        // Continuation bytes (10xxxxxx) take no column; a lead byte from F0 up starts a four-byte
        // character and gets a second one below. So C3 A9 counts 1 and F0 9F 98 80 counts 2.
        if ((b & 0xC0) != 0x80)
            ++columns;
        if (b >= 0xF0)
            ++columns;
    }
    return columns;
}

std::string leftJustified(const std::string &text, std::size_t columns)
{
    const std::size_t taken = columnsOf(text);
    // The comparison also keeps the unsigned subtraction from wrapping; a text that is too long is
    // returned whole, not cut.
    return taken >= columns ? text : text + std::string(columns - taken, ' ');
}

nlohmann::json resultJson(const PortResult &result)
{
    nlohmann::json object = nlohmann::json::object();
    object["port"] = result.port;
    object["path"] = result.path;
    object["exit"] = exitCodeOf(result);
    object["error"] = exitCodeOf(result) == kExitDone ? nlohmann::json() : nlohmann::json(result.error);
    // A session that failed after the version reply still shows its version; with parameters
    // present the key is there even when the version is empty.
    if (result.hasParameters || !result.version.empty())
        object["version"] = shownText(result.version);
    if (result.hasParameters) {
        nlohmann::json parameters = nlohmann::json::object();
        nlohmann::json raw = nlohmann::json::object();
        for (int field = 0; field < kParameterCount; ++field) {
            const std::string &name = kFieldNames[size_t(field)];
            parameters[name] = shownText(result.parameters[size_t(field)]);
            if (const std::optional<std::string> device = deviceTextBeside(result, field))
                raw[name] = *device;
        }
        object["parameters"] = std::move(parameters);
        if (!raw.empty())
            object["raw"] = std::move(raw);
    }
    // Decoded without shownText, so the reply keeps its CR LF in the JSON.
    if (result.hasReply)
        object["reply"] = utf8FromGbk(result.reply);
    return object;
}

std::string resultsJson(const std::vector<PortResult> &results)
{
    nlohmann::json array = nlohmann::json::array();
    for (const PortResult &result : results)
        array.push_back(resultJson(result));
    return indentedJson(array);
}

std::string resultTable(const PortResult &result)
{
    // The port as the user wrote it, which may hold any byte.
    std::string out = escapedControls(result.port);
    if (!result.path.empty())
        out += " (" + escapedControls(result.path) + ")";
    if (exitCodeOf(result) != kExitDone) {
        out += ": " + escapedControls(result.error);
        // A failure that still has parameters, such as a read-back that differs from what was
        // written, goes on to the full table under its error.
        if (!result.hasParameters)
            return out + '\n';
    }
    out += '\n';
    // Starts from "version", which is a row of the table but not among the field names, so that
    // the values line up even if it is the longest.
    std::size_t width = std::string_view("version").size();
    for (const std::string &name : kFieldNames)
        width = std::max(width, name.size());
    const auto line = [&](const std::string &name, const std::string &value) {
        return "  " + leftJustified(name, width) + "  " + value + "\n";
    };
    out += line("version", escapedControls(shownText(result.version)));
    if (result.hasParameters) {
        for (int field = 0; field < kParameterCount; ++field) {
            std::string value = escapedControls(shownText(result.parameters[size_t(field)]));
            if (const std::optional<std::string> device = deviceTextBeside(result, field))
                value += " (the device sent " + escapedControls(*device) + ")";
            out += line(kFieldNames[size_t(field)], value);
        }
    }
    return out;
}

std::string summaryLine(const std::vector<PortResult> &results)
{
    // Each result is counted once, as done or as failed, so the two numbers add up to the total.
    int done = 0;
    std::vector<std::string> failed;
    for (const PortResult &result : results) {
        if (exitCodeOf(result) == kExitDone)
            ++done;
        else
            failed.push_back(result.port + ": exit " + std::to_string(exitCodeOf(result)));
    }
    std::string line = std::to_string(results.size()) + " ports: " + std::to_string(done) + " done";
    if (!failed.empty()) {
        line += ", " + std::to_string(failed.size()) + " failed (";
        for (std::size_t i = 0; i < failed.size(); ++i)
            line += (i > 0 ? ", " : "") + failed[i];
        line += ")";
    }
    return line;
}

int worstExitCode(const std::vector<PortResult> &results)
{
    // An empty list therefore gives kExitDone; which of two codes is worse is left to worseOf.
    int worst = kExitDone;
    for (const PortResult &result : results)
        worst = worseOf(worst, exitCodeOf(result));
    return worst;
}

} // namespace quorvex::cli
