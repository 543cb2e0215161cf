#pragma once
// The one table the benchmark prints: a row per figure, the tool's value beside
// its floor (or reference) and the peer's, the ratio that the target speaks of.

#include <QString>
#include <QStringList>

#include <cstdio>
#include <vector>

namespace bench {

struct Row {
    QString figure;
    QString tool;      // this system's value
    QString reference; // the floor, or the bare floor program
    QString peer;      // the peer terminal program; empty where it does not apply
    QString ratio;
    QString target;
    QString met; // "yes", "no", or empty when the row has no target
};

inline Row noteRow(const QString &figure)
{
    Row r;
    r.figure = figure;
    return r;
}

inline QString verdict(bool met) { return met ? QStringLiteral("yes") : QStringLiteral("**no**"); }

inline void printTable(const std::vector<Row> &rows)
{
    const QStringList header = {QStringLiteral("Figure"), QStringLiteral("Quorvex"), QStringLiteral("Floor"),
                                QStringLiteral("Peer (cutecom)"), QStringLiteral("Ratio"), QStringLiteral("Target"),
                                QStringLiteral("Met")};
    auto line = [](const QStringList &cells) {
        QString out = QStringLiteral("|");
        for (const QString &c : cells)
            out += QLatin1Char(' ') + (c.isEmpty() ? QStringLiteral("—") : c) + QStringLiteral(" |");
        std::printf("%s\n", out.toUtf8().constData());
    };
    line(header);
    QStringList rule;
    for (qsizetype i = 0; i < header.size(); ++i)
        rule << QStringLiteral("---");
    std::printf("|%s|\n", rule.join(QLatin1Char('|')).toUtf8().constData());
    for (const Row &r : rows)
        line({r.figure, r.tool, r.reference, r.peer, r.ratio, r.target, r.met});
    std::fflush(stdout);
}

} // namespace bench
