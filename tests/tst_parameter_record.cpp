/*
 * Builds a whole application for each run, feeds it device replies and reads the outcome off the
 * window's ten controls: a baud and a parity list for each of four COM ports, then the timeout and
 * polling interval boxes. The parse tests put known values in the controls first, so that a change
 * and its absence both show. The set line tests go the other way, from controls to bytes, and the
 * round trip tests join the two directions. The last tests drive the two edit boxes directly, by a
 * write and key by key, to pin down how numbers are held between 0 and 10000.
 */
#include <QtTest>

#include <memory>

#include "link/port_discovery.h"
#include "protocol/parameter_record.h"
#include "shell/application.h"

using quorvex::EditBox;

namespace {

// An index in a data row is a position here: 3 is 9600, 8 is 230400. The order decides a match,
// because a field selects the first of these texts that occurs in it. No rate contains an earlier
// one, so an exact rate finds itself.
const QStringList kBaudTexts = {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200", "230400"};
// The order counts here too: a field holding both odd and even selects odd, index 1.
const QStringList kParityTexts = {"none", "odd", "even"};

// What the controls show before a parse, so that a field that is written shows a change.
constexpr int kPresetBaud = 1;   // "2400"
constexpr int kPresetParity = 1; // "odd"
// Both box presets are plain numbers within 0 to 10000, so the boxes take them unchanged and a row
// whose reply ends early can expect them back.
const QString kPresetTimeout = QStringLiteral("77");
const QString kPresetInterval = QStringLiteral("88");

// Object names, used to find the boxes in the window and to name them in the recorded order of
// writes.
const QString kTimeoutBox = QStringLiteral("超时时间编辑框");
const QString kIntervalBox = QStringLiteral("轮询间隔编辑框");

} // namespace

// Qt Test runs init and cleanup around every data row, not just every function, so no row sees
// selections or texts left by another.
class ParameterRecordTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void parseWritesTheTenControls_data();
    void parseWritesTheTenControls();
    void parseWritesTheControlsInFieldOrder();
    void setLineCarriesTheTenControls_data();
    void setLineCarriesTheTenControls();
    void replyTravelsToTheSetLine_data();
    void replyTravelsToTheSetLine();
    void writtenBoxTextKeepsWithinTheRange_data();
    void writtenBoxTextKeepsWithinTheRange();
    void typedBoxTextKeepsWithinTheRange_data();
    void typedBoxTextKeepsWithinTheRange();

private:
    quorvex::MainWindow &window() { return app_->window(); }
    void preset();

    // Filled by init and emptied by cleanup; window() and every control reached through it are
    // valid only in between.
    std::unique_ptr<quorvex::Application> app_;
};

void ParameterRecordTest::init()
{
    // Replaced before the application exists, so whatever it asks while it is being built already
    // gets an empty list, whichever ports the machine has.
    quorvex::setPortSource([] { return QList<quorvex::PortEntry>{}; });
    app_ = std::make_unique<quorvex::Application>();
}

void ParameterRecordTest::cleanup()
{
    // The reverse of init: the application goes first, so it never outlives the port source it was
    // built with.
    app_.reset();
    quorvex::setPortSource({});
}

void ParameterRecordTest::preset()
{
    // The window counts its ports from 1, while the lists in the data rows start at 0, hence the n
    // - 1 in the tests.
    for (int n = 1; n <= 4; ++n) {
        window().baudBox(n)->selectItem(kPresetBaud);
        window().parityBox(n)->selectItem(kPresetParity);
    }
    window().timeoutBox()->writeText(kPresetTimeout);
    window().intervalBox()->writeText(kPresetInterval);
}

