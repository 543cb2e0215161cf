// The product's messages, captions and command lines, each against the bytes
// written out on the test's side: a product constant compared with itself could
// not show a wrong byte.
#include <QtTest>

#include <string>

#include "commands/control_state.h"
#include "protocol/command_lines.h"
#include "protocol/messages.h"
#include "support/bytes.h"
#include "support/device_lines.h"
#include "support/system_texts.h"
#include "text/gbk_text.h"
#include "text/text_helpers.h"

namespace {

// "<错误>": what textBetween gives when a marker is missing.
const QByteArray kErrorText("\x3C\xB4\xED\xCE\xF3\x3E", 6);

// What the window shows of GBK bytes.
QString shown(const QByteArray &gbkBytes) { return QString::fromStdString(quorvex::utf8FromGbk(stdbytes(gbkBytes))); }

} // namespace

// One data-driven test: QtTest pairs the slot with its _data twin by name and runs it once for
// each row, so one wrong text fails its own row and the others are still checked.
class SystemTextsTest : public QObject
{
    Q_OBJECT

private slots:
    void systemTextsAreTheReferenceBytes_data();
    void systemTextsAreTheReferenceBytes();
};

// Reference: support/system_texts.h and support/device_lines.h.
void SystemTextsTest::systemTextsAreTheReferenceBytes_data()
{
    // Names and types here must match the QFETCH lines of the test; a mismatch shows only when the
    // test runs, not when it is compiled.
    QTest::addColumn<QByteArray>("product");
    QTest::addColumn<QByteArray>("reference");
    QTest::addColumn<QString>("shownText");

    namespace message = quorvex::message;
    namespace caption = quorvex::caption;
    namespace ref = system_texts;
    // The values are streamed in the order of the columns above, and the product's std::string
    // becomes a QByteArray so that both sides compare as the same type.
    const auto row = [](const char *name, const std::string &product, const QByteArray &reference, const QString &text) {
        QTest::newRow(name) << qbytes(product) << reference << text;
    };
    // Unqualified kErrorText is this test's own array: one byte for each bracket and two for each
    // of the two characters, 1 + 2 + 2 + 1 = 6.
    row("error text", quorvex::kErrorText, kErrorText, QStringLiteral("<错误>"));
    row("port reopen failed", message::portReopenFailed, ref::portReopenFailed, ref::shown::portReopenFailed);
    row("open failed, 31 spaces", message::openFailed, ref::openFailed, ref::shown::openFailed);
    row("open failed without rights", message::openFailedWithoutRights, ref::openFailedWithoutRights,
        ref::shown::openFailedWithoutRights);
    row("connect failed, 32 spaces", message::connectFailed, ref::connectFailed, ref::shown::connectFailed);
    row("read failed", message::readFailed, ref::readFailed, ref::shown::readFailed);

    // Connect has a third caption, shown while the link is up; the other buttons go from busy back
    // to idle.
    row("connect idle", caption::connectIdle, ref::connectIdle, ref::shown::connectIdle);
    row("connect busy", caption::connectBusy, ref::connectBusy, ref::shown::connectBusy);
    row("connect linked", caption::connectLinked, ref::connectLinked, ref::shown::connectLinked);
    row("read idle", caption::readIdle, ref::readIdle, ref::shown::readIdle);
    row("read busy", caption::readBusy, ref::readBusy, ref::shown::readBusy);
    row("set idle", caption::setIdle, ref::setIdle, ref::shown::setIdle);
    row("set busy", caption::setBusy, ref::setBusy, ref::shown::setBusy);
    row("send idle", caption::sendIdle, ref::sendIdle, ref::shown::sendIdle);
    row("send busy", caption::sendBusy, ref::sendBusy, ref::shown::sendBusy);

    // The leading :: picks the reference constant over the product's one of the same name. Latin-1
    // maps each byte to one character, which agrees with the GBK decoding only while these lines
    // stay plain ASCII.
    row("command prefix", quorvex::kCommandPrefix, ::kCommandPrefix, QString::fromLatin1(::kCommandPrefix));
    row("line end", quorvex::kLineEnd, ::kLineEnd, QString::fromLatin1(::kLineEnd));
    row("enter-settings line", quorvex::kEnterSettingsLine, ::kEnterSettingsLine, QString::fromLatin1(::kEnterSettingsLine));
    row("version line", quorvex::kVersionLine, ::kVersionLine, QString::fromLatin1(::kVersionLine));
    row("query line", quorvex::kQueryLine, ::kQueryLine, QString::fromLatin1(::kQueryLine));
    row("working line", quorvex::kWorkingLine, ::kWorkingLine, QString::fromLatin1(::kWorkingLine));
}

void SystemTextsTest::systemTextsAreTheReferenceBytes()
{
    QFETCH(QByteArray, product);
    QFETCH(QByteArray, reference);
    QFETCH(QString, shownText);

    // A failed QCOMPARE returns at once, so the decoding below runs only on bytes that already
    // equal the reference.
    QCOMPARE(product, reference);
    // Catches a wrong byte shared by product and reference, where the shown text is written out
    // separately. The command lines derive theirs from the reference, so for them this checks only
    // the decoding.
    QCOMPARE(shown(product), shownText);
}

// No application object is created, so a test added here cannot rely on an event loop.
QTEST_APPLESS_MAIN(SystemTextsTest)
#include "tst_system_texts.moc"
