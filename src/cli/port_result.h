#pragma once
// What one port's session gives back, and how results are shown: a readable
// table, or JSON in the shape {"port", "path", "version", "parameters"} (write
// --from takes that shape back). Texts from the device are GBK bytes; they
// become text only here, to be shown, with the line end of a reply left out.

#include "protocol/parameter_rules.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <array>

namespace quorvex::cli {

struct PortResult {
    QString port; // the COM name as the port list shows it, or the name given
    QString path; // the device path; empty when the port was not found
    int exitCode = 0;
    QString error; // why the session failed; empty when it did not
    QByteArray version;
    bool hasParameters = false;
    std::array<QByteArray, kParameterCount> parameters; // as the parameter form holds them
    bool hasReply = false;
    QByteArray reply; // send: the reply frame
};

// A device text for showing: decoded from GBK, the trailing CR and LF left out.
QString shownText(const QByteArray &bytes);

// {"port", "path", "version", "parameters": {FIELD: text}}; a failed session
// gives {"port", "path", "error", "exit"} instead.
QJsonObject resultJson(const PortResult &result);
// One object for a single port, an array for several.
QByteArray resultsJson(const QList<PortResult> &results, bool severalPorts);

// The version and the ten parameters, one field a line, under a head line
// naming the port; a failed session gives its port and error.
QString resultTable(const PortResult &result);

// "3 ports: 2 done, 1 failed (COM5: exit 4)".
QString summaryLine(const QList<PortResult> &results);

int worstExitCode(const QList<PortResult> &results);

} // namespace quorvex::cli