// The rows spell out how a reply is read. It is split at commas, empty parts are dropped, and the
// rest go by position: baud and parity for COM1 to COM4, then timeout, then interval. A list field
// that matches nothing clears the selection to -1; a control that no field reaches keeps what it
// shows.
void ParameterRecordTest::parseWritesTheTenControls_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QList<int>>("baud");   // selected index per COM port, -1 none
    QTest::addColumn<QList<int>>("parity"); // selected index per COM port, -1 none
    QTest::addColumn<QString>("timeout");
    QTest::addColumn<QString>("interval");

    const int P = kPresetBaud;
    const int Q = kPresetParity;
    QTest::newRow("a full reply; the prefix in front of 9600 does not disturb")
        << QByteArray("+++@@@AAA=9600,none,19200,odd,115200,even,230400,none,100,200") << QList<int>{3, 4, 7, 8}
        << QList<int>{0, 1, 2, 0} << "100" << "200";
    QTest::newRow("further rates and every parity")
        << QByteArray("+++@@@AAA=1200,even,2400,even,4800,odd,57600,none,0,10000") << QList<int>{0, 1, 2, 6}
        << QList<int>{2, 2, 1, 0} << "0" << "10000";
    QTest::newRow("12000 selects 1200, the first rate that occurs")
        << QByteArray("+++@@@AAA=12000,none,38400,none,9600,none,9600,none,1,2") << QList<int>{0, 5, 3, 3}
        << QList<int>{0, 0, 0, 0} << "1" << "2";
    // None of the earlier rates occurs inside 230400, not even 2400, so the search runs on to the
    // last item.
    QTest::newRow("230400 selects the ninth item")
        << QByteArray("+++@@@AAA=230400,odd,230400,odd,230400,odd,230400,odd,1,2") << QList<int>{8, 8, 8, 8}
        << QList<int>{1, 1, 1, 1} << "1" << "2";
    // Matching respects case, so one capital in Odd is enough to miss. The list is then cleared,
    // not left at its preset of 1.
    QTest::newRow("NONE in capitals selects nothing")
        << QByteArray("+++@@@AAA=9600,NONE,9600,Odd,9600,EVEN,9600,none,1,2") << QList<int>{3, 3, 3, 3}
        << QList<int>{-1, -1, -1, 0} << "1" << "2";
    // The table text must occur in the field, not the other way round: 960 is a part of 9600 and
    // still finds nothing.
    QTest::newRow("a rate that is not in the table selects nothing")
        << QByteArray("+++@@@AAA=5000,none,960,none,14400,none,9600,none,1,2") << QList<int>{-1, -1, -1, 3}
        << QList<int>{0, 0, 0, 0} << "1" << "2";
    // The place in the table decides, not the place in the field: 2400/1200 gives 1200, index 0,
    // though 2400 stands first in it.
    QTest::newRow("table order breaks ties")
        << QByteArray("+++@@@AAA=2400/1200,evenodd,9600,xnonex,9600,none,9600,none,1,2") << QList<int>{0, 3, 3, 3}
        << QList<int>{1, 0, 0, 0} << "1" << "2";
    QTest::newRow("two commas in a row: the empty part is dropped")
        << QByteArray("+++@@@AAA=9600,none,,19200,odd,115200,,even,230400,none,100,,200") << QList<int>{3, 4, 7, 8}
        << QList<int>{0, 1, 2, 0} << "100" << "200";
    // Without the empty part the fields are 9600, odd, 19200, even, 115200, none, 230400, 100,
    // 200, 300. The 100 therefore lands in COM4's parity list, which finds no match, and the
    // timeout gets 200.
    QTest::newRow("a field lost between two commas moves the later ones forward")
        << QByteArray("+++@@@AAA=9600,,odd,19200,even,115200,none,230400,100,200,300") << QList<int>{3, 4, 7, 8}
        << QList<int>{1, 2, 0, -1} << "200" << "300";
    QTest::newRow("more than ten fields: the extra ones change nothing")
        << QByteArray("+++@@@AAA=9600,none,19200,odd,115200,even,230400,none,100,200,4800,even,9,9")
        << QList<int>{3, 4, 7, 8} << QList<int>{0, 1, 2, 0} << "100" << "200";
    // Three fields reach COM1's baud and parity and COM2's baud; from COM2's parity on, nothing is
    // touched.
    QTest::newRow("fewer than ten fields: the rest keep what they show")
        << QByteArray("+++@@@AAA=4800,even,1200") << QList<int>{2, 0, P, P} << QList<int>{2, Q, Q, Q}
        << kPresetTimeout << kPresetInterval;
    QTest::newRow("nine fields: the polling interval keeps its text")
        << QByteArray("+++@@@AAA=9600,none,9600,none,9600,none,9600,none,300") << QList<int>{3, 3, 3, 3}
        << QList<int>{0, 0, 0, 0} << "300" << kPresetInterval;
    // The prefix still counts as a first field. It holds no rate, so COM1's baud list is cleared
    // while the other nine controls keep their presets.
    QTest::newRow("the prefix alone")
        << QByteArray("+++@@@AAA=") << QList<int>{-1, P, P, P} << QList<int>{Q, Q, Q, Q} << kPresetTimeout
        << kPresetInterval;
    // 200 is within the range, so the text is not replaced and its line end survives with it.
    QTest::newRow("a trailing CR LF stays in the polling interval box")
        << QByteArray("+++@@@AAA=9600,none,9600,none,9600,none,9600,none,100,200\r\n") << QList<int>{3, 3, 3, 3}
        << QList<int>{0, 0, 0, 0} << "100" << "200\r\n";
    QTest::newRow("a polling interval of 20000 reads 10000")
        << QByteArray("+++@@@AAA=9600,none,9600,none,9600,none,9600,none,100,20000") << QList<int>{3, 3, 3, 3}
        << QList<int>{0, 0, 0, 0} << "100" << "10000";
    QTest::newRow("a negative timeout reads 0")
        << QByteArray("+++@@@AAA=9600,none,9600,none,9600,none,9600,none,-5,20") << QList<int>{3, 3, 3, 3}
        << QList<int>{0, 0, 0, 0} << "0" << "20";
    QTest::newRow("a timeout that is no number stays as it came")
        << QByteArray("+++@@@AAA=9600,none,9600,none,9600,none,9600,none,abc,12 ms") << QList<int>{3, 3, 3, 3}
        << QList<int>{0, 0, 0, 0} << "abc" << "12 ms";
}

