#include "text/gbk_text.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace quorvex {

// A converter keeps an unfinished sequence at the end of its input pending,
// waiting for more, and would silently drop it (a lone lead byte when
// decoding, a lone high surrogate when encoding). Each conversion therefore
// runs on a fresh converter and is followed by a line feed, which always
// converts to itself and forces what is pending out as U+FFFD or '?'; the
// line feed is then removed again.

QString fromGbk(const QByteArray &bytes)
{
    QStringDecoder decoder("GBK");
    QString text = decoder.decode(bytes);
    text += decoder.decode(QByteArrayView("\n", 1));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

QByteArray toGbk(const QString &text)
{
    QStringEncoder encoder("GBK");
    QByteArray bytes = encoder.encode(text);
    bytes += encoder.encode(QStringView(u"\n"));
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    return bytes;
}

} // namespace quorvex
