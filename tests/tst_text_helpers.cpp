/*
 * Checks the helpers that search, split, cut and read numbers from byte texts, and the conversion
 * between Unicode and GBK. QtTest runs each _data method first and then the method of the same
 * name once for every row; the last test loops over its values itself. GBK characters may take two
 * bytes, and the second can equal an ASCII letter or digit, so many rows put a lead byte such as
 * 0xB0 before an ordinary character. The tests share no state, and one of them chains two helpers
 * to read a port number from a device name.
 */
#include <QtTest>

#include <climits>

#include "text/gbk_text.h"
#include "text/text_helpers.h"

using quorvex::kErrorText;

namespace {

// Rows built with this rely on toGbk being right; the round-trip rows check that conversion
// against bytes written out by hand.
QByteArray gbk(const char16_t *text)
{
    return quorvex::toGbk(QString::fromUtf16(text));
}

} // namespace

class TextHelpersTest : public QObject
{
    Q_OBJECT

private slots:
    void findTextGivesOneBasedPositionOrMinusOne_data();
    void findTextGivesOneBasedPositionOrMinusOne();
    void splitNonEmptyKeepsOnlyTheNonEmptySegments_data();
    void splitNonEmptyKeepsOnlyTheNonEmptySegments();
    void textBetweenGivesTheBytesBetweenTheFirstMarkers_data();
    void textBetweenGivesTheBytesBetweenTheFirstMarkers();
    void textToIntReadsTheLeadingDecimalNumber_data();
    void textToIntReadsTheLeadingDecimalNumber();
    void portNameReadsAsItsPortNumber_data();
    void portNameReadsAsItsPortNumber();
    void gbkRoundTripKeepsTheSystemTexts_data();
    void gbkRoundTripKeepsTheSystemTexts();
    void gbkEncodingWritesQuestionMarkForWhatGbkCannotHold_data();
    void gbkEncodingWritesQuestionMarkForWhatGbkCannotHold();
    void gbkDecodingKeepsThePlaceOfUndecodableBytes_data();
    void gbkDecodingKeepsThePlaceOfUndecodableBytes();
    void gbkDecodingOfAHighByteAtTheEndGivesOneCharacter();
};

