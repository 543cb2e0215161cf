// The text helpers and the GBK conversions; the code under test is plain C++ on
// std::string, the tables stay QByteArray for QtTest's sake and meet it at each call.
#include <QtTest>

#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "support/bytes.h"
#include "support/system_texts.h"
#include "text/gbk_text.h"
#include "text/utf8.h"
#include "text/text_helpers.h"

namespace {

// "<错误>": what textBetween gives when a marker is missing.
const QByteArray kErrorText("\x3C\xB4\xED\xCE\xF3\x3E", 6);

// Test inputs in GBK, encoded by Qt's codec rather than the code under test.
QByteArray gbk(const char16_t *text) { return gbkOf(QString::fromUtf16(text)); }

// What the window shows of GBK bytes, and what it hands back of its text.
QString shown(const QByteArray &gbkBytes) { return QString::fromStdString(quorvex::utf8FromGbk(stdbytes(gbkBytes))); }
QByteArray fromShown(const QString &text) { return qbytes(quorvex::gbkFromUtf8(text.toStdString())); }

} // namespace

// QtTest runs the slots in the order declared. A slot with a partner ending in _data runs once for
// each row that the partner adds, and QFETCH finds a value by column name and type, so a column
// renamed in one place must be renamed in the other. The slots without a partner build their
// inputs themselves.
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
    void gbkConversionAgreesWithQtsCodecEverywhere();
    void gbkConversionsRunOnSeveralThreadsAtOnce();
    void validityFollowsTheConversions_data();
    void validityFollowsTheConversions();
};

// Positions are one-based byte positions in the whole text, wherever the search starts. Starts 0
// and 1 mean the first byte; a negative start, or one past the last byte, finds nothing and gives
// -1, as does an empty pattern.
void TextHelpersTest::findTextGivesOneBasedPositionOrMinusOne_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("ignoreCase");
    QTest::addColumn<int>("expected");

    const QByteArray reply = "+++@@@AAA=9600,none";
    QTest::newRow("position counts from the first byte") << reply << QByteArray("9600") << 1 << false << 11;
    QTest::newRow("start 0 searches like start 1") << reply << QByteArray("9600") << 0 << false << 11;
    QTest::newRow("match at the very first byte") << QByteArray("abcabc") << QByteArray("abc") << 1 << false << 1;
    // The search begins at the second byte, 'b', and meets the next "abc" at byte 4. The answer
    // stays 4; counted from the start of the search it would be 3.
    QTest::newRow("start 2 skips the first match, position still from byte 1")
        << QByteArray("abcabc") << QByteArray("abc") << 2 << false << 4;
    QTest::newRow("start 0 finds a match at byte 1") << QByteArray("abcabc") << QByteArray("abc") << 0 << false << 1;
    QTest::newRow("start at the last byte") << QByteArray("abc") << QByteArray("c") << 3 << false << 3;
    QTest::newRow("start at length plus 1 searches nothing") << QByteArray("abc") << QByteArray("c") << 4 << false << -1;
    QTest::newRow("no occurrence") << reply << QByteArray("4800") << 1 << false << -1;
    QTest::newRow("pattern longer than the text") << QByteArray("ab") << QByteArray("abc") << 1 << false << -1;
    QTest::newRow("empty text") << QByteArray() << QByteArray("a") << 1 << false << -1;
    QTest::newRow("empty pattern") << QByteArray("abc") << QByteArray() << 1 << false << -1;
    QTest::newRow("both empty") << QByteArray() << QByteArray() << 0 << false << -1;
    QTest::newRow("case-sensitive by default")
        << QByteArray("enter setting mode") << QByteArray("SETTING") << 1 << false << -1;
    QTest::newRow("ignore case finds it where it stands")
        << QByteArray("enter setting mode") << QByteArray("SETTING") << 1 << true << 7;
    QTest::newRow("ignore case with a small pattern in capitals")
        << QByteArray("ENTER SETTING MODE") << QByteArray("setting") << 1 << true << 7;
    // E1 and C1 differ by 0x20, just as 'a' and 'A' do. Folding by that bit, or by a Latin-1
    // locale, would make them equal, yet in GBK they are parts of different characters.
    QTest::newRow("ignore case leaves bytes above 0x7F alone")
        << QByteArray("x\xE1y") << QByteArray("\xC1") << 1 << true << -1;
    // The search goes by bytes and takes no notice of GBK pairs: B0 41 may be one character, yet
    // its second byte matches 'A' at position 3. splitNonEmpty and textBetween step over pairs
    // instead.
    QTest::newRow("a match may begin at a trail byte")
        << QByteArray("x\xB0\x41") << QByteArray("A") << 1 << false << 3;
    QTest::newRow("start below 0") << QByteArray("abc") << QByteArray("a") << -1 << false << -1;
    // With INT_MIN and INT_MAX, turning the one-based start into an offset or adding a length to
    // it can overflow an int, so the range must be checked before such arithmetic.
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

    const QByteArray textBefore = text;
    QCOMPARE(quorvex::findText(stdbytes(text), stdbytes(pattern), start, ignoreCase), expected);
    QCOMPARE(text, textBefore);
}

