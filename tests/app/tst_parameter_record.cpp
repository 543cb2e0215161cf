/*
 * Runs the ten parameter controls of a real application window against the code that fills them
 * from a device reply and builds the set line from them. init() builds the application anew for
 * each data row and cleanup() takes it down, so no control state passes between rows. Shared case
 * rows go through the session's form, and further checks look at the window's controls behind it.
 * The last two tests cover the range of 0 to 10000 in the timeout and interval boxes, once for
 * written text and once key by key.
 */
#include <QtTest>

#include <memory>

#include "link/port_discovery.h"
#include "app/application.h"
#include "protocol/parameter_record.h"
#include "support/bytes.h"
#include "support/message_box_catcher.h"
#include "support/parameter_cases.h"

using quorvex::qt::EditBox;

namespace {
// Object names of the two edit boxes. The tests find the boxes by them and compare them with the
// recorded order, so they must match the window's names exactly.
const QString kTimeoutBox = QStringLiteral("超时时间编辑框");
const QString kIntervalBox = QStringLiteral("轮询间隔编辑框");
} // namespace

class ParameterRecordTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // The rows every parameter form meets, here on the window's own controls.
    void parseWritesTheTenControls_data() { parameter_cases::addParseRows(); }
    void parseWritesTheTenControls();
    void parseWritesTheControlsInFieldOrder();
    void setLineCarriesTheTenControls_data() { parameter_cases::addSetLineRows(); }
    void setLineCarriesTheTenControls();
    void replyTravelsToTheSetLine_data() { parameter_cases::addRoundTripRows(); }
    void replyTravelsToTheSetLine();
    void shouldReadTypedTextAsGbkOnceTheOperatorEdits();
    void writtenBoxTextKeepsWithinTheRange_data();
    void writtenBoxTextKeepsWithinTheRange();
    void typedBoxTextKeepsWithinTheRange_data();
    void typedBoxTextKeepsWithinTheRange();

private:
    // Usable between init() and cleanup() alone, as app_ is empty outside them.
    quorvex::qt::MainWindow &window() { return app_->window(); }

    std::unique_ptr<quorvex::Application> app_;
    // The parameter record shows no message: one that comes all the same fails the case at once.
    std::unique_ptr<MessageBoxCatcher> unexpected_;
};

// The order counts: the empty port list must stand before the application is built, which keeps
// the machine's real ports out, and the catcher must be there before the window's code can show a
// message.
void ParameterRecordTest::init()
{
    quorvex::setPortSource([] { return std::vector<quorvex::PortEntry>{}; });
    unexpected_ = std::make_unique<MessageBoxCatcher>(0, MessageBoxCatcher::Expect::NoMessage);
    app_ = std::make_unique<quorvex::Application>();
}

// Undoes init() with the application first, while the catcher still watches and the test's port
// source still stands. Left to the members' own destruction, unexpected_ would go before app_,
// being declared after it.
void ParameterRecordTest::cleanup()
{
    app_.reset();
    unexpected_.reset();
    quorvex::setPortSource({});
}

void ParameterRecordTest::parseWritesTheTenControls()
{
    // The helper takes the row's reply through the form. The columns fetched below belong to the
    // same row and give the bytes behind what the two edit boxes must show.
    parameter_cases::checkParseRow(app_->session().form());
    QFETCH(QByteArray, timeout);
    QFETCH(QByteArray, interval);
    for (int n = 1; n <= 4; ++n) {
        // The boxes show their own items; no code changes their lists.
        QCOMPARE(window().baudBox(n)->count(), 9);
        QCOMPARE(window().parityBox(n)->count(), 3);
        // The form numbers baud rate and parity in turn, so baud rate box n is item 2(n-1): box 3
        // is item 4.
        QCOMPARE(window().baudBox(n)->currentText(), QString::fromStdString(app_->session().form().selectedItemText(2 * (n - 1))));
    }
    // On screen, bytes that are no GBK show as replacement characters.
    QCOMPARE(window().timeoutBox()->text(), quorvex::qt::fromGbk(stdbytes(timeout)));
    QCOMPARE(window().intervalBox()->text(), quorvex::qt::fromGbk(stdbytes(interval)));
}