void TextHelpersTest::findTextGivesOneBasedPositionOrMinusOne_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("ignoreCase");
    QTest::addColumn<int>("expected");

    const QByteArray reply = "+++@@@AAA=9600,none";
    // Ten bytes, "+++@@@AAA=", stand before the number, so its one-based position is 11.
    QTest::newRow("position counts from the first byte") << reply << QByteArray("9600") << 1 << false << 11;
    QTest::newRow("start 0 searches like start 1") << reply << QByteArray("9600") << 0 << false << 11;
    QTest::newRow("match at the very first byte") << QByteArray("abcabc") << QByteArray("abc") << 1 << false << 1;
    // The start only moves where the search begins. The result still counts from the beginning of
    // the text, so the second "abc" is at 4, not at 3.
    QTest::newRow("start 2 skips the first match, position still from byte 1")
        << QByteArray("abcabc") << QByteArray("abc") << 2 << false << 4;
    QTest::newRow("start 0 finds a match at byte 1") << QByteArray("abcabc") << QByteArray("abc") << 0 << false << 1;
    QTest::newRow("start at the last byte") << QByteArray("abc") << QByteArray("c") << 3 << false << 3;
    // Start 4 in a text of three bytes is just behind the end: nothing is left to search, and the
    // answer is the same -1 as for starts further out.
    QTest::newRow("start at length plus 1 searches nothing") << QByteArray("abc") << QByteArray("c") << 4 << false << -1;
    QTest::newRow("no occurrence") << reply << QByteArray("4800") << 1 << false << -1;
    QTest::newRow("pattern longer than the text") << QByteArray("ab") << QByteArray("abc") << 1 << false << -1;
    QTest::newRow("empty text") << QByteArray() << QByteArray("a") << 1 << false << -1;
    // An empty pattern counts as not found, so callers never get a position that has no matching
    // bytes behind it.
    QTest::newRow("empty pattern") << QByteArray("abc") << QByteArray() << 1 << false << -1;
    QTest::newRow("both empty") << QByteArray() << QByteArray() << 0 << false << -1;
    QTest::newRow("case-sensitive by default")
        << QByteArray("enter setting mode") << QByteArray("SETTING") << 1 << false << -1;
    QTest::newRow("ignore case finds it where it stands")
        << QByteArray("enter setting mode") << QByteArray("SETTING") << 1 << true << 7;
    QTest::newRow("ignore case with a small pattern in capitals")
        << QByteArray("ENTER SETTING MODE") << QByteArray("setting") << 1 << true << 7;
    // 0xE1 and 0xC1 differ by 0x20, just like 'a' and 'A', and Latin-1 folding would treat them as
    // one letter. In GBK they are parts of characters, so only ASCII letters may be folded.
    QTest::newRow("ignore case leaves bytes above 0x7F alone")
        << QByteArray("x\xE1y") << QByteArray("\xC1") << 1 << true << -1;
    // The search compares single bytes and knows no character borders: 0x41 is found at 3 although
    // it belongs to the pair begun by 0xB0. Splitting and cutting between markers behave
    // differently.
    QTest::newRow("a match may begin at a trail byte")
        << QByteArray("x\xB0\x41") << QByteArray("A") << 1 << false << 3;
    QTest::newRow("start below 0") << QByteArray("abc") << QByteArray("a") << -1 << false << -1;
    // Taking 1 off the start to get an offset would overflow here, so the range has to be checked
    // first.
    QTest::newRow("start at the lowest integer") << QByteArray("abc") << QByteArray("a") << INT_MIN << false << -1;
    QTest::newRow("start past length plus 1") << QByteArray("abc") << QByteArray("c") << 5 << false << -1;
    QTest::newRow("start at the highest integer") << QByteArray("abc") << QByteArray("c") << INT_MAX << false << -1;
}

void TextHelpersTest::findTextGivesOneBasedPositionOrMinusOne()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, pattern);
    QFETCH(int, start);
    QFETCH(bool, ignoreCase);
    QFETCH(int, expected);

    // Folding case must not be done in the caller's text; this copy would reveal a change.
    const QByteArray textBefore = text;
    QCOMPARE(quorvex::findText(text, pattern, start, ignoreCase), expected);
    QCOMPARE(text, textBefore);
}

