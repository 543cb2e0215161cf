#include "cli/command_line.h"

#include "cli_engine/cli_fields.h"
#include "text/gbk_text.h"
#include "text/utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace quorvex::cli {

namespace {

struct CommandInfo {
    const char *name;
    Command command;
    std::vector<std::string_view> options; // the options it takes
};

const std::vector<CommandInfo> &commands()
{
    static const std::vector<CommandInfo> list = {
        {"ports", Command::Ports, {"--json"}},
        {"read", Command::Read, {"--port", "--wait", "--json", "--trace", "--log", "--station"}},
        {"write", Command::Write,
         {"--port", "--wait", "--set", "--from", "--retries", "--json", "--dry-run", "--trace", "--log", "--station"}},
        {"send", Command::Send, {"--port", "--reply-ms", "--wait", "--json", "--trace"}},
        {"station", Command::Station, {"--port", "--set", "--from", "--retries", "--log", "--trace", "--station"}},
        {"report", Command::Report, {"--csv"}},
    };
    return list;
}

bool takesValue(std::string_view option)
{
    return option != "--json" && option != "--dry-run" && option != "--trace" && option != "--csv";
}

// The short forms: exactly these words, so any other word with one dash stays
// an argument (a TEXT may begin with one).
std::string longOption(const std::string &arg)
{
    if (arg == "-p")
        return "--port";
    if (arg == "-j")
        return "--json";
    if (arg == "-w")
        return "--wait";
    return arg;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A number's text as the options take it: one line end after it is let pass,
// as a script's $(...) or a value read from a file may carry one.
std::string_view withoutLineEnd(std::string_view text)
{
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    return text;
}

// Seconds as decimal digits with an optional fraction ("10", "2.5").
std::optional<int> secondsToMs(std::string_view given)
{
    const std::string_view text = withoutLineEnd(given);
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (whole.empty() || !std::all_of(whole.begin(), whole.end(), isDigit))
        return std::nullopt;
    if (point != std::string_view::npos && (fraction.empty() || !std::all_of(fraction.begin(), fraction.end(), isDigit)))
        return std::nullopt;
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error == std::errc::invalid_argument || end != text.data() + text.size())
        return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        // Past a double's range: far too many seconds, or, with no whole
        // second, too small a fraction to count.
        if (whole.find_first_not_of('0') != std::string_view::npos)
            return std::nullopt;
        seconds = 0;
    }
    if (seconds > kMaxWaitSeconds)
        return std::nullopt;
    return int(std::lround(seconds * 1000.0));
}

std::optional<int> wholeNumber(std::string_view given, int max)
{
    const std::string_view text = withoutLineEnd(given);
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), isDigit))
        return std::nullopt;
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (value > max)
        return std::nullopt;
    return value;
}

ParsedRequest usage(std::string error) { return {std::nullopt, std::move(error)}; }

ParsedRequest just(Command command)
{
    Request request;
    request.command = command;
    return {request, {}};
}

} // namespace

std::optional<FieldSetting> parseSetting(const std::string &text, std::string &error)
{
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) {
        error = "--set wants FIELD=VALUE, not \"" + text + "\"";
        return std::nullopt;
    }
    const std::string name = text.substr(0, equals);
    const int field = fieldIndexOf(name);
    if (field < 0) {
        error = "unknown field \"" + name + "\"; fields: " + fieldNameList();
        return std::nullopt;
    }
    CheckedValue checked = checkFieldValue(field, text.substr(equals + 1));
    if (!checked.error.empty()) {
        error = checked.error;
        return std::nullopt;
    }
    return FieldSetting {field, std::move(checked.value)};
}