void ParameterRecordTest::parseWritesTheControlsInFieldOrder()
{
    // currentIndexChanged stays silent when the index does not change, so the preset must differ
    // from the reply in all eight lists. It runs before the signals are connected and thus leaves
    // no entry of its own.
    parameter_cases::presetForm(app_->session().form());
    QStringList order;
    for (int n = 1; n <= 4; ++n) {
        for (quorvex::qt::DropDownList *box : {window().baudBox(n), window().parityBox(n)}) {
            connect(box, &QComboBox::currentIndexChanged, this, [&order, box] { order << box->objectName(); });
        }
    }
    // 100 and 200 lie within the range, so each box changes once; a corrected value would add a
    // second entry.
    for (EditBox *box : {window().timeoutBox(), window().intervalBox()})
        connect(box, &EditBox::changed, this, [&order, box] { order << box->objectName(); });

    quorvex::parseParameterReply(app_->session().form(), "+++@@@AAA=9600,none,19200,even,115200,even,230400,none,100,200");

    QCOMPARE(order, (QStringList{"COM1波特率组合框", "COM1校验位组合框", "COM2波特率组合框", "COM2校验位组合框",
                                 "COM3波特率组合框", "COM3校验位组合框", "COM4波特率组合框", "COM4校验位组合框",
                                 kTimeoutBox, kIntervalBox}));
}

void ParameterRecordTest::setLineCarriesTheTenControls() { parameter_cases::checkSetLineRow(app_->session().form()); }

void ParameterRecordTest::replyTravelsToTheSetLine() { parameter_cases::checkRoundTripRow(app_->session().form()); }

void ParameterRecordTest::shouldReadTypedTextAsGbkOnceTheOperatorEdits()
{
    // A system write keeps its bytes only until the text changes; what the
    // operator then leaves in the box is read in the code page.
    EditBox *box = window().timeoutBox();
    // 0xB0 alone is a lead byte without its second byte: the box keeps it as written but can show
    // just a replacement character.
    box->writeBytes("\xB0");
    QCOMPARE(qbytes(box->bytes()), QByteArray("\xB0"));
    QCOMPARE(box->text(), QString(QChar::ReplacementCharacter));
    // setText() stands for the operator's edit. The new text is encoded afresh: the Chinese
    // character gives B6 C1, the digits 31 32. The expected literal is split so that the digits do
    // not become part of the hex escape.
    box->setText(QStringLiteral("读12"));
    QCOMPARE(qbytes(box->bytes()), QByteArray("\xB6\xC1" "12"));
}

void ParameterRecordTest::writtenBoxTextKeepsWithinTheRange_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("changes"); // the write's own, plus one for a correction

    struct Row {
        const char *name;
        const char16_t *written;
        const char16_t *expected;
        int changes;
    };
    // The number at the start of the text decides, after white space and a sign, and a value out
    // of range replaces the whole text. So 200 with CR LF keeps its line end, while 20000 with CR
    // LF becomes a bare 10000. The low 32 bits of 4294977296 are 10000, which a wrapped reading
    // would accept and leave alone.
    const Row rows[] = {
        {"a number in the range stays", u"500", u"500", 1},
        {"0 stays", u"0", u"0", 1},
        {"10000 stays", u"10000", u"10000", 1},
        {"10001 becomes 10000", u"10001", u"10000", 2},
        {"20000 becomes 10000", u"20000", u"10000", 2},
        {"-1 becomes 0", u"-1", u"0", 2},
        {"empty stays", u"", u"", 1},
        {"only a minus sign stays", u"-", u"-", 1},
        {"12 followed by three letters stays", u"12abc", u"12abc", 1},
        {"a text that is no number stays", u"abc", u"abc", 1},
        {"white space and a plus sign before 20000", u"  +20000", u"10000", 2},
        {"a trailing CR LF stays", u"200\r\n", u"200\r\n", 1},
        {"20000 with a trailing CR LF", u"20000\r\n", u"10000", 2},
        {"full-width 12345 becomes 10000", u"１２３４５", u"10000", 2},
        {"full-width 123 stays", u"１２３", u"１２３", 1},
        {"a full-width minus sign before 5", u"－５", u"0", 2},
        {"an ideographic space before 20000", u"　20000", u"10000", 2},
        // Past the 32-bit range the number does not wrap back into range: it is far above it.
        {"2^32 plus 10000 does not wrap into range", u"4294977296", u"10000", 2},
        {"2^32 plus 10001 becomes 10000", u"4294977297", u"10000", 2},
        {"2^31 does not wrap to a negative number", u"2147483648", u"10000", 2},
        {"minus 2^32 plus 1 does not wrap to 1", u"-4294967295", u"0", 2},
    };
    // Both boxes follow the same rule, so the 21 rows run for each, 42 in all; the box name in
    // front keeps the row names apart.
    for (const QString &box : {kTimeoutBox, kIntervalBox}) {
        const char *boxName = box == kTimeoutBox ? "timeout box" : "polling interval box";
        for (const Row &r : rows) {
            QTest::addRow("%s: %s", boxName, r.name)
                << box << QString::fromUtf16(r.written) << QString::fromUtf16(r.expected) << r.changes;
        }
    }
}