// A limit counts segments as they are cut, before the empty ones are dropped, and 0 means no
// limit. The expected list is what is left after the empty ones are gone, so it can be shorter
// than the limit.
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
    QTest::newRow("empty delimiter cuts at commas") << QByteArray("a,b;c") << QByteArray() << 0 << List{"a", "b;c"};
    QTest::newRow("other delimiter") << QByteArray("a;b,c") << QByteArray(";") << 0 << List{"a", "b,c"};
    QTest::newRow("two-byte delimiter") << QByteArray("a::b::") << QByteArray("::") << 0 << List{"a", "b"};
    QTest::newRow("delimiter longer than what remains") << QByteArray("a:") << QByteArray("::") << 0 << List{"a:"};
    // The cuts give "a" and an empty segment, which uses up the limit of 2. The empty one is
    // dropped, and "b" and "c" are not reached.
    QTest::newRow("limit 2 counts the empty segment") << QByteArray("a,,b,c") << QByteArray(",") << 2 << List{"a"};
    QTest::newRow("limit 1 drops everything after the first delimiter")
        << QByteArray("a,b,c") << QByteArray(",") << 1 << List{"a"};
    QTest::newRow("limit not reached keeps the rest") << QByteArray("a,b") << QByteArray(",") << 5 << List{"a", "b"};
    QTest::newRow("limit equal to the segments keeps the last") << QByteArray("a,b") << QByteArray(",") << 2 << List{"a", "b"};
    QTest::newRow("negative limit gives nothing") << QByteArray("a,b") << QByteArray(",") << -1 << List{};
    // B0 is a lead byte, so the splitter steps over it together with the byte after it, even
    // though 2C is no valid trail byte. The decoder treats the same bytes differently: there the
    // comma stays a character of its own.
    QTest::newRow("comma after a lead byte does not cut")
        << QByteArray("x\xB0,y") << QByteArray(",") << 0 << List{QByteArray("x\xB0,y")};
    QTest::newRow("comma after a whole double-byte character cuts")
        << gbk(u"上电,5") << QByteArray(",") << 0 << List{gbk(u"上电"), "5"};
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
    std::vector<std::string> out{"stale", "texts"};
    const int count = quorvex::splitNonEmpty(stdbytes(text), stdbytes(delimiter), limit, out);
    QList<QByteArray> got;
    for (const std::string &segment : out)
        got << qbytes(segment);
    QCOMPARE(got, expected);
    QCOMPARE(count, static_cast<int>(expected.size()));
}