void ParameterRecordTest::parseWritesTheTenControls()
{
    QFETCH(QByteArray, reply);
    QFETCH(QList<int>, baud);
    QFETCH(QList<int>, parity);
    QFETCH(QString, timeout);
    QFETCH(QString, interval);

    preset();
    quorvex::parseParameterReply(app_->form(), reply);

    for (int n = 1; n <= 4; ++n) {
        const quorvex::DropDownList *b = window().baudBox(n);
        const quorvex::DropDownList *p = window().parityBox(n);
        QCOMPARE(b->selectedIndex(), baud[n - 1]);
        QCOMPARE(p->selectedIndex(), parity[n - 1]);
        // Each box shows one of its own items, or no text at all.
        QCOMPARE(b->currentText(), baud[n - 1] < 0 ? QString() : kBaudTexts.at(baud[n - 1]));
        QCOMPARE(p->currentText(), parity[n - 1] < 0 ? QString() : kParityTexts.at(parity[n - 1]));
        // A parse only selects among the items that are there; an unknown rate such as 5000 must
        // not add one.
        QCOMPARE(b->count(), 9);
        QCOMPARE(p->count(), 3);
    }
    QCOMPARE(window().timeoutBox()->text(), timeout);
    QCOMPARE(window().intervalBox()->text(), interval);
}

