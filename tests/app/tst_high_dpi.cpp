// High-density displays: the pixel layout scales as one piece (Qt's high-DPI
// scaling), so at 150 % and 200 % every control still lies inside its frame and
// the window, every text fits its control, and the frames' outlines are drawn
// whole. The scales are set with QT_SCALE_FACTOR, which Qt reads once at start:
// the test runs itself again with it for each scale.
#include "commands/window_layout.h"
#include "support/wire_device.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTest>

#include <cmath>

using namespace quorvex;
using namespace quorvex::qt;

namespace {
constexpr int kWaitDeadlineMs = 5000;
constexpr int kChildDeadlineMs = 120000;
constexpr int kDarkGrey = 96; // an outline pixel is at least this dark, however it was smoothed

// The rectangle `r` (logical pixels, window coordinates) in the grab's pixels,
// grown outwards to whole pixels.
QRect inGrab(const QRect &r, qreal ratio)
{
    const int left = int(std::floor(r.left() * ratio));
    const int top = int(std::floor(r.top() * ratio));
    const int right = int(std::ceil((r.right() + 1) * ratio)) - 1;
    const int bottom = int(std::ceil((r.bottom() + 1) * ratio)) - 1;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// The darkest grey in a band of grab pixels across the line at `along`, `across`.
int darkestAcross(const QImage &shot, bool vertical, int line, int along, int band)
{
    int darkest = 255;
    for (int d = -band; d <= band; ++d) {
        const QPoint p = vertical ? QPoint(line + d, along) : QPoint(along, line + d);
        if (shot.rect().contains(p))
            darkest = std::min(darkest, qGray(shot.pixel(p)));
    }
    return darkest;
}

// How far the ink of `text` reaches from its start: its advance, less the blank
// that its last character leaves on its right (a full-width "！" keeps most of
// its cell empty), or more when that character's pixels stick out past it.
int inkWidth(const QFontMetrics &fm, const QString &text)
{
    if (text.isEmpty())
        return 0;
    return fm.horizontalAdvance(text) - fm.rightBearing(text.back());
}

// Whether text drawn into `region` of the grab runs into its right edge,
// which is where a clipped left-aligned text shows: a pixel of the edge column
// that is not the background. The outer rows are left out, where a
// neighbour's outline may touch.
bool inkTouchesRightEdge(const QImage &shot, const QRect &region, QColor background)
{
    for (int y = region.top() + 1; y < region.bottom(); ++y) {
        const QColor c = shot.pixelColor(region.right(), y);
        if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green())
                + std::abs(c.blue() - background.blue())
            > 60)
            return true;
    }
    return false;
}

// Width the ink of a control's own text needs, and the width the control gives it.
struct TextRoom {
    int needed = 0;
    int given = 0;
    int neededHeight = 0;
    int givenHeight = 0;
};

std::optional<TextRoom> textRoom(QWidget *w)
{
    const QFontMetrics fm = w->fontMetrics();
    if (auto *label = qobject_cast<QLabel *>(w)) {
        const QRect room = label->contentsRect();
        return TextRoom{inkWidth(fm, label->text()), room.width(), fm.height(), room.height()};
    }
    if (auto *check = qobject_cast<QCheckBox *>(w)) {
        QStyleOptionButton opt;
        opt.initFrom(check);
        opt.text = check->text();
        const QRect room = check->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, check);
        return TextRoom{inkWidth(fm, check->text()), room.width(), fm.height(), room.height()};
    }
    if (auto *button = qobject_cast<QPushButton *>(w)) {
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.text = button->text();
        const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, button);
        return TextRoom{inkWidth(fm, button->text()), room.width(), fm.height(), room.height()};
    }
    if (auto *box = qobject_cast<QComboBox *>(w)) {
        QStyleOptionComboBox opt;
        opt.initFrom(box);
        opt.currentText = box->currentText();
        const QRect room
            = box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box);
        return TextRoom{inkWidth(fm, box->currentText()), room.width(), fm.height(), room.height()};
    }
    return std::nullopt; // an edit box scrolls its text sideways; a frame has none
}
} // namespace

