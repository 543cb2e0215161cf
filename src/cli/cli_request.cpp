#include "cli/cli_request.h"

#include "cli/cli_fields.h"
#include "text/gbk_text.h"

#include <QRegularExpression>

#include <cmath>

namespace quorvex::cli {

namespace {

struct CommandInfo {
    const char *name;
    Command command;
    QStringList options; // the options it takes
};

const QList<CommandInfo> &commands()
{
    static const QList<CommandInfo> list = {
        {"ports", Command::Ports, {QStringLiteral("--json")}},
        {"read", Command::Read, {QStringLiteral("--port"), QStringLiteral("--wait"), QStringLiteral("--json")}},
        {"write", Command::Write,
         {QStringLiteral("--port"), QStringLiteral("--wait"), QStringLiteral("--set"), QStringLiteral("--from"),
          QStringLiteral("--json")}},
        {"send", Command::Send, {QStringLiteral("--port"), QStringLiteral("--reply-ms")}},
    };
    return list;
}

bool takesValue(const QString &option) { return option != u"--json"; }

// Seconds as decimal digits with an optional fraction ("10", "2.5").
std::optional<int> secondsToMs(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    const double seconds = text.toDouble();
    if (seconds > kMaxWaitSeconds)
        return std::nullopt;
    return int(std::lround(seconds * 1000.0));
}

std::optional<int> wholeNumber(const QString &text, int max)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,9}$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    const int value = text.toInt();
    if (value > max)
        return std::nullopt;
    return value;
}

ParsedRequest usage(const QString &error) { return {std::nullopt, error}; }

ParsedRequest just(Command command)
{
    Request request;
    request.command = command;
    return {request, {}};
}

} // namespace

std::optional<FieldSetting> parseSetting(const QString &text, QString &error)
{
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    if (equals < 0) {
        error = QStringLiteral("--set wants FIELD=VALUE, not \"%1\"").arg(text);
        return std::nullopt;
    }
    const QString name = text.left(equals);
    const int field = fieldIndexOf(name);
    if (field < 0) {
        error = QStringLiteral("unknown field \"%1\"; fields: %2").arg(name, kFieldNames.join(QLatin1Char(' ')));
        return std::nullopt;
    }
    const CheckedValue checked = checkFieldValue(field, text.mid(equals + 1).toUtf8());
    if (!checked.error.isEmpty()) {
        error = checked.error;
        return std::nullopt;
    }
    return FieldSetting {field, checked.value};
}

ParsedRequest parseRequest(const QStringList &args)
{
    if (args.isEmpty())
        return usage(QStringLiteral("a command is missing (ports, read, write or send)"));
    const QString &first = args.front();
    if (first == u"--help" || first == u"-h")
        return just(Command::Help);
    if (first == u"--version")
        return just(Command::Version);

    const CommandInfo *info = nullptr;
    for (const CommandInfo &c : commands()) {
        if (first == QLatin1StringView(c.name))
            info = &c;
    }
    if (!info)
        return usage(QStringLiteral("unknown command \"%1\" (ports, read, write or send)").arg(first));

    Request request;
    request.command = info->command;
    QStringList positional;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (optionsEnded || !arg.startsWith(u"--") || arg == u"--") {
            if (arg == u"--" && !optionsEnded)
                optionsEnded = true;
            else
                positional << arg;
            continue;
        }
        if (arg == u"--help")
            return just(Command::Help);
        QString option = arg;
        std::optional<QString> value;
        if (const qsizetype equals = arg.indexOf(QLatin1Char('=')); equals > 0) {
            option = arg.left(equals);
            value = arg.mid(equals + 1);
        }
        if (!info->options.contains(option))
            return usage(QStringLiteral("%1 takes no option %2").arg(QLatin1StringView(info->name), option));
        if (!takesValue(option)) {
            if (value)
                return usage(QStringLiteral("%1 takes no value").arg(option));
            request.json = true;
            continue;
        }
        if (!value) {
            if (i + 1 >= args.size())
                return usage(QStringLiteral("%1 wants a value").arg(option));
            value = args[++i];
        }
        if (option == u"--port") {
            if (value->isEmpty())
                return usage(QStringLiteral("--port wants a port name"));
            if (info->command == Command::Send && !request.ports.isEmpty())
                return usage(QStringLiteral("send takes one --port"));
            request.ports << *value;
        } else if (option == u"--wait") {
            const std::optional<int> ms = secondsToMs(*value);
            if (!ms)
                return usage(QStringLiteral("--wait wants seconds from 0 to %1, not \"%2\"").arg(kMaxWaitSeconds).arg(*value));
            request.waitMs = *ms;
        } else if (option == u"--reply-ms") {
            const std::optional<int> ms = wholeNumber(*value, kMaxReplyMs);
            if (!ms)
                return usage(QStringLiteral("--reply-ms wants milliseconds from 0 to %1, not \"%2\"").arg(kMaxReplyMs).arg(*value));
            request.replyMs = *ms;
        } else if (option == u"--set") {
            QString error;
            const std::optional<FieldSetting> setting = parseSetting(*value, error);
            if (!setting)
                return usage(error);
            request.settings << *setting;
        } else if (option == u"--from") {
            if (!request.fromFile.isEmpty())
                return usage(QStringLiteral("write takes one --from"));
            request.fromFile = *value;
        }
    }

    if (request.command == Command::Send) {
        if (positional.size() != 1)
            return usage(QStringLiteral("send wants one TEXT (quote it when it holds spaces)"));
        const QString &text = positional.front();
        if (text.isEmpty())
            return usage(QStringLiteral("send wants a TEXT that is not empty"));
        // GBK has no bytes for some characters; the device would get "?" instead.
        if (fromGbk(toGbk(text)) != text)
            return usage(QStringLiteral("TEXT holds a character that the GBK code page cannot carry"));
        request.text = toGbk(text);
    } else if (!positional.isEmpty()) {
        return usage(QStringLiteral("%1 takes no argument \"%2\"").arg(QLatin1StringView(info->name), positional.front()));
    }
    if (request.command == Command::Write && request.settings.isEmpty() && request.fromFile.isEmpty())
        return usage(QStringLiteral("write wants --set FIELD=VALUE or --from FILE"));
    return {request, {}};
}

} // namespace quorvex::cli
