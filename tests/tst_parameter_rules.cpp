// The range rule of the timeout and polling interval boxes, free of widgets.
#include "protocol/parameter_rules.h"

#include <QTest>

using quorvex::clampedBoxText;

// Calls the rule on plain bytes. The result is optional: a value is the text to put in the box, no
// value means the text stays as it is.
class TestParameterRules : public QObject {
    Q_OBJECT
private slots:
    void shouldKeepTheBoxNumberWithinRange_data();
    void shouldKeepTheBoxNumberWithinRange();
};

void TestParameterRules::shouldKeepTheBoxNumberWithinRange_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("becomes"); // empty: the text stays
    QTest::newRow("empty stays") << QByteArray() << QByteArray();
    QTest::newRow("a lone minus sign stays") << QByteArray("-") << QByteArray();
    QTest::newRow("minus five becomes 0") << QByteArray("-5") << QByteArray("0");
    // The upper limit belongs to the range; the next number up is the first to be replaced.
    QTest::newRow("10000 stays") << QByteArray("10000") << QByteArray();
    QTest::newRow("10001 becomes 10000") << QByteArray("10001") << QByteArray("10000");
    QTest::newRow("a number followed by letters stays") << QByteArray("12abc") << QByteArray();
    QTest::newRow("full-width 12345 becomes 10000") << QByteArray("\xA3\xB1\xA3\xB2\xA3\xB3\xA3\xB4\xA3\xB5")
                                                   << QByteArray("10000");
    QTest::newRow("the largest 32-bit number becomes 10000") << QByteArray("2147483647") << QByteArray("10000");
    // Both ends of the 32-bit range are ordinary out-of-range numbers and go to the nearer limit.
    QTest::newRow("the smallest 32-bit number becomes 0") << QByteArray("-2147483648") << QByteArray("0");
    // These wrap to 1 and -1 in 32 bits; the rule still sees how far out they are.
    QTest::newRow("2^32 + 1 becomes 10000, not kept as 1") << QByteArray("4294967297") << QByteArray("10000");
    QTest::newRow("minus 2^32 + 1 becomes 0") << QByteArray("-4294967295") << QByteArray("0");
    // Forty nines do not fit 64 bits either, so the size must be judged without relying on a plain
    // integer conversion.
    QTest::newRow("forty digits become 10000") << QByteArray(40, '9') << QByteArray("10000");
}

void TestParameterRules::shouldKeepTheBoxNumberWithinRange()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, becomes);
    const std::optional<QByteArray> result = clampedBoxText(text);
    // An absent result turns into an empty array, which is how the column marks a text that stays.
    QCOMPARE(result.value_or(QByteArray()), becomes);
}

// The rule needs neither widgets nor an event loop, so no application object is created.
QTEST_APPLESS_MAIN(TestParameterRules)
#include "tst_parameter_rules.moc"