class TestHighDpi : public QObject {
    Q_OBJECT
private slots:
    void everyControlFitsAtThisProcessScale();
    void everyControlFitsAtEveryScale_data();
    void everyControlFitsAtEveryScale();
};

void TestHighDpi::everyControlFitsAtThisProcessScale()
{
    const qreal scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
        ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
        : 1.0;
    Bench b;
    MainWindow &w = b.window();
    QVERIFY(QTest::qWaitForWindowExposed(&w, kWaitDeadlineMs));
    // Connected, every box shows a text; the widest baud rate stands in the baud boxes.
    b.click(w.connectButton());
    QCOMPARE(b.link().connected, 1);
    for (int n = 1; n <= 4; ++n)
        w.baudBox(n)->selectItem(8);

    QCOMPARE(w.devicePixelRatio(), scale);
    const QPixmap pixmap = w.grab();
    QCOMPARE(pixmap.devicePixelRatio(), scale);
    const QImage shot = pixmap.toImage();
    QCOMPARE(shot.size(), (QSizeF(w.size()) * scale).toSize());

    for (const ControlLayout &c : kWindowLayout) {
        const QString name = QString::fromUtf8(c.name);
        QWidget *control = w.findChild<QWidget *>(name);
        QVERIFY2(control, qPrintable(name));
        QWidget *frame = control->parentWidget();
        QCOMPARE(frame == &w, c.frame == nullptr);
        // Logical pixels: inside its frame, and its frame inside the window.
        QVERIFY2(frame->rect().contains(control->geometry()), qPrintable(name));
        const QRect inWindow(control->mapTo(&w, QPoint(0, 0)), control->size());
        QVERIFY2(w.rect().contains(inWindow), qPrintable(name));
        // Grab pixels: the whole control was drawn into the window's picture.
        QVERIFY2(shot.rect().contains(inGrab(inWindow, scale)), qPrintable(name));
        if (c.kind == ControlKind::Label) {
            // Drawn on the window's face: nothing of the text reaches the label's right edge.
            QVERIFY2(!inkTouchesRightEdge(shot, inGrab(inWindow, scale), w.palette().color(QPalette::Window)),
                     qPrintable(name + " is cut at its right edge"));
        }
        if (const std::optional<TextRoom> room = textRoom(control)) {
            QVERIFY2(room->needed <= room->given,
                     qPrintable(QStringLiteral("%1: text %2 px wide in %3 px").arg(name).arg(room->needed).arg(room->given)));
            QVERIFY2(room->neededHeight <= room->givenHeight,
                     qPrintable(QStringLiteral("%1: text %2 px high in %3 px")
                                    .arg(name).arg(room->neededHeight).arg(room->givenHeight)));
        }
        if (c.kind == ControlKind::GroupFrame) {
            // All four sides of the outline made it into the picture.
            const QRect g = inGrab(inWindow, scale);
            const int band = int(std::ceil(scale));
            const QPoint mid = g.center();
            QVERIFY2(darkestAcross(shot, true, g.left(), mid.y(), band) <= kDarkGrey, qPrintable(name + " left"));
            QVERIFY2(darkestAcross(shot, true, g.right(), mid.y(), band) <= kDarkGrey, qPrintable(name + " right"));
            QVERIFY2(darkestAcross(shot, false, g.top(), mid.x(), band) <= kDarkGrey, qPrintable(name + " top"));
            QVERIFY2(darkestAcross(shot, false, g.bottom(), mid.x(), band) <= kDarkGrey,
                     qPrintable(name + " bottom"));
        }
    }
}

void TestHighDpi::everyControlFitsAtEveryScale_data()
{
    QTest::addColumn<QString>("factor");
    QTest::newRow("150 %") << "1.5";
    QTest::newRow("200 %") << "2";
}

void TestHighDpi::everyControlFitsAtEveryScale()
{
    QFETCH(QString, factor);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), factor);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("everyControlFitsAtThisProcessScale")});
    QVERIFY2(child.waitForFinished(kChildDeadlineMs), "the run at this scale did not end in time");
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    QVERIFY2(output.contains("PASS   : TestHighDpi::everyControlFitsAtThisProcessScale()"), output.constData());
}

QTEST_MAIN(TestHighDpi)
#include "tst_high_dpi.moc"
