#pragma once
// The command line of quorvex-cli, parsed and checked before anything touches
// a port: which command, which ports, the values to write (each one checked
// against the protocol's tables), the text to send.
//
//   quorvex-cli ports [--json]
//   quorvex-cli read  [--port P]... [--wait SECONDS] [--json]
//   quorvex-cli write [--port P]... [--wait SECONDS] [--set FIELD=VALUE]... [--from FILE] [--json]
//   quorvex-cli send  [--port P] [--reply-ms N] TEXT
//   quorvex-cli --help | --version
//
// Options take their value as the next argument or after "=" (--port=COM3);
// "--" ends the options, so a TEXT may begin with a dash.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvex::cli {

enum class Command { Ports, Read, Write, Send, Help, Version };

struct FieldSetting {
    int field = -1;
    QByteArray value; // checked, as it goes out in the set line
    bool operator==(const FieldSetting &) const = default;
};

struct Request {
    Command command = Command::Help;
    QStringList ports;           // as given, in order; empty: the first listed port
    int waitMs = 0;              // 0: one enter-settings attempt
    QList<FieldSetting> settings; // --set, in the order given
    QString fromFile;            // --from, read later (parameter_file.h)
    bool json = false;
    int replyMs = 2000;
    QByteArray text; // send: the line without its CR LF, in GBK
};

constexpr int kMaxWaitSeconds = 86400;
constexpr int kMaxReplyMs = 600000;

struct ParsedRequest {
    std::optional<Request> request;
    QString error; // a usage error, worded for stderr; empty with a request
};

// `args` without the program's name. Texts come as the terminal gave them
// (already decoded); TEXT is converted to GBK here and refused when GBK has no
// bytes for one of its characters.
ParsedRequest parseRequest(const QStringList &args);

// --set FIELD=VALUE, checked: the field known, the value allowed for it.
std::optional<FieldSetting> parseSetting(const QString &text, QString &error);

} // namespace quorvex::cli