// The search for the end marker begins after the first start marker. Both searches step over GBK
// pairs, so a marker byte that is the second half of a pair does not match. A missing or empty
// marker gives the error text, while two adjoining markers give an empty result, so callers can
// tell the two apart.
void TextHelpersTest::textBetweenGivesTheBytesBetweenTheFirstMarkers_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("startMarker");
    QTest::addColumn<QByteArray>("endMarker");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray com = "COM";
    const QByteArray close = ")";
    QTest::newRow("name ending with (COM12)") << QByteArray("USB Serial Port (COM12)") << com << close << QByteArray("12");
    QTest::newRow("first start marker and the first end marker after it")
        << QByteArray("Virtual Pair (COM3->COM4)") << com << close << QByteArray("3->COM4");
    QTest::newRow("Chinese device name") << gbk(u"通信端口 (COM1)") << com << close << QByteArray("1");
    QTest::newRow("start marker missing") << QByteArray("USB Serial Port") << com << close << kErrorText;
    QTest::newRow("end marker missing") << QByteArray("USB Serial Port (COM5") << com << close << kErrorText;
    QTest::newRow("end marker only before the start marker") << QByteArray("(x) COM5") << com << close << kErrorText;
    QTest::newRow("end marker directly after the start marker") << QByteArray("(COM)") << com << close << QByteArray();
    QTest::newRow("start marker not matched at a trail byte")
        << QByteArray("\xB0\x43OM5)") << com << close << kErrorText;
    QTest::newRow("start marker found after a double-byte character with an ASCII trail byte")
        << QByteArray("\xB0\x43OM5)(COM7)") << com << close << QByteArray("7");
    // B0 29 is stepped over as a pair, which hides the first ')'. The second one ends the text
    // between the markers, so the result is '5', B0, ')' and 'x'.
    QTest::newRow("end marker not matched at a trail byte")
        << QByteArray("COM5\xB0)x)") << com << close << QByteArray("5\xB0)x");
    QTest::newRow("lead byte at the end stops the search") << QByteArray("COM5\xB0") << com << close << kErrorText;
    QTest::newRow("text ends with the start marker") << QByteArray("port COM") << com << close << kErrorText;
    QTest::newRow("empty text") << QByteArray() << com << close << kErrorText;
    QTest::newRow("empty start marker") << QByteArray("(COM1)") << QByteArray() << close << kErrorText;
    QTest::newRow("empty end marker") << QByteArray("(COM1)") << com << QByteArray() << kErrorText;
}

void TextHelpersTest::textBetweenGivesTheBytesBetweenTheFirstMarkers()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, startMarker);
    QFETCH(QByteArray, endMarker);
    QFETCH(QByteArray, expected);

    QCOMPARE(qbytes(quorvex::textBetween(stdbytes(text), stdbytes(startMarker), stdbytes(endMarker))), expected);
}

