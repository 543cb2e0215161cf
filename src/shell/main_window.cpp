/*
 * Builds the window from a layout table, then finds the controls it needs again by object name.
 * Tab order is worked out from the finished geometry, so the controls must be built first. The
 * first show corrects the size for the frame, centres the window and gives the port box the focus.
 * The first close announces the end of the window before it breaks off pump waits and closes open
 * messages.
 */
#include "shell/main_window.h"

#include "link/timed_waits.h"
#include "shell/message_box.h"
#include "shell/window_layout.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHash>
#include <QLabel>
#include <QScreen>

#include <algorithm>

namespace quorvex {

namespace {

QFont windowFont(int pixels)
{
    // The face is absent outside Windows; a CJK face of the same metrics stands in.
    static const bool substituted = [] {
        QFont::insertSubstitutions(QString::fromUtf8(kWindowFontFace),
                                   {QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei"),
                                    QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC")});
        return true;
    }();
    (void)substituted;
    QFont font(QString::fromUtf8(kWindowFontFace));
    // Pixels, as in the layout's coordinates, so the text does not scale with the screen's DPI
    // separately from its control.
    font.setPixelSize(pixels);
    font.setWeight(QFont::Normal);
    return font;
}

void fillList(DropDownList *box, const QList<ListItem> &items)
{
    for (const ListItem &item : items)
        box->addItem(QString::fromUtf8(item.text), item.value);
}

const char *kThinBorderStyle = "QLineEdit { border: 1px solid #7a7a7a; background: white; }"
                               "QLineEdit:disabled { background: palette(window); }";

} // namespace

MainWindow::MainWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                           | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    resumePumpWaits();
    setObjectName(QStringLiteral("主窗口"));
    setWindowTitle(QString::fromUtf8(kWindowCaption));
    setAttribute(Qt::WA_QuitOnClose, true);
    buildControls();
    orderTabStops();
    // The outer size holds frame and title bar; the frame is known once shown.
    setFixedSize(kWindowOuterWidth, kWindowOuterHeight);
}

MainWindow::~MainWindow() = default;

void MainWindow::buildControls()
{
    // Frames built so far, by name. A frame must stand before its controls in the layout: value()
    // gives null for a frame not yet met, and the control would then have no parent. Coordinates
    // of a framed control count from the frame's corner.
    QHash<QString, QWidget *> frames;
    for (const ControlLayout &c : kWindowLayout) {
        const QString name = QString::fromUtf8(c.name);
        const QString text = QString::fromUtf8(c.text);
        QWidget *parent = c.frame ? frames.value(QString::fromUtf8(c.frame)) : this;
        QWidget *w = nullptr;
        switch (c.kind) {
        case ControlKind::Label: {
            auto *label = new QLabel(text, parent);
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            if (c.traits & kRedText)
                label->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
            w = label;
            break;
        }
        case ControlKind::GroupFrame:
            w = new GroupFrame(parent);
            frames.insert(name, w);
            break;
        case ControlKind::DropDown: {
            auto *box = new DropDownList(parent);
            // Rows that fit the open height, the first counted apart: with an open height of 120
            // and a box height of 20, (120 - 20) / 20 + 1 = 6. The layout height must not be 0, as
            // it is the divisor.
            box->setMaxVisibleItems(std::max(1, (kOpenListHeightPixels - c.height) / c.height + 1));
            if (c.traits & kWithBaudItems)
                fillList(box, kBaudItems);
            if (c.traits & kWithParityItems)
                fillList(box, kParityItems);
            if (c.traits & kWithPortItems) {
                fillList(box, kLaidOutPortItems);
                // Selected after filling, since selectItem limits the index to the items present.
                // The other lists start with nothing selected, because addItem keeps it that way.
                box->selectItem(kLaidOutPortSelection);
            }
            w = box;
            break;
        }
        case ControlKind::EditBox: {
            auto *edit = new EditBox(parent);
            edit->setDigitFilter(c.traits & kDigitFilter);
            edit->setAlignment((c.traits & kCentred) ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
            if (c.traits & kThinBorder)
                edit->setStyleSheet(QString::fromLatin1(kThinBorderStyle));
            w = edit;
            break;
        }
        case ControlKind::PushButton: {
            auto *button = new QPushButton(text, parent);
            button->setAutoDefault(false);
            button->setDefault(false);
            w = button;
            break;
        }
        case ControlKind::CheckBox: {
            auto *check = new QCheckBox(text, parent);
            check->setChecked(c.traits & kTicked);
            w = check;
            break;
        }
        }
        w->setObjectName(name);
        w->setGeometry(c.x, c.y, c.width, c.height);
        w->setFont(windowFont(c.fontPixels));
        if (c.traits & kDisabled)
            w->setEnabled(false);
    }
    // The names must match the layout's exactly: a name not found there leaves a null pointer, and
    // later code uses these pointers unchecked. The search also reaches controls inside frames.
    sendBox_ = editBox("发送数据文本框");
    receiveBox_ = editBox("接收数据文本框");
    versionBox_ = editBox("版本号编辑框");
    timeoutBox_ = editBox("超时时间编辑框");
    intervalBox_ = editBox("轮询间隔编辑框");
    portBox_ = dropDown("串口号组合框");
    for (int n = 1; n <= 4; ++n) {
        // Box COMn is kept at index n - 1. The temporary UTF-8 bytes live until the whole call has
        // ended, so the pointer into them is good for the lookup.
        baudBoxes_[n - 1] = dropDown(QStringLiteral("COM%1波特率组合框").arg(n).toUtf8().constData());
        parityBoxes_[n - 1] = dropDown(QStringLiteral("COM%1校验位组合框").arg(n).toUtf8().constData());
    }
    connectButton_ = button("连接按钮");
    readButton_ = button("读取按钮");
    setButton_ = button("设置按钮");
    sendButton_ = button("发送按钮");
}

// Tab runs through the focusable controls frame by frame, in the order the
// window stacks them, and within a frame row by row from the top, left to right
// within a row. Controls share a row when they overlap vertically by at least
// half the shorter one's height, so a port box set 2 pixels lower than its
// connect button still comes before it.
void MainWindow::orderTabStops()
{
    QList<QWidget *> stops;
    auto addRows = [&stops](QList<QWidget *> rest) {
        std::stable_sort(rest.begin(), rest.end(), [](QWidget *a, QWidget *b) {
            return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
        });
        while (!rest.isEmpty()) {
            // After the sort the first remaining control is the topmost, and the row is measured
            // against it alone. It always matches itself, so each pass removes at least one
            // control and the loop ends.
            const QWidget *leader = rest.first();
            QList<QWidget *> row;
            for (auto it = rest.begin(); it != rest.end();) {
                QWidget *w = *it;
                // bottom() is the last pixel inside, hence the + 1. Two controls 20 high at y 10
                // and y 12 have bottoms 29 and 31: 29 - 12 + 1 = 18, and 2 * 18 >= 20 puts them in
                // one row.
                const int overlap = std::min(leader->geometry().bottom(), w->geometry().bottom())
                    - std::max(leader->y(), w->y()) + 1;
                if (2 * overlap >= std::min(leader->height(), w->height())) {
                    row.append(w);
                    it = rest.erase(it);
                } else {
                    ++it;
                }
            }
            // The row was gathered from top to bottom; a control 2 pixels lower but further left
            // must still come first.
            std::stable_sort(row.begin(), row.end(), [](QWidget *a, QWidget *b) { return a->x() < b->x(); });
            stops += row;
        }
    };
    QList<QWidget *> topLevel;
    for (QObject *child : children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (!w)
            continue;
        if (qobject_cast<GroupFrame *>(w)) {
            // Controls outside any frame collected so far go in ahead of this frame's, and the
            // list starts again. Rows are therefore never formed across a frame's border, where
            // y() counts from different origins.
            addRows(topLevel);
            topLevel.clear();
            QList<QWidget *> inFrame;
            for (QObject *inner : w->children()) {
                auto *iw = qobject_cast<QWidget *>(inner);
                if (iw && iw->focusPolicy() & Qt::TabFocus)
                    inFrame.append(iw);
            }
            addRows(inFrame);
        } else if (w->focusPolicy() & Qt::TabFocus) {
            topLevel.append(w);
        }
    }
    // Controls that come after the last frame.
    addRows(topLevel);
    for (qsizetype i = 1; i < stops.size(); ++i)
        setTabOrder(stops[i - 1], stops[i]);
}

EditBox *MainWindow::editBox(const char *name) const { return findChild<EditBox *>(QString::fromUtf8(name)); }
DropDownList *MainWindow::dropDown(const char *name) const
{
    return findChild<DropDownList *>(QString::fromUtf8(name));
}
QPushButton *MainWindow::button(const char *name) const { return findChild<QPushButton *>(QString::fromUtf8(name)); }

void MainWindow::noteFocusBeforeLock()
{
    auto *focused = qobject_cast<QPushButton *>(focusWidget());
    // Only the first lock of a command counts: nested locks find the focus already moved.
    if (focused && (focused == connectButton_ || focused == readButton_ || focused == setButton_
                    || focused == sendButton_))
        focusedBeforeLock_ = focused;
}

void MainWindow::noteFocusAfterLock()
{
    if (focusedBeforeLock_ && !focusedAfterLock_)
        focusedAfterLock_ = focusWidget();
}

// Call once the buttons are enabled again, as setFocus does nothing on a disabled widget. Both
// notes are cleared even if the focus stays where it is, so the next lock starts afresh.
void MainWindow::returnFocusAfterUnlock()
{
    if (focusedBeforeLock_ && focusWidget() == focusedAfterLock_.data())
        focusedBeforeLock_->setFocus(Qt::OtherFocusReason);
    focusedBeforeLock_.clear();
    focusedAfterLock_.clear();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Later shows, such as after hiding, keep the position and focus the operator left.
    if (!placed_) {
        placed_ = true;
        placeOnScreen();
        portBox_->setFocus();
    }
}

void MainWindow::placeOnScreen()
{
    // The constructor gave the inner area the full outer size, so the frame came on top of it.
    // With a frame adding 2 by 30 pixels, an outer 800 by 600 leaves 798 by 570 inside. Without a
    // reported frame the size stays.
    const QSize frameExtra = frameGeometry().size() - geometry().size();
    if (frameExtra.width() > 0 || frameExtra.height() > 0)
        setFixedSize(kWindowOuterWidth - frameExtra.width(), kWindowOuterHeight - frameExtra.height());
    if (QScreen *s = screen()) {
        // The whole screen, including any task bar. Its x and y matter on a second screen: one
        // starting at x 1920 and 1920 wide puts an 800-wide window at 1920 + 560 = 2480.
        const QRect area = s->geometry();
        move(area.x() + (area.width() - kWindowOuterWidth) / 2, area.y() + (area.height() - kWindowOuterHeight) / 2);
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (exists_) {
        // Cleared before the signal, so a close that arrives while a handler runs does not go
        // through the shutdown again.
        exists_ = false;
        emit willBeDestroyed();
        interruptPumpWaits();
        closeOpenMessages();
    }
    event->accept();
}

} // namespace quorvex
