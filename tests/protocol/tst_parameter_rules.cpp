// The parameter record's rules on the in-memory form: the parse of a reply, the
// set line, and the range rule of the timeout and polling interval. No window,
// no application object.
#include "protocol/memory_parameter_form.h"
#include "protocol/parameter_rules.h"
#include "support/bytes.h"
#include "support/parameter_cases.h"

#include <QTest>

using quorvex::clampedBoxText;
using quorvex::MemoryParameterForm;

// Pairs each test with a _data slot of the same name that fills its table; Qt Test then calls the
// test once per row. The parse, set-line and round-trip pairs take both rows and checks from
// parameter_cases and supply only a fresh form.
class TestParameterRules : public QObject {
    Q_OBJECT
private slots:
    void shouldKeepTheBoxNumberWithinRange_data();
    void shouldKeepTheBoxNumberWithinRange();
    void shouldApplyTheRangeRuleOnEveryWrite_data();
    void shouldApplyTheRangeRuleOnEveryWrite();
    void shouldStartWithNothingSelectedAndEmptyTexts();
    void shouldSelectAsADropDownListDoes_data();
    void shouldSelectAsADropDownListDoes();
    void shouldParseAReplyIntoTheTenFields_data() { parameter_cases::addParseRows(); }
    void shouldParseAReplyIntoTheTenFields();
    void shouldBuildTheSetLineFromTheTenFields_data() { parameter_cases::addSetLineRows(); }
    void shouldBuildTheSetLineFromTheTenFields();
    void shouldSendBackWhatAReplyBrought_data() { parameter_cases::addRoundTripRows(); }
    void shouldSendBackWhatAReplyBrought();
};

void TestParameterRules::shouldKeepTheBoxNumberWithinRange_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("becomes"); // empty: the text stays
    QTest::newRow("empty stays") << QByteArray() << QByteArray();
    QTest::newRow("a lone minus sign stays") << QByteArray("-") << QByteArray();
    QTest::newRow("minus five becomes 0") << QByteArray("-5") << QByteArray("0");
    QTest::newRow("10000 stays") << QByteArray("10000") << QByteArray();
    QTest::newRow("10001 becomes 10000") << QByteArray("10001") << QByteArray("10000");
    // The leading 12 is in range too, so this row alone does not show whether the letters are
    // skipped or make the text no number.
    QTest::newRow("a number followed by letters stays") << QByteArray("12abc") << QByteArray();
    // GBK holds each full-width digit in two bytes, so the rule has to read 12345 out of ten
    // bytes; the corrected text comes back in plain ASCII digits.
    QTest::newRow("full-width 12345 becomes 10000") << QByteArray("\xA3\xB1\xA3\xB2\xA3\xB3\xA3\xB4\xA3\xB5")
                                                   << QByteArray("10000");
    QTest::newRow("the largest 32-bit number becomes 10000") << QByteArray("2147483647") << QByteArray("10000");
    QTest::newRow("the smallest 32-bit number becomes 0") << QByteArray("-2147483648") << QByteArray("0");
    // These wrap to 1 and -1 in 32 bits; the rule still sees how far out they are.
    QTest::newRow("2^32 + 1 becomes 10000, not kept as 1") << QByteArray("4294967297") << QByteArray("10000");
    QTest::newRow("minus 2^32 + 1 becomes 0") << QByteArray("-4294967295") << QByteArray("0");
    // Forty nines overflow 64 bits as well, so widening the parse is not enough: a number too
    // large to hold must still count as above 10000.
    QTest::newRow("forty digits become 10000") << QByteArray(40, '9') << QByteArray("10000");
}

void TestParameterRules::shouldKeepTheBoxNumberWithinRange()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, becomes);
    const std::optional<std::string> result = clampedBoxText(stdbytes(text));
    // No correction arrives as nullopt and is folded into an empty string, the mark the becomes
    // column uses for it.
    QCOMPARE(qbytes(result.value_or(std::string())), becomes);
}