// White space, then at most one sign, then digits are read; the first character that does not fit
// ends the number, and no digits give 0. Zero can therefore mean the number 0, a text without a
// number, or the error text of textBetween.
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
    QTest::newRow("error text") << kErrorText << 0;
    QTest::newRow("begins with a letter") << QByteArray("abc") << 0;
    QTest::newRow("two signs") << QByteArray("+-5") << 0;
    QTest::newRow("space after the sign") << QByteArray("- 5") << 0;
    QTest::newRow("sign alone") << QByteArray("-") << 0;
    // In GBK the full-width form of a digit is A3 followed by the digit's ASCII code plus 0x80. A3
    // B1 thus stands for 31, which is '1', and A3 B2 for '2', which gives 12.
    QTest::newRow("full-width digits") << QByteArray("\xA3\xB1\xA3\xB2") << 12;
    QTest::newRow("full-width minus sign") << QByteArray("\xA3\xAD\xA3\xB7") << -7;
    // The literal is split because a hex escape takes in the hex digits that follow it; written in
    // one piece, 42 would become part of the second escape.
    QTest::newRow("ideographic space before the digits") << QByteArray("\xA1\xA1" "42") << 42;
    QTest::newRow("full-width and half-width digits mixed") << QByteArray("1\xA3\xB2" "3") << 123;
    QTest::newRow("other double-byte character ends the number") << gbk(u"12秒") << 12;
    // 35 is the digit '5' in ASCII, but after the lead byte B0 it is the second half of a pair, so
    // no number begins here.
    QTest::newRow("a digit as trail byte is no digit") << QByteArray("\xB0\x35") << 0;
    QTest::newRow("lead byte at the end is dropped") << QByteArray("12\xB0") << 12;
    QTest::newRow("lone lead byte") << QByteArray("\xB0") << 0;
    QTest::newRow("highest 32-bit value") << QByteArray("2147483647") << INT_MAX;
    QTest::newRow("lowest 32-bit value") << QByteArray("-2147483648") << INT_MIN;
    // Past the range the value is kept modulo 2^32 and read as a signed number: 2147483648 is 2^31
    // and so becomes -2147483648. Signed overflow is undefined in C++, so the sum needs unsigned
    // arithmetic or a check.
    QTest::newRow("2^31 wraps to -2^31") << QByteArray("2147483648") << INT_MIN;
    QTest::newRow("2^32 + 1 wraps to 1") << QByteArray("4294967297") << 1;
    QTest::newRow("minus 2^32 - 1 wraps to 1") << QByteArray("-4294967295") << 1;
    // 10^20 modulo 2^32 is 1661992960, and one less is the expected value. Twenty nines exceed 64
    // bits as well, so reading into a 64-bit integer and cutting it down afterwards must also
    // wrap, not stop at a limit.
    QTest::newRow("twenty nines wrap modulo 2^32") << QByteArray("99999999999999999999") << 1661992959;
}

void TextHelpersTest::textToIntReadsTheLeadingDecimalNumber()
{
    QFETCH(QByteArray, text);
    QFETCH(int, expected);

    QCOMPARE(quorvex::textToInt(stdbytes(text)), expected);
}

// A port's number is read from its device name by the two helpers together.
void TextHelpersTest::portNameReadsAsItsPortNumber_data()
{
    QTest::addColumn<QByteArray>("friendlyName");
    QTest::addColumn<int>("number");

    QTest::newRow("name with a port designation") << QByteArray("USB Serial Port (COM12)") << 12;
    QTest::newRow("name without a port designation") << QByteArray("USB Serial Port") << 0;
    QTest::newRow("blank name") << QByteArray("   ") << 0;
    // The first "COM" is the start of COMPORT, so the text between the markers is "PORT adapter
    // (COM4". It begins with a letter and reads as 0, although a port designation follows.
    QTest::newRow("COM first inside another word")
        << QByteArray("COMPORT adapter (COM4)") << 0;
    QTest::newRow("Chinese name with full-width digits") << gbk(u"通信端口 (COM１２)") << 12;
}

void TextHelpersTest::portNameReadsAsItsPortNumber()
{
    QFETCH(QByteArray, friendlyName);
    QFETCH(int, number);

    QCOMPARE(quorvex::textToInt(quorvex::textBetween(stdbytes(friendlyName), "COM", ")")), number);
}

void TextHelpersTest::gbkRoundTripKeepsTheSystemTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    // The '5' is written as \x35 because a plain 5 after \xB0 would be read as a further digit of
    // that escape.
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

    QCOMPARE(fromShown(text), bytes);
    QCOMPARE(shown(bytes), text);
}

