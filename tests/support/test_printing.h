#pragma once
// How a failed QCOMPARE shows the core's byte strings. QtTest 6.4 prints
// nothing for a std::string (it has no debug stream operator), so a test that
// compares replies or lines would say only that they differ. Shown as a
// QByteArray is: quoted, with control and high bytes escaped.
// Include before the first QCOMPARE of such a value in a file.

#include <QByteArray>
#include <QTest>

#include <string>
#include <vector>

namespace QTest {

template <>
inline char *toString(const std::string &bytes)
{
    return toPrettyCString(bytes.data(), qsizetype(bytes.size()));
}

template <>
inline char *toString(const std::vector<std::string> &list)
{
    QByteArray out = "(";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0)
            out += ", ";
        char *one = toString(list[i]);
        out += one;
        delete[] one;
    }
    out += ")";
    return qstrdup(out.constData());
}

} // namespace QTest