void TextHelpersTest::splitNonEmptyKeepsOnlyTheNonEmptySegments_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("delimiter");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QList<QByteArray>>("expected");

    using List = QList<QByteArray>;
    QTest::newRow("two commas in a row and one at the end") << QByteArray("a,,b,") << QByteArray(",") << 0 << List{"a", "b"};
    QTest::newRow("comma at the very start") << QByteArray(",a") << QByteArray(",") << 0 << List{"a"};
    QTest::newRow("no delimiter at all") << QByteArray("abc") << QByteArray(",") << 0 << List{"abc"};
    QTest::newRow("empty text") << QByteArray() << QByteArray(",") << 0 << List{};
    QTest::newRow("only commas") << QByteArray(",,,") << QByteArray(",") << 0 << List{};
    // An empty delimiter falls back to the comma, so the semicolon remains part of the second
    // segment.
    QTest::newRow("empty delimiter cuts at commas") << QByteArray("a,b;c") << QByteArray() << 0 << List{"a", "b;c"};
    QTest::newRow("other delimiter") << QByteArray("a;b,c") << QByteArray(";") << 0 << List{"a", "b,c"};
    QTest::newRow("two-byte delimiter") << QByteArray("a::b::") << QByteArray("::") << 0 << List{"a", "b"};
    // One colon remains where two are needed; the comparison must not read past the end, and the
    // colon stays in the segment.
    QTest::newRow("delimiter longer than what remains") << QByteArray("a:") << QByteArray("::") << 0 << List{"a:"};
    // The limit counts segments before empty ones are left out: "a" is the first, the empty one
    // the second, and there the work stops with only "a" in the list. A limit of 0, as in the rows
    // above, means no limit.
    QTest::newRow("limit 2 counts the empty segment") << QByteArray("a,,b,c") << QByteArray(",") << 2 << List{"a"};
    QTest::newRow("limit 1 drops everything after the first delimiter")
        << QByteArray("a,b,c") << QByteArray(",") << 1 << List{"a"};
    QTest::newRow("limit not reached keeps the rest") << QByteArray("a,b") << QByteArray(",") << 5 << List{"a", "b"};
    QTest::newRow("limit equal to the segments keeps the last") << QByteArray("a,b") << QByteArray(",") << 2 << List{"a", "b"};
    // Unlike 0, a negative limit is not read as unlimited; it yields an empty list and a count of
    // 0.
    QTest::newRow("negative limit gives nothing") << QByteArray("a,b") << QByteArray(",") << -1 << List{};
    // A lead byte takes the next byte with it, whatever that is. The comma here counts as the
    // second half of a character, so the text stays in one piece.
    QTest::newRow("comma after a lead byte does not cut")
        << QByteArray("x\xB0,y") << QByteArray(",") << 0 << List{QByteArray("x\xB0,y")};
    // Here the lead byte already has its partner, so the comma after the pair stands alone and
    // cuts.
    QTest::newRow("comma after a whole double-byte character cuts")
        << gbk(u"上电,5") << QByteArray(",") << 0 << List{gbk(u"上电"), "5"};
    // No byte follows to complete the pair. The lone byte is kept, and the scan must not step
    // beyond the end.
    QTest::newRow("lead byte at the end stays in the last segment")
        << QByteArray("a,b\xB0") << QByteArray(",") << 0 << List{"a", QByteArray("b\xB0")};
    QTest::newRow("lone lead byte after a comma")
        << QByteArray("a,\xB0") << QByteArray(",") << 0 << List{"a", QByteArray("\xB0")};
    QTest::newRow("a parameter reply")
        << QByteArray("+++@@@AAA=9600,none,19200,even\r\n") << QByteArray(",") << 0
        << List{"+++@@@AAA=9600", "none", "19200", "even\r\n"};
}

void TextHelpersTest::splitNonEmptyKeepsOnlyTheNonEmptySegments()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, delimiter);
    QFETCH(int, limit);
    QFETCH(QList<QByteArray>, expected);

    // The list holds texts of an earlier call; they must not survive.
    QList<QByteArray> out{"stale", "texts"};
    const int count = quorvex::splitNonEmpty(text, delimiter, limit, out);
    QCOMPARE(out, expected);
    // The returned count and the filled list have to agree, for empty results as well.
    QCOMPARE(count, static_cast<int>(expected.size()));
}