void ParameterRecordTest::writtenBoxTextKeepsWithinTheRange()
{
    QFETCH(QString, box);
    QFETCH(QString, written);
    QFETCH(QString, expected);
    QFETCH(int, changes);

    EditBox *edit = window().findChild<EditBox *>(box);
    QVERIFY(edit);
    // A paste is not filtered; a system write behaves the same, so it stands in for one.
    QSignalSpy changed(edit, &EditBox::changed);
    // The correction has to happen inside this call, as the text is checked without a turn of the
    // event loop. Writing 10001 signals twice, for 10001 and for 10000; writing 500 signals once.
    edit->writeText(written);
    QCOMPARE(edit->text(), expected);
    QCOMPARE(changed.count(), changes);
}

void ParameterRecordTest::typedBoxTextKeepsWithinTheRange_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("textAfterEachKey");

    struct Row {
        const char *name;
        const char *typed;
        QStringList after;
    };
    // Each list has one entry per key. With 99999 the first four keys pass and the fifth makes a
    // number above 10000, which is replaced at once. A lone minus sign stays until the 5 makes the
    // number negative, and -0 counts as 0. Typed letters are dropped, unlike letters in a written
    // text.
    const Row rows[] = {
        {"a minus sign, then 5", "-5", {"-", "0"}},
        {"10001 digit by digit", "10001", {"1", "10", "100", "1000", "10000"}},
        {"99999 digit by digit", "99999", {"9", "99", "999", "9999", "10000"}},
        {"a digit typed after 10000", "100000", {"1", "10", "100", "1000", "10000", "10000"}},
        {"a minus sign, then 0", "-0", {"-", "-0"}},
        {"letters are dropped while typing", "1a2", {"1", "1", "12"}},
    };
    for (const QString &box : {kTimeoutBox, kIntervalBox}) {
        const char *boxName = box == kTimeoutBox ? "timeout box" : "polling interval box";
        for (const Row &r : rows)
            QTest::addRow("%s: %s", boxName, r.name) << box << QString::fromLatin1(r.typed) << r.after;
    }
}

void ParameterRecordTest::typedBoxTextKeepsWithinTheRange()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QStringList, textAfterEachKey);

    window().show();
    // The keys go to a visible window with the box in focus. A window that does not come up within
    // 5 seconds fails here and not in the key checks.
    QVERIFY(QTest::qWaitForWindowExposed(&window(), 5000));
    EditBox *edit = window().findChild<EditBox *>(box);
    QVERIFY(edit);
    edit->setFocus();
    QStringList seen;
    for (const QChar c : typed) {
        // toLatin1() loses nothing because the typed texts are plain ASCII. The text is read after
        // each key, so a correction that came late would show.
        QTest::keyClick(edit, c.toLatin1());
        seen << edit->text();
    }
    QCOMPARE(seen, textAfterEachKey);
}

QTEST_MAIN(ParameterRecordTest)
#include "tst_parameter_record.moc"