// Columns: the UTF-8 bytes handed over (from the window: QString::toStdString),
// and the GBK bytes they become.
void TextHelpersTest::gbkEncodingWritesQuestionMarkForWhatGbkCannotHold_data()
{
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("Hangul syllable") << QStringLiteral("a한b").toUtf8() << QByteArray("a?b");
    QTest::newRow("character outside the basic plane") << QStringLiteral("a\U0001F600b").toUtf8() << QByteArray("a?b");
    QTest::newRow("replacement character") << QString(QChar(0xFFFD)).toUtf8() << QByteArray("?");
    // A lone surrogate never reaches the conversion: Qt's UTF-8 already holds '?' in its place.
    QTest::newRow("lone high surrogate inside")
        << (QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b")).toUtf8() << QByteArray("a?b");
    QTest::newRow("lone high surrogate at the end") << (QStringLiteral("a") + QChar(0xD800)).toUtf8() << QByteArray("a?");
    QTest::newRow("lone low surrogate") << QString(QChar(0xDC00)).toUtf8() << QByteArray("?");
    // Bytes that are no UTF-8: one '?' for each byte that belongs to no character.
    QTest::newRow("a surrogate written out in UTF-8 form") << QByteArray("a\xED\xA0\x80" "b") << QByteArray("a???b");
    QTest::newRow("an overlong form") << QByteArray("a\xC0\xAF" "b") << QByteArray("a??b");
    QTest::newRow("a sequence cut short at the end") << QByteArray("a\xE4\xB8") << QByteArray("a??");
    // E4 B8 lacks its third byte. Both bytes become '?', the comma is kept, and the full sequence
    // E4 B8 AD after it converts to D6 D0, so an error costs no more than the bytes it concerns.
    QTest::newRow("a sequence cut short before a comma") << QByteArray("\xE4\xB8,\xE4\xB8\xAD") << QByteArray("??,\xD6\xD0");
    QTest::newRow("past the last code point") << QByteArray("\xF4\x90\x80\x80") << QByteArray("????");
    QTest::newRow("a lone continuation byte between characters")
        << QByteArray("\xE4\xB8\xAD\x80\xE6\x96\x87") << QByteArray("\xD6\xD0?\xCE\xC4");
    // Characters without a visible form are left out, as the system always did.
    QTest::newRow("a zero-width space is left out") << QStringLiteral("a\u200Bb").toUtf8() << QByteArray("ab");
    QTest::newRow("a soft hyphen is left out") << QStringLiteral("a\u00ADb").toUtf8() << QByteArray("ab");
    QTest::newRow("a byte order mark is left out") << QStringLiteral("\uFEFF9600").toUtf8() << QByteArray("9600");
}

void TextHelpersTest::gbkEncodingWritesQuestionMarkForWhatGbkCannotHold()
{
    QFETCH(QByteArray, utf8);
    QFETCH(QByteArray, bytes);

    QCOMPARE(qbytes(quorvex::gbkFromUtf8(stdbytes(utf8))), bytes);
}

// An undecodable lead byte becomes one U+FFFD and the byte after it is read afresh, so commas and
// line ends survive a broken character and the text can still be cut at them.
void TextHelpersTest::gbkDecodingKeepsThePlaceOfUndecodableBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    const QChar bad(QChar::ReplacementCharacter);
    QTest::newRow("lead byte before a comma") << QByteArray("x\xB0,y") << (QStringLiteral("x") + bad + QStringLiteral(",y"));
    QTest::newRow("lead byte at the end") << QByteArray("ab\xB0") << (QStringLiteral("ab") + bad);
    QTest::newRow("lead byte before a line end") << QByteArray("\xB0\r\n") << (QString(bad) + QStringLiteral("\r\n"));
    // GB18030 reads 81 30 81 30 as one four-byte character. GBK has no such form, so the two lead
    // bytes fail and both zeros stay.
    QTest::newRow("two lead bytes with digits after them")
        << QByteArray("\x81\x30\x81\x30") << (QString(bad) + QStringLiteral("0") + bad + QStringLiteral("0"));
    QTest::newRow("lead byte before DEL") << QByteArray("\x81\x7F") << (QString(bad) + QChar(0x7F));
}

void TextHelpersTest::gbkDecodingKeepsThePlaceOfUndecodableBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);

    QCOMPARE(shown(bytes), text);
}

