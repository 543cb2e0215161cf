#pragma once
// The provisioning record's lines (quorvex-cli --log), each checked to be one
// whole JSON object: `whole` is false when a line is not, or the file does
// not end with a line end.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>

inline QList<QJsonObject> logLines(const QString &path, bool &whole)
{
    QFile file(path);
    whole = file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    whole = whole && (bytes.isEmpty() || bytes.endsWith('\n'));
    QList<QJsonObject> lines;
    for (const QByteArray &line : bytes.split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        whole = whole && doc.isObject();
        lines << doc.object();
    }
    return lines;
}

// The one line of a run of one port; empty, with a warning, when there is not exactly one.
inline QJsonObject onlyLogLine(const QString &path)
{
    bool whole = false;
    const QList<QJsonObject> lines = logLines(path, whole);
    if (!whole || lines.size() != 1) {
        qWarning("the record %s holds %d lines%s", qPrintable(path), int(lines.size()), whole ? "" : ", not all whole");
        return {};
    }
    return lines.first();
}