void TextHelpersTest::textBetweenGivesTheBytesBetweenTheFirstMarkers_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("startMarker");
    QTest::addColumn<QByteArray>("endMarker");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray com = "COM";
    const QByteArray close = ")";
    QTest::newRow("name ending with (COM12)") << QByteArray("USB Serial Port (COM12)") << com << close << QByteArray("12");
    // The end marker is searched from behind the first "COM", so the second "COM" is ordinary
    // content and the result is "3->COM4".
    QTest::newRow("first start marker and the first end marker after it")
        << QByteArray("Virtual Pair (COM3->COM4)") << com << close << QByteArray("3->COM4");
    QTest::newRow("Chinese device name") << gbk(u"通信端口 (COM1)") << com << close << QByteArray("1");
    QTest::newRow("start marker missing") << QByteArray("USB Serial Port") << com << close << kErrorText;
    QTest::newRow("end marker missing") << QByteArray("USB Serial Port (COM5") << com << close << kErrorText;
    // The closing bracket before "COM" does not count; from the marker onwards there is none,
    // which gives the error text.
    QTest::newRow("end marker only before the start marker") << QByteArray("(x) COM5") << com << close << kErrorText;
    // Adjacent markers are a success with nothing between them. The empty result is distinct from
    // the error text returned for a missing marker.
    QTest::newRow("end marker directly after the start marker") << QByteArray("(COM)") << com << close << QByteArray();
    // 0x43 is the letter C, but here it is the second byte of a pair. Only "OM5)" is left after
    // that character, so no start marker exists.
    QTest::newRow("start marker not matched at a trail byte")
        << QByteArray("\xB0\x43OM5)") << com << close << kErrorText;
    QTest::newRow("start marker found after a double-byte character with an ASCII trail byte")
        << QByteArray("\xB0\x43OM5)(COM7)") << com << close << QByteArray("7");
    // The first bracket belongs to the pair begun by 0xB0 and is passed over; the last one ends
    // the text, and the pair comes back unchanged.
    QTest::newRow("end marker not matched at a trail byte")
        << QByteArray("COM5\xB0)x)") << com << close << QByteArray("5\xB0)x");
    QTest::newRow("lead byte at the end stops the search") << QByteArray("COM5\xB0") << com << close << kErrorText;
    QTest::newRow("text ends with the start marker") << QByteArray("port COM") << com << close << kErrorText;
    QTest::newRow("empty text") << QByteArray() << com << close << kErrorText;
    // An empty marker would match everywhere, so it is answered with the error text.
    QTest::newRow("empty start marker") << QByteArray("(COM1)") << QByteArray() << close << kErrorText;
    QTest::newRow("empty end marker") << QByteArray("(COM1)") << com << QByteArray() << kErrorText;
}

void TextHelpersTest::textBetweenGivesTheBytesBetweenTheFirstMarkers()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, startMarker);
    QFETCH(QByteArray, endMarker);
    QFETCH(QByteArray, expected);

    QCOMPARE(quorvex::textBetween(text, startMarker, endMarker), expected);
}

void TextHelpersTest::textToIntReadsTheLeadingDecimalNumber_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("expected");

    QTest::newRow("two spaces then 42abc") << QByteArray("  42abc") << 42;
    QTest::newRow("minus sign") << QByteArray("-7") << -7;
    QTest::newRow("plus sign") << QByteArray("+5") << 5;
    QTest::newRow("leading zeros") << QByteArray("007") << 7;
    QTest::newRow("white space of every kind") << QByteArray("\t\n\v\f\r 9") << 9;
    QTest::newRow("empty text") << QByteArray() << 0;
    // The error text begins with no digit and reads as 0, so a failed textBetween can be passed
    // straight on without a check in between.
    QTest::newRow("error text") << kErrorText << 0;
    QTest::newRow("begins with a letter") << QByteArray("abc") << 0;
    // Only one sign is accepted and a digit must follow it directly; otherwise the result is 0.
    QTest::newRow("two signs") << QByteArray("+-5") << 0;
    QTest::newRow("space after the sign") << QByteArray("- 5") << 0;
    QTest::newRow("sign alone") << QByteArray("-") << 0;
    // Full-width digits are the ASCII digits with 0x80 added, behind the byte 0xA3: 0xB1 gives
    // 0x31, the digit 1, and 0xB2 gives 2, together 12.
    QTest::newRow("full-width digits") << QByteArray("\xA3\xB1\xA3\xB2") << 12;
    QTest::newRow("full-width minus sign") << QByteArray("\xA3\xAD\xA3\xB7") << -7;
    // The literal is written in two parts because a hex escape takes in all hex digits that
    // follow, and "\xA142" would not be the intended bytes.
    QTest::newRow("ideographic space before the digits") << QByteArray("\xA1\xA1" "42") << 42;
    QTest::newRow("full-width and half-width digits mixed") << QByteArray("1\xA3\xB2" "3") << 123;
    QTest::newRow("other double-byte character ends the number") << gbk(u"12秒") << 12;
    // 0x35 is the digit 5 on its own, but after 0xB0 it is half of another character, so the
    // number ends before it starts.
    QTest::newRow("a digit as trail byte is no digit") << QByteArray("\xB0\x35") << 0;
    QTest::newRow("lead byte at the end is dropped") << QByteArray("12\xB0") << 12;
    QTest::newRow("lone lead byte") << QByteArray("\xB0") << 0;
    QTest::newRow("highest 32-bit value") << QByteArray("2147483647") << INT_MAX;
    QTest::newRow("lowest 32-bit value") << QByteArray("-2147483648") << INT_MIN;
    // Too large values keep their low 32 bits and are not held at the limit. Signed overflow is
    // undefined in C++, so the wrap must not come from plain int arithmetic.
    QTest::newRow("2^31 wraps to -2^31") << QByteArray("2147483648") << INT_MIN;
    QTest::newRow("2^32 + 1 wraps to 1") << QByteArray("4294967297") << 1;
    // The sign applies to the wrapped value: 4294967295 is -1 in 32 bits, and its negative is 1.
    QTest::newRow("minus 2^32 - 1 wraps to 1") << QByteArray("-4294967295") << 1;
    // This is 10^20 - 1, too large even for 64 bits. 10^20 leaves 1661992960 modulo 2^32, and one
    // less is the expected result.
    QTest::newRow("twenty nines wrap modulo 2^32") << QByteArray("99999999999999999999") << 1661992959;
}

