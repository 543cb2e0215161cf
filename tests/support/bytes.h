#pragma once
// The core's byte strings (std::string: GBK bytes, or UTF-8 where the core
// says so) beside the tests' QByteArray and QString, for comparisons.

#include <QByteArray>
#include <QString>

#include <string>

inline QByteArray qbytes(const std::string &bytes) { return QByteArray::fromStdString(bytes); }
inline std::string stdbytes(const QByteArray &bytes) { return bytes.toStdString(); }
// A UTF-8 text of the core (a device path, a port description).
inline QString qtext(const std::string &utf8) { return QString::fromStdString(utf8); }

#include <QStringDecoder>
#include <QStringEncoder>

// GBK made on the test's side (Qt's own codec), so a test does not build its
// input or its reference with the conversion under test.
inline QByteArray gbkOf(const QString &text)
{
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}
inline QString textOfGbk(const QByteArray &gbk)
{
    QStringDecoder decoder("GBK");
    return decoder.decode(gbk);
}
