/*
 * Queries X windows, sends keys and clicks and reads the accessibility tree by running external
 * tools through runTool, which turns a local event loop until the tool ends. The callers pick
 * values out of the tool's text with regular expressions or substring tests. Events of the calling
 * process are delivered during each call, so its own slots and handlers may run before the call
 * returns.
 */
#include "support/desktop_tools.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

namespace desktop {

ToolRun runTool(const QString &program, const QStringList &arguments, int deadlineMs)
{
    ToolRun run;
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(deadlineMs);
    process.start(program, arguments);
    // A failed start may signal its error inside start(), and quit() does nothing to a loop that
    // is not yet running. Entering the loop then would wait out the whole deadline.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        run.errors = "no answer within the deadline";
        return run;
    }
    // A process that never started still has the exit status NormalExit, so the error is tested as
    // well.
    run.finished = process.exitStatus() == QProcess::NormalExit && process.error() != QProcess::FailedToStart;
    run.exitCode = process.exitCode();
    run.output = process.readAllStandardOutput();
    run.errors += process.readAllStandardError();
    return run;
}

namespace {
QString hexId(WId window) { return QStringLiteral("0x%1").arg(quint64(window), 0, 16); }

// Reads the first number after "label:", so "Width: 640" gives 640; -1 when the label has no
// number after it.
int field(const QByteArray &text, const char *label)
{
    const QRegularExpression re(QStringLiteral("%1:\\s*(-?\\d+)").arg(QRegularExpression::escape(QLatin1String(label))));
    const QRegularExpressionMatch m = re.match(QString::fromUtf8(text));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}
} // namespace

std::optional<QMargins> frameExtents(WId window)
{
    const ToolRun run = runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), hexId(window), QStringLiteral("_NET_FRAME_EXTENTS")});
    // For "= 1, 2, 30, 4" the captures are left 1, right 2, top 30, bottom 4, and QMargins takes
    // them as 1, 30, 2, 4.
    const QRegularExpression re(QStringLiteral("=\\s*(\\d+),\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)"));
    const QRegularExpressionMatch m = re.match(QString::fromUtf8(run.output));
    if (!run.finished || run.exitCode != 0 || !m.hasMatch())
        return std::nullopt;
    // The property lists left, right, top, bottom.
    return QMargins(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(2).toInt(), m.captured(4).toInt());
}

std::optional<QRect> viewableGeometry(WId window)
{
    const ToolRun run = runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), hexId(window)});
    // An unmapped window has a position and size too, so the map state decides whether they count.
    if (!run.finished || run.exitCode != 0 || !run.output.contains("IsViewable"))
        return std::nullopt;
    return QRect(field(run.output, "Absolute upper-left X"), field(run.output, "Absolute upper-left Y"),
                 field(run.output, "Width"), field(run.output, "Height"));
}

QSize screenSize()
{
    // Without usable output both fields are -1, which makes an invalid QSize.
    const ToolRun run = runTool(QStringLiteral("xwininfo"), {QStringLiteral("-root")});
    return QSize(field(run.output, "Width"), field(run.output, "Height"));
}

bool hasIcon(WId window)
{
    const ToolRun run = runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), hexId(window), QStringLiteral("_NET_WM_ICON")});
    return run.finished && run.output.startsWith("_NET_WM_ICON(CARDINAL) =") && run.output.contains("Icon (");
}

bool pressKey(const QString &key)
{
    const ToolRun run = runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
    return run.finished && run.exitCode == 0;
}

bool clickAt(QPoint global, int button)
{
    // One xdotool call does both steps in order, so the pointer has arrived before the button is
    // pressed.
    const ToolRun run = runTool(QStringLiteral("xdotool"),
                                {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                                 QStringLiteral("click"), QString::number(button)});
    return run.finished && run.exitCode == 0;
}

QStringList accessibleTree()
{
    const ToolRun run = runTool(QStringLiteral("/usr/bin/python3"),
                                {QStringLiteral(QUORVEX_ATSPI_TREE), QString::number(QCoreApplication::applicationPid())},
                                60000);
    // A failure comes back as a single line carrying the tool's error text, so the list is not
    // empty and a comparison shows the reason.
    if (!run.finished || run.exitCode != 0)
        return {QStringLiteral("(no tree: %1)").arg(QString::fromUtf8(run.errors))};
    return QString::fromUtf8(run.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace desktop
