/*
 * Turns the outcome of port sessions into text for the user: JSON, a readable table, a one-line
 * summary and a single exit code for the run. JSON and table both pass the version and the field
 * values through shownText, so they read alike in either form. A result's exit code decides
 * whether its error is shown, while hasParameters decides separately whether its fields are, so
 * one result can show both. Nothing is kept between calls.
 */
#include "cli/port_result.h"

#include "cli/cli_fields.h"
#include "cli/exit_codes.h"
#include "cli/json_document.h"
#include "text/gbk_text.h"

#include <algorithm>

namespace quorvex::cli {

std::string shownText(const std::string &bytes)
{
    std::string text = bytes;
    // CR and LF can be cut before decoding, since no two-byte GBK character has either as its
    // second byte.
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    return utf8FromGbk(text);
}

std::size_t columnsOf(const std::string &text)
{
    std::size_t columns = 0;
    for (unsigned char b : text) {
        // Bytes of the form 10xxxxxx continue a character and add nothing. A four-byte character
        // starts at 0xF0 or above and gets its second column below: F0 9F 98 80 counts 2, C3 A9
        // counts 1.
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
    // Longer text comes back whole, and the test keeps the unsigned subtraction from wrapping.
    return taken >= columns ? text : text + std::string(columns - taken, ' ');
}

nlohmann::json resultJson(const PortResult &result)
{
    nlohmann::json object = nlohmann::json::object();
    object["port"] = result.port;
    object["path"] = result.path;
    if (result.exitCode != kExitDone) {
        object["error"] = result.error;
        object["exit"] = result.exitCode;
    }
    if (result.hasParameters || !result.version.empty())
        object["version"] = shownText(result.version);
    if (result.hasParameters) {
        nlohmann::json parameters = nlohmann::json::object();
        for (int field = 0; field < kParameterCount; ++field)
            parameters[kFieldNames[size_t(field)]] = shownText(result.parameters[size_t(field)]);
        object["parameters"] = std::move(parameters);
    }
    if (result.hasReply)
        object["reply"] = utf8FromGbk(result.reply);
    return object;
}

std::string resultsJson(const std::vector<PortResult> &results, bool severalPorts)
{
    // A run over several ports stays an array even with one result; an empty list gives an empty
    // array either way.
    if (!severalPorts && results.size() == 1)
        return indentedJson(resultJson(results.front()));
    nlohmann::json array = nlohmann::json::array();
    for (const PortResult &result : results)
        array.push_back(resultJson(result));
    return indentedJson(array);
}

std::string resultTable(const PortResult &result)
{
    std::string out = result.port;
    if (!result.path.empty())
        out += " (" + result.path + ")";
    if (result.exitCode != kExitDone) {
        out += ": " + result.error;
        // A write whose read-back differs has both an error and values, so its table goes on below
        // the error.
        if (!result.hasParameters)
            return out + '\n';
    }
    out += '\n';
    std::size_t width = std::string_view("version").size();
    for (const std::string &name : kFieldNames)
        width = std::max(width, name.size());
    const auto line = [&](const std::string &name, const std::string &value) {
        return "  " + leftJustified(name, width) + "  " + value + "\n";
    };
    out += line("version", shownText(result.version));
    if (result.hasParameters) {
        for (int field = 0; field < kParameterCount; ++field)
            out += line(kFieldNames[size_t(field)], shownText(result.parameters[size_t(field)]));
    }
    return out;
}

std::string summaryLine(const std::vector<PortResult> &results)
{
    int done = 0;
    std::vector<std::string> failed;
    for (const PortResult &result : results) {
        if (result.exitCode == kExitDone)
            ++done;
        else
            failed.push_back(result.port + ": exit " + std::to_string(result.exitCode));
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
    // An empty list counts as done.
    int worst = kExitDone;
    for (const PortResult &result : results)
        worst = worseOf(worst, result.exitCode);
    return worst;
}

} // namespace quorvex::cli