void TextHelpersTest::gbkDecodingOfAHighByteAtTheEndGivesOneCharacter()
{
    // Of these bytes, 80 and FF are characters on their own and the others are lead bytes without
    // a second byte. In both cases one UTF-16 unit must follow "ok", so the size is 3.
    for (int b = 0x80; b <= 0xFF; ++b) {
        const QByteArray bytes = QByteArray("ok") + char(b);
        const QString text = shown(bytes);
        QVERIFY2(text.size() == 3 && text.startsWith(u"ok"), qPrintable(QString::number(b, 16)));
    }
}

// The conversion the window and the program have always used is Qt's GBK codec
// (code page 936 with its private-use pairs, 0x80 as the euro sign, 0xFF as
// U+F8F5, invisible characters left out). The system's own conversion must
// give the same for every one- and two-byte text, for every character, and
// for three-byte texts made of the bytes where decoders tend to part.
void TextHelpersTest::gbkConversionAgreesWithQtsCodecEverywhere()
{
    if (!QStringDecoder("GBK").isValid())
        QSKIP("this Qt has no GBK codec to compare with");
    const auto qtShown = [](const QByteArray &b) {
        // As the system always did: a line feed flushes a lead byte left pending at the end.
        QStringDecoder decoder("GBK");
        // The decoder keeps state between calls. For the text B0 it has no character to give until
        // the line feed arrives, and then it gives U+FFFD and the line feed; chop(1) takes the
        // line feed off again. A new decoder for each text keeps pending bytes out of the next
        // one.
        QString text = decoder.decode(b);
        text += decoder.decode(QByteArrayView("\n", 1));
        text.chop(1);
        return text;
    };
    const auto qtGbk = [](const QString &text) {
        QStringEncoder encoder("GBK");
        QByteArray b = encoder.encode(text);
        b += encoder.encode(QStringView(u"\n"));
        b.chop(1);
        return b;
    };

    QList<QByteArray> texts;
    // This gives 256 one-byte and 65536 two-byte texts. The byte 00 is among them, so a conversion
    // that stopped at a zero byte would fail here.
    for (int first = 0; first < 256; ++first) {
        texts << QByteArray(1, char(first));
        for (int second = 0; second < 256; ++second)
            texts << (QByteArray(1, char(first)) + char(second));
    }
    // The bytes lie at the edges of the GBK ranges: 40 and 7E, 80 and FE bound the second byte, 7F
    // lies in the gap between them, and 30, 2C and 0D are ASCII bytes that cannot be second bytes.
    // Sixteen bytes in three places make 4096 texts.
    const QByteArray parting("\x30\x2C\x0D\x40\x7E\x7F\x80\x81\xA1\xA2\xAA\xB0\xD7\xFE\xFF\xA0", 16);
    for (char a : parting) {
        for (char b : parting) {
            for (char c : parting)
                texts << (QByteArray(1, a) + b + c);
        }
    }
    for (const QByteArray &text : std::as_const(texts)) {
        const QString expected = qtShown(text);
        QVERIFY2(shown(text) == expected, text.toHex(' ').constData());
    }

    for (char32_t code = 1; code <= 0x10FFFF; ++code) {
        if (code >= 0xD800 && code <= 0xDFFF)
            continue;
        // The letters on both sides show what became of the character: left out it gives "ab",
        // replaced "a?b", and a conversion that swallowed a neighbour would lose one of the
        // letters.
        const QString text = QStringLiteral("a") + QString::fromUcs4(&code, 1) + QStringLiteral("b");
        const QByteArray expected = qtGbk(text);
        QVERIFY2(fromShown(text) == expected, qPrintable(QString::number(code, 16)));
    }
}

