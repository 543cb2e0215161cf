/*
 * Supplies QTest data rows and matching checks for parsing a parameter reply, building a set line,
 * and doing one after the other. A test's data function calls an add function, and its test
 * function passes a form to the check of the same kind, which fetches the current row by column
 * name. Fields run in pairs, baud then parity, for COM ports 1 to 4, followed by the timeout and
 * interval texts. The forms are driven only through the ParameterForm interface, so a check does
 * not depend on which one it gets.
 */
#pragma once
// Cases of the parameter record that hold for every ParameterForm: the window's
// controls and the in-memory form run the same rows, so the two cannot drift
// apart. Each case starts from presetForm(), so a field that is written shows a
// change. Bytes that are no valid GBK (a lead byte before a comma, a digit, CR,
// or at the very end; 0x80; 0xFF) must travel unchanged.

#include "protocol/parameter_form.h"
#include "protocol/parameter_record.h"
#include "protocol/parameter_rules.h"
#include "support/bytes.h"

#include <QList>
#include <QTest>

namespace parameter_cases {

// The position is the item index used in the expected columns: 0 is 1200, 3 is 9600, 8 is 230400.
// Reordering the list changes the meaning of every row.
inline const QList<QByteArray> kBaudTexts = {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200",
                                             "230400"};
// Indexes 0, 1 and 2; the rows use -1 for a list with nothing selected.
inline const QList<QByteArray> kParityTexts = {"none", "odd", "even"};

constexpr int kPresetBaud = 1;   // "2400"
constexpr int kPresetParity = 1; // "odd"
// Neither 77 nor 88 occurs in a reply below, so a box that was left alone cannot be mistaken for
// one that was written.
inline const QByteArray kPresetTimeout = "77";
inline const QByteArray kPresetInterval = "88";

inline void presetForm(quorvex::ParameterForm &form)
{
    // Even fields are baud lists and odd ones parity lists, the same numbering the checks use.
    for (int field = 0; field < quorvex::kTimeoutField; ++field)
        form.selectItem(field, field % 2 == 0 ? kPresetBaud : kPresetParity);
    form.writeText(quorvex::kTimeoutField, stdbytes(kPresetTimeout));
    form.writeText(quorvex::kIntervalField, stdbytes(kPresetInterval));
}

// Columns: reply; baud and parity (selected index per COM port, -1 none); timeout; interval.
inline void addParseRows()
{
    // The names and types here must match the QFETCH calls in checkParseRow, and the columns must
    // exist before the first row is added.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QList<int>>("baud");
    QTest::addColumn<QList<int>>("parity");
    QTest::addColumn<QByteArray>("timeout");
    QTest::addColumn<QByteArray>("interval");

    // P and Q mark lists that a short reply does not reach, which therefore keep their preset
    // index.
    const int P = kPresetBaud;
    const int Q = kPresetParity;
    QTest::newRow("a full reply; the prefix in front of 9600 does not disturb")
        << QByteArray("+++@@@AAA=9600,none,19200,odd,115200,even,230400,none,100,200") << QList<int>{3, 4, 7, 8}
        << QList<int>{0, 1, 2, 0} << QByteArray("100") << QByteArray("200");
    QTest::newRow("further rates and every parity")
        << QByteArray("+++@@@AAA=1200,even,2400,even,4800,odd,57600,none,0,10000") << QList<int>{0, 1, 2, 6}
        << QList<int>{2, 2, 1, 0} << QByteArray("0") << QByteArray("10000");
    // The text 12000 contains 1200, so index 0 is expected, not -1.
    QTest::newRow("12000 selects 1200, the first rate that occurs")
        << QByteArray("+++@@@AAA=12000,none,38400,none,9600,none,9600,none,1,2") << QList<int>{0, 5, 3, 3}
        << QList<int>{0, 0, 0, 0} << QByteArray("1") << QByteArray("2");
    QTest::newRow("230400 selects the ninth item")
        << QByteArray("+++@@@AAA=230400,odd,230400,odd,230400,odd,230400,odd,1,2") << QList<int>{8, 8, 8, 8}
        << QList<int>{1, 1, 1, 1} << QByteArray("1") << QByteArray("2");
    // Case counts: NONE, Odd and EVEN give -1, only the last none gives 0. The preset parity was
    // 1, so a field without a match must clear the old selection, not keep it.
    QTest::newRow("NONE in capitals selects nothing")
        << QByteArray("+++@@@AAA=9600,NONE,9600,Odd,9600,EVEN,9600,none,1,2") << QList<int>{3, 3, 3, 3}
        << QList<int>{-1, -1, -1, 0} << QByteArray("1") << QByteArray("2");
    // The table text must occur in the field, not the other way round: 960 is only a part of 9600
    // and selects nothing.
    QTest::newRow("a rate that is not in the table selects nothing")
        << QByteArray("+++@@@AAA=5000,none,960,none,14400,none,9600,none,1,2") << QList<int>{-1, -1, -1, 3}
        << QList<int>{0, 0, 0, 0} << QByteArray("1") << QByteArray("2");
    // The earlier table entry wins, wherever it stands in the field: 2400/1200 gives 1200 at index
    // 0, and evenodd gives odd at index 1 although even comes first.
    QTest::newRow("table order breaks ties")
        << QByteArray("+++@@@AAA=2400/1200,evenodd,9600,xnonex,9600,none,9600,none,1,2") << QList<int>{0, 3, 3, 3}
        << QList<int>{1, 0, 0, 0} << QByteArray("1") << QByteArray("2");
    QTest::newRow("two commas in a row: the empty part is dropped")
        << QByteArray("+++@@@AAA=9600,none,,19200,odd,115200,,even,230400,none,100,,200") << QList<int>{3, 4, 7, 8}
        << QList<int>{0, 1, 2, 0} << QByteArray("100") << QByteArray("200");
    // With the empty part dropped, the ten parts are 9600, odd, 19200, even, 115200, none, 230400,
    // 100, 200, 300. The fourth parity list receives 100 and selects nothing, the timeout becomes
    // 200 and the interval 300.
    QTest::newRow("a field lost between two commas moves the later ones forward")
        << QByteArray("+++@@@AAA=9600,,odd,19200,even,115200,none,230400,100,200,300") << QList<int>{3, 4, 7, 8}
        << QList<int>{1, 2, 0, -1} << QByteArray("200") << QByteArray("300");
    QTest::newRow("more than ten fields: the extra ones change nothing")
        << QByteArray("+++@@@AAA=9600,none,19200,odd,115200,even,230400,none,100,200,4800,even,9,9")
        << QList<int>{3, 4, 7, 8} << QList<int>{0, 1, 2, 0} << QByteArray("100") << QByteArray("200");
    // Three parts reach the first port's two lists and the second port's baud list; everything
    // after them keeps its preset.
    QTest::newRow("fewer than ten fields: the rest keep what they show")
        << QByteArray("+++@@@AAA=4800,even,1200") << QList<int>{2, 0, P, P} << QList<int>{2, Q, Q, Q}
        << kPresetTimeout << kPresetInterval;
    QTest::newRow("nine fields: the polling interval keeps its text")
        << QByteArray("+++@@@AAA=9600,none,9600,none,9600,none,9600,none,300") << QList<int>{3, 3, 3, 3}
        << QList<int>{0, 0, 0, 0} << QByteArray("300") << kPresetInterval;
    // The prefix counts as one part. It holds no rate, so the first baud list is cleared while the
    // rest stay preset.
    QTest::newRow("the prefix alone")
        << QByteArray("+++@@@AAA=") << QList<int>{-1, P, P, P} << QList<int>{Q, Q, Q, Q} << kPresetTimeout
        << kPresetInterval;
    // No comma separates the line end from the last field, so it belongs to that field's text and
    // is not trimmed.
    QTest::newRow("a trailing CR LF stays in the polling interval box")
        << QByteArray("+++@@@AAA=9600,none,9600,none,9600,none,9600,none,100,200\r\n") << QList<int>{3, 3, 3, 3}
        << QList<int>{0, 0, 0, 0} << QByteArray("100") << QByteArray("200\r\n");
    QTest::newRow("a polling interval of 20000 reads 10000")
        << QByteArray("+++@@@AAA=9600,none,9600,none,9600,none,9600,none,100,20000") << QList<int>{3, 3, 3, 3}
        << QList<int>{0, 0, 0, 0} << QByteArray("100") << QByteArray("10000");
    QTest::newRow("a negative timeout reads 0")
        << QByteArray("+++@@@AAA=9600,none,9600,none,9600,none,9600,none,-5,20") << QList<int>{3, 3, 3, 3}
        << QList<int>{0, 0, 0, 0} << QByteArray("0") << QByteArray("20");
    // Digits at the front do not make a number: 12 ms is kept whole, not cut to 12.
    QTest::newRow("a timeout that is no number stays as it came")
        << QByteArray("+++@@@AAA=9600,none,9600,none,9600,none,9600,none,abc,12 ms") << QList<int>{3, 3, 3, 3}
        << QList<int>{0, 0, 0, 0} << QByteArray("abc") << QByteArray("12 ms");
    // In GBK a lead byte takes the next byte with it, so this comma does not separate. The first
    // part is 9600, the byte B0, a comma and odd, which still selects 9600; the first parity list
    // gets the following none, index 0.
    QTest::newRow("a lead byte swallows the comma after 9600, and the later fields move forward")
        << QByteArray("+++@@@AAA=9600\xB0,odd,none,19200,even,38400,none,57600,odd,100,200") << QList<int>{3, 4, 5, 6}
        << QList<int>{0, 2, 0, 1} << QByteArray("100") << QByteArray("200");
    // The literal is split after B0 because a hex escape takes in every hex digit that follows,
    // and the 1 would become part of it.
    QTest::newRow("a lead byte before a digit stays in the timeout")
        << QByteArray("+++@@@AAA=9600,none,9600,none,9600,none,9600,none,\xB0"
                      "1,200")
        << QList<int>{3, 3, 3, 3} << QList<int>{0, 0, 0, 0} << QByteArray("\xB0"
                                                                           "1")
        << QByteArray("200");
    QTest::newRow("a lone lead byte at the end stays in the polling interval")
        << QByteArray("+++@@@AAA=9600,none,9600,none,9600,none,9600,none,100,200\xB0") << QList<int>{3, 3, 3, 3}
        << QList<int>{0, 0, 0, 0} << QByteArray("100") << QByteArray("200\xB0");
    // The comma after FF still separates the two texts, so FF does not swallow it as B0 would.
    QTest::newRow("0x80 and 0xFF stay, and a lead byte before CR")
        << QByteArray("+++@@@AAA=9600,none,9600,none,9600,none,9600,none,\x80\xFF,20\xB0\r\n") << QList<int>{3, 3, 3, 3}
        << QList<int>{0, 0, 0, 0} << QByteArray("\x80\xFF") << QByteArray("20\xB0\r\n");
}

inline void checkParseRow(quorvex::ParameterForm &form)
{
    QFETCH(QByteArray, reply);
    QFETCH(QList<int>, baud);
    QFETCH(QList<int>, parity);
    QFETCH(QByteArray, timeout);
    QFETCH(QByteArray, interval);

    // Presetting first keeps values left by an earlier row on the same form from passing as parsed
    // ones.
    presetForm(form);
    quorvex::parseParameterReply(form, stdbytes(reply));
    for (int n = 1; n <= 4; ++n) {
        // Port n has its baud list at 2(n - 1) and its parity list right after it: port 3 uses
        // fields 4 and 5.
        const int b = 2 * (n - 1), p = b + 1;
        QCOMPARE(form.selectedIndex(b), baud[n - 1]);
        QCOMPARE(form.selectedIndex(p), parity[n - 1]);
        // Each list shows one of its own items, or no text at all.
        QCOMPARE(qbytes(form.selectedItemText(b)), baud[n - 1] < 0 ? QByteArray() : kBaudTexts.at(baud[n - 1]));
        QCOMPARE(qbytes(form.selectedItemText(p)), parity[n - 1] < 0 ? QByteArray() : kParityTexts.at(parity[n - 1]));
    }
    QCOMPARE(qbytes(form.text(quorvex::kTimeoutField)), timeout);
    QCOMPARE(qbytes(form.text(quorvex::kIntervalField)), interval);
}

// Columns: baud, parity (index per COM port, -1 none); timeout; interval; the set line.
inline void addSetLineRows()
{
    // These columns are the input of the builder and line is its expected output; checkSetLineRow
    // fetches them by the same names.
    QTest::addColumn<QList<int>>("baud");
    QTest::addColumn<QList<int>>("parity");
    QTest::addColumn<QByteArray>("timeout");
    QTest::addColumn<QByteArray>("interval");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("every box set") << QList<int>{3, 4, 7, 8} << QList<int>{0, 1, 2, 0} << QByteArray("100") << QByteArray("200")
                                   << QByteArray("+++@@@AAA=9600,none,19200,odd,115200,even,230400,none,100,200\r\n");
    // Each field keeps its place even when empty, so the commas, the prefix and the line end are
    // all still written.
    QTest::newRow("nothing selected and empty boxes: ten empty texts, nine commas")
        << QList<int>{-1, -1, -1, -1} << QList<int>{-1, -1, -1, -1} << QByteArray("") << QByteArray("") << QByteArray("+++@@@AAA=,,,,,,,,,\r\n");
    // The second port has no baud and the third no parity, which leaves the empty places in
    // "even,,odd" and "230400,,9600".
    QTest::newRow("an unselected box leaves its place empty")
        << QList<int>{0, -1, 8, 3} << QList<int>{2, 1, -1, 0} << QByteArray("5") << QByteArray("6")
        << QByteArray("+++@@@AAA=1200,even,,odd,230400,,9600,none,5,6\r\n");
    QTest::newRow("empty timeout and a text that is no number pass unchanged")
        << QList<int>{3, 3, 3, 3} << QList<int>{0, 0, 0, 0} << QByteArray("") << QByteArray("abc")
        << QByteArray("+++@@@AAA=9600,none,9600,none,9600,none,9600,none,,abc\r\n");
    // The line end inside the interval text goes out as it is, and the builder adds its own, so
    // the line ends in CR LF twice.
    QTest::newRow("box texts are neither tested nor trimmed")
        << QList<int>{3, 3, 3, 3} << QList<int>{0, 0, 0, 0} << QByteArray(" 12 ms") << QByteArray("200\r\n")
        << QByteArray("+++@@@AAA=9600,none,9600,none,9600,none,9600,none, 12 ms,200\r\n\r\n");
    QTest::newRow("only a minus sign passes unchanged")
        << QList<int>{3, 3, 3, 3} << QList<int>{0, 0, 0, 0} << QByteArray("-") << QByteArray("10000")
        << QByteArray("+++@@@AAA=9600,none,9600,none,9600,none,9600,none,-,10000\r\n");
    QTest::newRow("bytes that are no GBK go out as they are")
        << QList<int>{3, 3, 3, 3} << QList<int>{0, 0, 0, 0} << QByteArray("\xB0") << QByteArray("\xFF\x80\xB0")
        << QByteArray("+++@@@AAA=9600,none,9600,none,9600,none,9600,none,\xB0,\xFF\x80\xB0\r\n");
}

inline void checkSetLineRow(quorvex::ParameterForm &form)
{
    QFETCH(QList<int>, baud);
    QFETCH(QList<int>, parity);
    QFETCH(QByteArray, timeout);
    QFETCH(QByteArray, interval);
    QFETCH(QByteArray, line);

    presetForm(form);
    for (int n = 1; n <= 4; ++n) {
        // An index of -1 must clear the preset selection; if it were ignored, an empty baud place
        // would go out as 2400.
        form.selectItem(2 * (n - 1), baud[n - 1]);
        form.selectItem(2 * (n - 1) + 1, parity[n - 1]);
    }
    form.writeText(quorvex::kTimeoutField, stdbytes(timeout));
    form.writeText(quorvex::kIntervalField, stdbytes(interval));
    // The texts are read back before the line is built, so a form that alters what is written
    // fails here and the fault is not taken for the builder's.
    QCOMPARE(qbytes(form.text(quorvex::kTimeoutField)), timeout);
    QCOMPARE(qbytes(form.text(quorvex::kIntervalField)), interval);
    QCOMPARE(qbytes(quorvex::buildSetLine(form)), line);
}

// Columns: reply; the set line that follows it.
inline void addRoundTripRows()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("230400 goes out for its port")
        << QByteArray("+++@@@AAA=9600,none,9600,none,9600,none,230400,even,10,20")
        << QByteArray("+++@@@AAA=9600,none,9600,none,9600,none,230400,even,10,20\r\n");
    // NONE leaves the parity list without a selection, and an unselected list is written as
    // nothing between its commas.
    QTest::newRow("NONE goes out as an empty field")
        << QByteArray("+++@@@AAA=9600,NONE,9600,none,9600,none,9600,none,10,20")
        << QByteArray("+++@@@AAA=9600,,9600,none,9600,none,9600,none,10,20\r\n");
    QTest::newRow("12000 goes out as 1200")
        << QByteArray("+++@@@AAA=12000,odd,9600,none,9600,none,9600,none,10,20")
        << QByteArray("+++@@@AAA=1200,odd,9600,none,9600,none,9600,none,10,20\r\n");
    // The reply's CR LF is kept in the interval text and the builder appends another.
    QTest::newRow("the reply's line end stays in the polling interval")
        << QByteArray("+++@@@AAA=9600,none,9600,none,9600,none,9600,none,10,20\r\n")
        << QByteArray("+++@@@AAA=9600,none,9600,none,9600,none,9600,none,10,20\r\n\r\n");
    QTest::newRow("a polling interval past the range goes out as 10000")
        << QByteArray("+++@@@AAA=9600,none,9600,none,9600,none,9600,none,10,20000")
        << QByteArray("+++@@@AAA=9600,none,9600,none,9600,none,9600,none,10,10000\r\n");
    // Eleven comma-separated pieces become ten fields. The stray byte and the odd behind it are
    // lost, because a list sends its item's text and not what was received, so the first port goes
    // out as 9600,none.
    QTest::newRow("after a swallowed comma the shifted fields go out")
        << QByteArray("+++@@@AAA=9600\xB0,odd,none,19200,even,38400,none,57600,odd,100,200")
        << QByteArray("+++@@@AAA=9600,none,19200,even,38400,none,57600,odd,100,200\r\n");
    // Unlike the lists, the two text boxes send back the received bytes, so B0 survives in both.
    QTest::newRow("a lead byte in the timeout returns unchanged")
        << QByteArray("+++@@@AAA=9600,none,9600,none,9600,none,9600,none,\xB0"
                      "1,200\xB0")
        << QByteArray("+++@@@AAA=9600,none,9600,none,9600,none,9600,none,\xB0"
                      "1,200\xB0\r\n");
}

inline void checkRoundTripRow(quorvex::ParameterForm &form)
{
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, line);

    // No preset is needed here: every reply in these rows yields ten fields, so each list and text
    // box is written before the line is built. A row with a shorter reply would depend on what the
    // form held before.
    quorvex::parseParameterReply(form, stdbytes(reply));
    QCOMPARE(qbytes(quorvex::buildSetLine(form)), line);
}

} // namespace parameter_cases