void TestParameterRules::shouldApplyTheRangeRuleOnEveryWrite_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QByteArray>("holds");
    QTest::addColumn<int>("writes"); // the write itself, plus one for the rule's correction
    for (int field : {quorvex::kTimeoutField, quorvex::kIntervalField}) {
        const char *name = field == quorvex::kTimeoutField ? "timeout" : "polling interval";
        QTest::addRow("%s: 500 stays", name) << field << QByteArray("500") << QByteArray("500") << 1;
        QTest::addRow("%s: 20000 becomes 10000", name) << field << QByteArray("20000") << QByteArray("10000") << 2;
        QTest::addRow("%s: -1 becomes 0", name) << field << QByteArray("-1") << QByteArray("0") << 2;
        // 0xB0 is the first half of a two-byte GBK character; the rule must leave it alone, so one
        // write is counted and the byte is still there.
        QTest::addRow("%s: a lead byte stays", name) << field << QByteArray("\xB0") << QByteArray("\xB0") << 1;
    }
}

void TestParameterRules::shouldApplyTheRangeRuleOnEveryWrite()
{
    QFETCH(int, field);
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, holds);
    QFETCH(int, writes);

    MemoryParameterForm form;
    int seen = 0;
    // Set before the write so that it sees the correction too: 20000 is written, then 10000 by the
    // rule, which gives 2. The corrected text is in range, so no third write follows.
    form.onTextWritten = [&seen, field](int f) { seen += f == field ? 1 : 0; };
    form.writeText(field, stdbytes(written));
    QCOMPARE(qbytes(form.text(field)), holds);
    QCOMPARE(seen, writes);
}

void TestParameterRules::shouldStartWithNothingSelectedAndEmptyTexts()
{
    const MemoryParameterForm form;
    // The field indexes below kTimeoutField are treated as drop-down lists and checked by
    // selection; the timeout and the interval are checked by text.
    for (int field = 0; field < quorvex::kTimeoutField; ++field) {
        QCOMPARE(form.selectedIndex(field), -1);
        QCOMPARE(qbytes(form.selectedItemText(field)), QByteArray());
    }
    QCOMPARE(qbytes(form.text(quorvex::kTimeoutField)), QByteArray());
    QCOMPARE(qbytes(form.text(quorvex::kIntervalField)), QByteArray());
    // Ten empty fields still give nine commas: nothing is left out of the line when a field has no
    // value.
    QCOMPARE(qbytes(quorvex::buildSetLine(form)), QByteArray("+++@@@AAA=,,,,,,,,,\r\n"));
}

void TestParameterRules::shouldSelectAsADropDownListDoes_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("selected");
    QTest::newRow("a baud index within the list") << 0 << 8 << 8;
    // The list has nine items, 0 to 8, so index 9 is pulled back to 8; the parity row does the
    // same with three items, 7 to 2.
    QTest::newRow("past the last baud item selects the last") << 2 << 9 << 8;
    QTest::newRow("past the last parity item selects the last") << 3 << 7 << 2;
    QTest::newRow("-1 selects nothing") << 4 << -1 << -1;
    QTest::newRow("below -1 counts as -1") << 5 << -7 << -1;
}

void TestParameterRules::shouldSelectAsADropDownListDoes()
{
    QFETCH(int, field);
    QFETCH(int, index);
    QFETCH(int, selected);
    MemoryParameterForm form;
    // A new form already has -1 selected, so the rows that expect -1 would pass even if selectItem
    // did nothing; selecting 1 first makes the change visible.
    form.selectItem(field, 1);
    form.selectItem(field, index);
    QCOMPARE(form.selectedIndex(field), selected);
}

void TestParameterRules::shouldParseAReplyIntoTheTenFields()
{
    MemoryParameterForm form;
    parameter_cases::checkParseRow(form);
}

void TestParameterRules::shouldBuildTheSetLineFromTheTenFields()
{
    MemoryParameterForm form;
    parameter_cases::checkSetLineRow(form);
}

void TestParameterRules::shouldSendBackWhatAReplyBrought()
{
    MemoryParameterForm form;
    parameter_cases::checkRoundTripRow(form);
}

QTEST_APPLESS_MAIN(TestParameterRules)
#include "tst_parameter_rules.moc"