void TextHelpersTest::textToIntReadsTheLeadingDecimalNumber()
{
    QFETCH(QByteArray, text);
    QFETCH(int, expected);

    QCOMPARE(quorvex::textToInt(text), expected);
}

// A port's number is read from its device name by the two helpers together.
void TextHelpersTest::portNameReadsAsItsPortNumber_data()
{
    QTest::addColumn<QByteArray>("friendlyName");
    QTest::addColumn<int>("number");

    QTest::newRow("name with a port designation") << QByteArray("USB Serial Port (COM12)") << 12;
    // Without "COM" the first helper returns the error text and the second turns it into 0, so 0
    // means that the name holds no port number.
    QTest::newRow("name without a port designation") << QByteArray("USB Serial Port") << 0;
    QTest::newRow("blank name") << QByteArray("   ") << 0;
    // The first "COM" opens the word COMPORT. The text up to the bracket is "PORT adapter (COM4",
    // which begins with a letter and reads as 0, although a port number stands further on.
    QTest::newRow("COM first inside another word")
        << QByteArray("COMPORT adapter (COM4)") << 0;
    QTest::newRow("Chinese name with full-width digits") << gbk(u"通信端口 (COM１２)") << 12;
}

void TextHelpersTest::portNameReadsAsItsPortNumber()
{
    QFETCH(QByteArray, friendlyName);
    QFETCH(int, number);

    // The order matters: the text is cut first and then read, and the closing bracket has already
    // been removed when the digits are parsed.
    QCOMPARE(quorvex::textToInt(quorvex::textBetween(friendlyName, "COM", ")")), number);
}

void TextHelpersTest::gbkRoundTripKeepsTheSystemTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    // Four characters of two bytes and the single-byte 5 make nine bytes, so byte and character
    // counts differ.
    QTest::newRow("power-up hint") << QStringLiteral("上电前5秒") << QByteArray("\xC9\xCF\xB5\xE7\xC7\xB0\x35\xC3\xEB");
    QTest::newRow("error text") << QStringLiteral("<错误>") << kErrorText;
    QTest::newRow("message with a full-width exclamation mark")
        << QStringLiteral("读取参数失败！") << QByteArray("\xB6\xC1\xC8\xA1\xB2\xCE\xCA\xFD\xCA\xA7\xB0\xDC\xA3\xA1");
    QTest::newRow("port message") << QStringLiteral("串口连接失败") << QByteArray("\xB4\xAE\xBF\xDA\xC1\xAC\xBD\xD3\xCA\xA7\xB0\xDC");
    QTest::newRow("command line") << QStringLiteral("+++@@@AAA=?\r\n") << QByteArray("+++@@@AAA=?\r\n");
    QTest::newRow("empty text") << QString() << QByteArray();
}

