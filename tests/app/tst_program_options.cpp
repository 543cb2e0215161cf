// The installed programs' own options, as a user at a console without a
// desktop meets them: --help and --version answer on standard output and exit
// 0 before anything needs a display, and the window passes every other option
// to Qt, which still honours its own.

#include <QProcess>
#include <QTest>

namespace {

constexpr int kAnswerTimeoutMs = 10'000;

// The test's environment without any way to reach a display.
QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

} // namespace

class TestProgramOptions : public QObject {
    Q_OBJECT

private slots:
    void answersWithoutADisplay_data();
    void answersWithoutADisplay();
    void windowLeavesOtherOptionsToQt();
};

void TestProgramOptions::answersWithoutADisplay_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("firstLine");

    const QString tool = QStringLiteral(QUORVEX_PATH);
    const QString simulator = QStringLiteral(QUORVEX_DEVSIM_PATH);
    const QByteArray version = QByteArrayLiteral(QUORVEX_VERSION);
    QTest::newRow("quorvex --help") << tool << QStringList {"--help"} << QByteArray("Usage: quorvex [Qt options]");
    QTest::newRow("quorvex --version") << tool << QStringList {"--version"} << "quorvex " + version;
    QTest::newRow("quorvex, --version after a Qt option")
        << tool << QStringList {"-style", "fusion", "--version"} << "quorvex " + version;
    QTest::newRow("quorvex-devsim --help")
        << simulator << QStringList {"--help"} << QByteArray("Usage: quorvex-devsim [options]");
    QTest::newRow("quorvex-devsim --version") << simulator << QStringList {"--version"} << "quorvex-devsim " + version;
    const QString cli = QStringLiteral(QUORVEX_CLI_PATH);
    QTest::newRow("quorvex-cli --help") << cli << QStringList {"--help"} << QByteArray("Usage: quorvex-cli ports [--json]");
    QTest::newRow("quorvex-cli --version") << cli << QStringList {"--version"} << "quorvex-cli " + version;
}

void TestProgramOptions::answersWithoutADisplay()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, firstLine);

    QProcess process;
    process.setProcessEnvironment(withoutDisplay());
    process.start(program, arguments);
    QVERIFY(process.waitForFinished(kAnswerTimeoutMs));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QByteArray output = process.readAllStandardOutput();
    QCOMPARE(output.left(output.indexOf('\n')), firstLine);
    QVERIFY(output.endsWith('\n'));
    QCOMPARE(process.readAllStandardError(), QByteArray());
}

// Without a display only Qt's -platform option lets the window open; an option
// unknown to the tool is left to Qt, which ignores it, and the window stays open.
void TestProgramOptions::windowLeavesOtherOptionsToQt()
{
    QProcess process;
    process.setProcessEnvironment(withoutDisplay());
    process.start(QStringLiteral(QUORVEX_PATH), {"-platform", "offscreen", "--no-such-option"});
    QVERIFY(process.waitForStarted(kAnswerTimeoutMs));
    QVERIFY2(!process.waitForFinished(2000), process.readAllStandardError().constData());
    process.kill();
    QVERIFY(process.waitForFinished(kAnswerTimeoutMs));
}

QTEST_GUILESS_MAIN(TestProgramOptions)
#include "tst_program_options.moc"