// Listens to all ten controls during a single parse, so the recorded names show both the order of
// the writes and that each control changed once.
void ParameterRecordTest::parseWritesTheControlsInFieldOrder()
{
    // Comes before the connections, or the preset's own changes would be recorded as well.
    preset();
    QStringList order;
    for (int n = 1; n <= 4; ++n) {
        for (quorvex::DropDownList *box : {window().baudBox(n), window().parityBox(n)}) {
            connect(box, &QComboBox::currentIndexChanged, this, [&order, box] { order << box->objectName(); });
        }
    }
    for (EditBox *box : {window().timeoutBox(), window().intervalBox()})
        connect(box, &EditBox::changed, this, [&order, box] { order << box->objectName(); });

    // Every list value here differs from the preset, because currentIndexChanged is emitted only
    // on a real change. With odd for COM2's parity, as in the full reply above, that box would be
    // missing from the order.
    quorvex::parseParameterReply(app_->form(),
                                 "+++@@@AAA=9600,none,19200,even,115200,even,230400,none,100,200");

    QCOMPARE(order, (QStringList{"COM1波特率组合框", "COM1校验位组合框", "COM2波特率组合框", "COM2校验位组合框",
                                 "COM3波特率组合框", "COM3校验位组合框", "COM4波特率组合框", "COM4校验位组合框",
                                 kTimeoutBox, kIntervalBox}));
}

void ParameterRecordTest::setLineCarriesTheTenControls_data()
{
    QTest::addColumn<QList<int>>("baud");
    QTest::addColumn<QList<int>>("parity");
    QTest::addColumn<QString>("timeout");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("every box set") << QList<int>{3, 4, 7, 8} << QList<int>{0, 1, 2, 0} << "100" << "200"
                                   << QByteArray("+++@@@AAA=9600,none,19200,odd,115200,even,230400,none,100,200\r\n");
    // The set line keeps its ten places whatever they hold, unlike the reply parse, which drops
    // empty parts.
    QTest::newRow("nothing selected and empty boxes: ten empty texts, nine commas")
        << QList<int>{-1, -1, -1, -1} << QList<int>{-1, -1, -1, -1} << "" << "" << QByteArray("+++@@@AAA=,,,,,,,,,\r\n");
    QTest::newRow("an unselected box leaves its place empty")
        << QList<int>{0, -1, 8, 3} << QList<int>{2, 1, -1, 0} << "5" << "6"
        << QByteArray("+++@@@AAA=1200,even,,odd,230400,,9600,none,5,6\r\n");
    QTest::newRow("empty timeout and a text that is no number pass unchanged")
        << QList<int>{3, 3, 3, 3} << QList<int>{0, 0, 0, 0} << "" << "abc"
        << QByteArray("+++@@@AAA=9600,none,9600,none,9600,none,9600,none,,abc\r\n");
    // The box's own CR LF stays and the builder appends another, so the line ends with two.
    QTest::newRow("box texts are neither tested nor trimmed")
        << QList<int>{3, 3, 3, 3} << QList<int>{0, 0, 0, 0} << " 12 ms" << "200\r\n"
        << QByteArray("+++@@@AAA=9600,none,9600,none,9600,none,9600,none, 12 ms,200\r\n\r\n");
    QTest::newRow("only a minus sign passes unchanged")
        << QList<int>{3, 3, 3, 3} << QList<int>{0, 0, 0, 0} << "-" << "10000"
        << QByteArray("+++@@@AAA=9600,none,9600,none,9600,none,9600,none,-,10000\r\n");
}

void ParameterRecordTest::setLineCarriesTheTenControls()
{
    QFETCH(QList<int>, baud);
    QFETCH(QList<int>, parity);
    QFETCH(QString, timeout);
    QFETCH(QString, interval);
    QFETCH(QByteArray, line);

    // Gives every control a value first, so that -1 and the empty texts have something to clear.
    preset();
    for (int n = 1; n <= 4; ++n) {
        window().baudBox(n)->selectItem(baud[n - 1]);
        window().parityBox(n)->selectItem(parity[n - 1]);
    }
    window().timeoutBox()->writeText(timeout);
    window().intervalBox()->writeText(interval);
    // The boxes are checked before the line is built, so a text altered by the box shows up here
    // and not as a wrong line. The rows must therefore use texts that the range rule leaves alone.
    QCOMPARE(window().timeoutBox()->text(), timeout);
    QCOMPARE(window().intervalBox()->text(), interval);

    QCOMPARE(quorvex::buildSetLine(app_->form()), line);
}