void TextHelpersTest::gbkRoundTripKeepsTheSystemTexts()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    // Each direction is compared with fixed bytes. A bare round trip would also pass if both
    // conversions shared the same mistake.
    QCOMPARE(quorvex::toGbk(text), bytes);
    QCOMPARE(quorvex::fromGbk(bytes), text);
}

void TextHelpersTest::gbkEncodingWritesQuestionMarkForWhatGbkCannotHold_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("Hangul syllable") << QStringLiteral("a한b") << QByteArray("a?b");
    // QString holds this character as two surrogate units. They must give one question mark
    // together, not one each.
    QTest::newRow("character outside the basic plane") << QStringLiteral("a\U0001F600b") << QByteArray("a?b");
    QTest::newRow("replacement character") << QString(QChar(0xFFFD)) << QByteArray("?");
    // The unit after the high surrogate is no low surrogate, so only the first is replaced and the
    // b must not be swallowed.
    QTest::newRow("lone high surrogate inside")
        << (QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b")) << QByteArray("a?b");
    // There is no next unit to look at here, so the search for a partner has to stop at the end of
    // the text.
    QTest::newRow("lone high surrogate at the end") << (QStringLiteral("a") + QChar(0xD800)) << QByteArray("a?");
    QTest::newRow("lone low surrogate") << QString(QChar(0xDC00)) << QByteArray("?");
}

void TextHelpersTest::gbkEncodingWritesQuestionMarkForWhatGbkCannotHold()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    QCOMPARE(quorvex::toGbk(text), bytes);
}

void TextHelpersTest::gbkDecodingKeepsThePlaceOfUndecodableBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    const QChar bad(QChar::ReplacementCharacter);
    // A comma cannot be the second byte of a GBK character. The lead byte alone becomes the
    // replacement character and the comma survives, whereas splitNonEmpty treats the same two
    // bytes as a pair.
    QTest::newRow("lead byte before a comma") << QByteArray("x\xB0,y") << (QStringLiteral("x") + bad + QStringLiteral(",y"));
    QTest::newRow("lead byte at the end") << QByteArray("ab\xB0") << (QStringLiteral("ab") + bad);
    QTest::newRow("lead byte before a line end") << QByteArray("\xB0\r\n") << (QString(bad) + QStringLiteral("\r\n"));
    // In GB18030 these four bytes form one character. The expected result has a replacement for
    // each lead byte and keeps both zeros, so the decoder must not accept the four-byte form.
    QTest::newRow("two lead bytes with digits after them")
        << QByteArray("\x81\x30\x81\x30") << (QString(bad) + QStringLiteral("0") + bad + QStringLiteral("0"));
}

void TextHelpersTest::gbkDecodingKeepsThePlaceOfUndecodableBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);

    QCOMPARE(quorvex::fromGbk(bytes), text);
}

void TextHelpersTest::gbkDecodingOfAHighByteAtTheEndGivesOneCharacter()
{
    // The counter is an int so that it can pass 0xFF and end the loop. All 128 values are tried,
    // whether or not they can begin a GBK pair.
    for (int b = 0x80; b <= 0xFF; ++b) {
        const QByteArray bytes = QByteArray("ok") + char(b);
        const QString text = quorvex::fromGbk(bytes);
        // Only the length and the untouched "ok" are fixed, not which character stands for the
        // last byte. The failing value is reported in hexadecimal.
        QVERIFY2(text.size() == 3 && text.startsWith(u"ok"), qPrintable(QString::number(b, 16)));
    }
}

// Runs without an application object, so the helpers and conversions have to work with no event
// loop.
QTEST_APPLESS_MAIN(TextHelpersTest)
#include "tst_text_helpers.moc"