// Each thread converts with descriptors of its own; one descriptor shared by
// the threads mixes their state (measured: wrong bytes or a crash at once).
void TextHelpersTest::gbkConversionsRunOnSeveralThreadsAtOnce()
{
    const std::string gbkText = stdbytes(system_texts::connectFailed + "\xB0,\xAA\xA1\xFF" + system_texts::readFailed);
    const std::string utf8Text = quorvex::utf8FromGbk(gbkText);
    const std::string backText = quorvex::gbkFromUtf8(utf8Text);
    // Thread t writes to its own element and the vector keeps its size while the threads run, so
    // the counters need no lock.
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the thread runs; the rest is
        // captured by reference and must outlive the threads, which the join below ensures.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                if (quorvex::utf8FromGbk(gbkText) != utf8Text || quorvex::gbkFromUtf8(utf8Text) != backText)
                    ++wrong[std::size_t(t)];
            }
        });
    }
    // The join comes before the first QCOMPARE: a failed comparison returns from the test, and
    // destroying a thread that has not been joined ends the program.
    for (std::thread &thread : threads)
        thread.join();
    QCOMPARE(wrong, std::vector<int>(4, 0));
    // The lone B0 turned into U+FFFD on the way in and into '?' on the way back, so that byte is
    // lost. The comma, the pair AA A1 and the byte FF come back unchanged.
    QCOMPARE(qbytes(backText), system_texts::connectFailed + "?,\xAA\xA1\xFF" + system_texts::readFailed);
}

void TextHelpersTest::validityFollowsTheConversions_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<bool>("gbk");

    QTest::newRow("empty text") << QByteArray() << true << true;
    QTest::newRow("a command line") << QByteArray("+++@@@AAA=?\r\n") << true << true;
    QTest::newRow("Chinese in GBK") << gbk(u"上电前5秒") << false << true;
    // Read as GBK, the bytes pair up as E4 B8, 8A E7, 94 B5 and E5 89, and then 8D meets 35, the
    // digit '5', which cannot be a second byte. That makes the text invalid; without such a break
    // UTF-8 Chinese may pass as GBK.
    QTest::newRow("Chinese in UTF-8") << QStringLiteral("上电前5秒").toUtf8() << true << false;
    // F0 9F and 98 80 are also two GBK pairs, so a text valid in both does not tell which encoding
    // was meant.
    QTest::newRow("a four-byte character in UTF-8") << QByteArray("\xF0\x9F\x98\x80") << true << true;
    QTest::newRow("lead byte at the end") << QByteArray("ab\xB0") << false << false;
    QTest::newRow("lead byte before a comma") << QByteArray("x\xB0,y") << false << false;
    QTest::newRow("a user-defined pair, 0x80 and 0xFF") << QByteArray("\xAA\xA1\x80\xFF") << false << true;
    QTest::newRow("a surrogate written out in UTF-8 form") << QByteArray("\xED\xA0\x80") << false << true;
    QTest::newRow("an overlong form, a GBK character") << QByteArray("\xC0\xAF") << false << true;
    QTest::newRow("past the last code point") << QByteArray("\xF4\x90\x80\x80") << false << true;
    QTest::newRow("a UTF-8 sequence cut short") << QByteArray("\xE4\xB8") << false << true;
}

void TextHelpersTest::validityFollowsTheConversions()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, utf8);
    QFETCH(bool, gbk);

    QCOMPARE(quorvex::isValidUtf8(stdbytes(bytes)), utf8);
    QCOMPARE(quorvex::isValidGbk(stdbytes(bytes)), gbk);
    // Valid GBK is what decodes without a replacement character.
    QCOMPARE(!shown(bytes).contains(QChar::ReplacementCharacter), gbk);
    // Valid UTF-8 comes back from Qt's reading byte for byte.
    QCOMPARE(QString::fromUtf8(bytes).toUtf8() == bytes, utf8);
}

// No slot needs an application object or an event loop. The .moc is included because the class
// with Q_OBJECT stands in this source file and not in a header.
QTEST_APPLESS_MAIN(TextHelpersTest)
#include "tst_text_helpers.moc"