ParsedRequest parseRequest(const std::vector<std::string> &args)
{
    if (args.empty())
        return usage("a command is missing (ports, read, write, send, station or report)");
    const std::string &first = args.front();
    if (first == "--help" || first == "-h")
        return just(Command::Help);
    if (first == "--version")
        return just(Command::Version);

    const CommandInfo *info = nullptr;
    for (const CommandInfo &c : commands()) {
        if (first == c.name)
            info = &c;
    }
    if (!info)
        return usage("unknown command \"" + first + "\" (ports, read, write, send, station or report)");

    Request request;
    request.command = info->command;
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string arg = optionsEnded ? args[i] : longOption(args[i]);
        if (optionsEnded || !arg.starts_with("--") || arg == "--") {
            if (arg == "--" && !optionsEnded)
                optionsEnded = true;
            else
                positional.push_back(arg);
            continue;
        }
        if (arg == "--help")
            return just(Command::Help);
        std::string option = arg;
        std::optional<std::string> value;
        if (const std::size_t equals = arg.find('='); equals != std::string::npos && equals > 0) {
            option = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        if (std::find(info->options.begin(), info->options.end(), option) == info->options.end())
            return usage(std::string(info->name) + " takes no option " + option);
        if (!takesValue(option)) {
            if (value)
                return usage(option + " takes no value");
            if (option == "--json")
                request.json = true;
            else if (option == "--dry-run")
                request.dryRun = true;
            else if (option == "--csv")
                request.csv = true;
            else
                request.trace = true;
            continue;
        }
        if (!value) {
            if (i + 1 >= args.size())
                return usage(option + " wants a value");
            value = args[++i];
        }
        if (option == "--port") {
            if (value->empty())
                return usage("--port wants a port name");
            if (info->command == Command::Send && !request.ports.empty())
                return usage("send takes one --port");
            request.ports.push_back(*value);
        } else if (option == "--wait") {
            const std::optional<int> ms = secondsToMs(*value);
            if (!ms)
                return usage("--wait wants seconds from 0 to " + std::to_string(kMaxWaitSeconds) + ", not \"" + *value + "\"");
            request.waitMs = *ms;
        } else if (option == "--reply-ms") {
            const std::optional<int> ms = wholeNumber(*value, kMaxReplyMs);
            if (!ms)
                return usage("--reply-ms wants milliseconds from 0 to " + std::to_string(kMaxReplyMs) + ", not \"" + *value + "\"");
            request.replyMs = *ms;
        } else if (option == "--retries") {
            const std::optional<int> retries = wholeNumber(*value, kMaxRetries);
            if (!retries)
                return usage("--retries wants a number from 0 to " + std::to_string(kMaxRetries) + ", not \"" + *value + "\"");
            request.retries = *retries;
        } else if (option == "--set") {
            std::string error;
            std::optional<FieldSetting> setting = parseSetting(*value, error);
            if (!setting)
                return usage(error);
            request.settings.push_back(std::move(*setting));
        } else if (option == "--from") {
            if (!request.fromFile.empty())
                return usage("write takes one --from");
            request.fromFile = *value;
        } else if (option == "--station") {
            // A name for the record: one line of printable text.
            if (value->empty() || std::any_of(value->begin(), value->end(), [](char c) {
                    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
                }) || !isValidUtf8(*value))
                return usage("--station wants a name of printable text");
            request.station = *value;
        } else if (option == "--log") {
            if (!request.logFile.empty() || value->empty())
                return usage("--log wants one file");
            request.logFile = *value;
        }
    }

    if (request.command == Command::Send) {
        if (positional.size() != 1)
            return usage("send wants one TEXT (quote it when it holds spaces)");
        const std::string &text = positional.front();
        if (text.empty())
            return usage("send wants a TEXT that is not empty");
        // GBK has no bytes for some characters; the device would get "?" instead.
        const std::string gbk = gbkFromUtf8(text);
        if (!isValidUtf8(text) || utf8FromGbk(gbk) != text)
            return usage("TEXT holds a character that the GBK code page cannot carry");
        request.text = gbk;
    } else if (request.command == Command::Report) {
        if (positional.empty())
            return usage("report wants one or more record files (LOG...)");
        request.records = positional;
    } else if (!positional.empty()) {
        return usage(std::string(info->name) + " takes no argument \"" + positional.front() + "\"");
    }
    if (request.command == Command::Write && request.settings.empty() && request.fromFile.empty())
        return usage("write wants --set FIELD=VALUE or --from FILE");
    if (request.command == Command::Station && (request.ports.empty() || request.logFile.empty()
                                                || (request.settings.empty() && request.fromFile.empty())))
        return usage("station wants --port P, --from FILE or --set FIELD=VALUE, and --log FILE");
    return {request, {}};
}

} // namespace quorvex::cli
