#include "cli/port_result.h"

#include "cli/cli_fields.h"
#include "cli/exit_codes.h"
#include "text/gbk_text.h"

#include <QJsonDocument>
#include <QStringList>

#include <algorithm>

namespace quorvex::cli {

QString shownText(const QByteArray &bytes)
{
    QByteArray text = bytes;
    while (text.endsWith('\r') || text.endsWith('\n'))
        text.chop(1);
    return fromGbk(text);
}

QJsonObject resultJson(const PortResult &result)
{
    QJsonObject object;
    object.insert(QStringLiteral("port"), result.port);
    object.insert(QStringLiteral("path"), result.path);
    if (result.exitCode != kExitDone) {
        object.insert(QStringLiteral("error"), result.error);
        object.insert(QStringLiteral("exit"), result.exitCode);
    }
    if (result.hasParameters || !result.version.isEmpty())
        object.insert(QStringLiteral("version"), shownText(result.version));
    if (result.hasParameters) {
        QJsonObject parameters;
        for (int field = 0; field < kParameterCount; ++field)
            parameters.insert(kFieldNames[field], shownText(result.parameters[size_t(field)]));
        object.insert(QStringLiteral("parameters"), parameters);
    }
    if (result.hasReply)
        object.insert(QStringLiteral("reply"), fromGbk(result.reply));
    return object;
}

QByteArray resultsJson(const QList<PortResult> &results, bool severalPorts)
{
    if (!severalPorts && results.size() == 1)
        return QJsonDocument(resultJson(results.front())).toJson(QJsonDocument::Indented);
    QJsonArray array;
    for (const PortResult &result : results)
        array.append(resultJson(result));
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

QString resultTable(const PortResult &result)
{
    QString out = result.port;
    if (!result.path.isEmpty())
        out += QStringLiteral(" (%1)").arg(result.path);
    if (result.exitCode != kExitDone) {
        out += QStringLiteral(": %1").arg(result.error);
        if (!result.hasParameters)
            return out + QLatin1Char('\n');
    }
    out += QLatin1Char('\n');
    qsizetype width = QStringLiteral("version").size();
    for (const QString &name : kFieldNames)
        width = std::max(width, name.size());
    const auto line = [&](const QString &name, const QString &value) {
        return QStringLiteral("  %1  %2\n").arg(name.leftJustified(width), value);
    };
    out += line(QStringLiteral("version"), shownText(result.version));
    if (result.hasParameters) {
        for (int field = 0; field < kParameterCount; ++field)
            out += line(kFieldNames[field], shownText(result.parameters[size_t(field)]));
    }
    return out;
}

QString summaryLine(const QList<PortResult> &results)
{
    int done = 0;
    QStringList failed;
    for (const PortResult &result : results) {
        if (result.exitCode == kExitDone)
            ++done;
        else
            failed << QStringLiteral("%1: exit %2").arg(result.port).arg(result.exitCode);
    }
    QString line = QStringLiteral("%1 ports: %2 done").arg(results.size()).arg(done);
    if (!failed.isEmpty())
        line += QStringLiteral(", %1 failed (%2)").arg(failed.size()).arg(failed.join(QStringLiteral(", ")));
    return line;
}

int worstExitCode(const QList<PortResult> &results)
{
    int worst = kExitDone;
    for (const PortResult &result : results)
        worst = worseOf(worst, result.exitCode);
    return worst;
}

} // namespace quorvex::cli
