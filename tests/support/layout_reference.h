#pragma once
// The window's layout reference (tests/data/window_layout.tsv), read alike by
// the Qt window's test and the Win32 window's: one control a line, ten fields
// parted by tabs, "-" for an empty field, '#' lines left out. The including
// test defines QUORVEX_TEST_DATA, the folder that holds it.

#include <QFile>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

struct LaidOutControl {
    QString name, kind, frame, text;
    QRect rect;
    int fontPixels = 0;
    bool enabled = true;
};

inline QList<LaidOutControl> readLayoutReference()
{
    QList<LaidOutControl> controls;
    QFile file(QStringLiteral(QUORVEX_TEST_DATA "/window_layout.tsv"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        qFatal("the window's layout reference cannot be read");
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).chopped(1);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList f = line.split(u'\t');
        if (f.size() != 10)
            qFatal("a line of the layout reference does not have ten fields: %s", qPrintable(line));
        auto orEmpty = [](const QString &v) { return v == u"-" ? QString() : v; };
        controls.append({f[0], f[1], orEmpty(f[2]), orEmpty(f[7]),
                         QRect(f[3].toInt(), f[4].toInt(), f[5].toInt(), f[6].toInt()), f[8].toInt(),
                         f[9] == u"yes"});
    }
    return controls;
}