void ParameterRecordTest::replyTravelsToTheSetLine_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("230400 goes out for its port")
        << QByteArray("+++@@@AAA=9600,none,9600,none,9600,none,230400,even,10,20")
        << QByteArray("+++@@@AAA=9600,none,9600,none,9600,none,230400,even,10,20\r\n");
    QTest::newRow("NONE goes out as an empty field")
        << QByteArray("+++@@@AAA=9600,NONE,9600,none,9600,none,9600,none,10,20")
        << QByteArray("+++@@@AAA=9600,,9600,none,9600,none,9600,none,10,20\r\n");
    QTest::newRow("12000 goes out as 1200")
        << QByteArray("+++@@@AAA=12000,odd,9600,none,9600,none,9600,none,10,20")
        << QByteArray("+++@@@AAA=1200,odd,9600,none,9600,none,9600,none,10,20\r\n");
    // One line end comes from the reply by way of the interval box, the other from the builder.
    QTest::newRow("the reply's line end stays in the polling interval")
        << QByteArray("+++@@@AAA=9600,none,9600,none,9600,none,9600,none,10,20\r\n")
        << QByteArray("+++@@@AAA=9600,none,9600,none,9600,none,9600,none,10,20\r\n\r\n");
    QTest::newRow("a polling interval past the range goes out as 10000")
        << QByteArray("+++@@@AAA=9600,none,9600,none,9600,none,9600,none,10,20000")
        << QByteArray("+++@@@AAA=9600,none,9600,none,9600,none,9600,none,10,10000\r\n");
}

void ParameterRecordTest::replyTravelsToTheSetLine()
{
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, line);

    // No preset is needed: each reply has ten fields, so every control is written and nothing of
    // the starting state can reach the line.
    quorvex::parseParameterReply(app_->form(), reply);
    QCOMPARE(quorvex::buildSetLine(app_->form()), line);
}

void ParameterRecordTest::writtenBoxTextKeepsWithinTheRange_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("changes"); // the write's own, plus one for a correction

    struct Row {
        const char *name;
        // UTF-16 text, because some rows hold full-width digits and signs or an ideographic space.
        const char16_t *written;
        const char16_t *expected;
        // Writing 500 signals once. Writing 10001 signals twice, for the text itself and for the
        // 10000 that replaces it.
        int changes;
    };
    // A correction replaces the whole text: 20000 with CR LF becomes a bare 10000, while 200 with
    // CR LF is in range and keeps its line end. The limits themselves, 0 and 10000, count as in
    // range.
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
    // Both boxes follow the same rule, so each row runs once per box; the box name in the tag
    // keeps the two apart.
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
    // The correction takes place within this call: text and signal count are compared right after
    // it, with no event loop in between.
    edit->writeText(written);
    QCOMPARE(edit->text(), expected);
    QCOMPARE(changed.count(), changes);
}

void ParameterRecordTest::typedBoxTextKeepsWithinTheRange_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    // One entry for each key, even for a key that leaves the text as it was.
    QTest::addColumn<QStringList>("textAfterEachKey");

    struct Row {
        const char *name;
        const char *typed;
        QStringList after;
    };
    // The rule runs after each key, on the text so far. A lone minus sign is no number yet and
    // stays; the 5 makes it -5, which turns into 0. In 99999 only the fifth digit passes the
    // limit. -0 has the value 0 and so keeps its sign.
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

    // Unlike the write test, this one shows the window and gives the box the focus, as real typing
    // would have it.
    window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&window(), 5000));
    EditBox *edit = window().findChild<EditBox *>(box);
    QVERIFY(edit);
    edit->setFocus();
    QStringList seen;
    for (const QChar c : typed) {
        QTest::keyClick(edit, c.toLatin1());
        // Read after every key, so a text that leaves the range and is corrected only later would
        // show.
        seen << edit->text();
    }
    QCOMPARE(seen, textAfterEachKey);
}

QTEST_MAIN(ParameterRecordTest)
#include "tst_parameter_record.moc"
