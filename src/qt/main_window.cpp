#include "qt/main_window.h"

#include "commands/window_layout.h"
#include "link/timed_waits.h"
#include "qt/desktop_integration.h"
#include "qt/message_box.h"
#include "qt/window_frame.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHash>
#include <QLabel>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace quorvex::qt {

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
    font.setPixelSize(pixels);
    font.setWeight(QFont::Normal);
    return font;
}

void fillList(DropDownList *box, std::span<const ListItem> items)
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
    // Qt's own texts (the message box's button, an edit box's context menu) in the window's language.
    installQtTranslations();
    setObjectName(QStringLiteral("主窗口"));
    setWindowTitle(QString::fromUtf8(kWindowCaption));
    setWindowIcon(applicationIcon());
    setAttribute(Qt::WA_QuitOnClose, true);
    buildControls();
    orderTabStops();
    // The outer size holds frame and title bar; the frame is known once shown.
    setFixedSize(kWindowOuterWidth, kWindowOuterHeight);
}

MainWindow::~MainWindow() = default;

void MainWindow::buildControls()
{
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
            box->setOpenListHeight(kOpenListHeightPixels);
            if (c.traits & kWithBaudItems)
                fillList(box, kBaudItems);
            if (c.traits & kWithParityItems)
                fillList(box, kParityItems);
            if (c.traits & kWithPortItems) {
                fillList(box, kLaidOutPortItems);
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
            w = new PushButton(text, parent);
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
    sendBox_ = editBox("发送数据文本框");
    receiveBox_ = editBox("接收数据文本框");
    versionBox_ = editBox("版本号编辑框");
    timeoutBox_ = editBox("超时时间编辑框");
    intervalBox_ = editBox("轮询间隔编辑框");
    portBox_ = dropDown("串口号组合框");
    for (int n = 1; n <= 4; ++n) {
        baudBoxes_[n - 1] = dropDown(QStringLiteral("COM%1波特率组合框").arg(n).toUtf8().constData());
        parityBoxes_[n - 1] = dropDown(QStringLiteral("COM%1校验位组合框").arg(n).toUtf8().constData());
    }
    connectButton_ = button("连接按钮");
    readButton_ = button("读取按钮");
    setButton_ = button("设置按钮");
    sendButton_ = button("发送按钮");
    nameBoxesByTheirLabels();
    // Return in the send box sends, as a click on the send button would.
    connect(sendBox_, &QLineEdit::returnPressed, sendButton_, &QPushButton::click);
}

// A box and its label share the start of their names ("COM1波特率" in
// "COM1波特率标签" and "COM1波特率组合框"). The label becomes the box's buddy, and
// the box is announced by the label's text without its closing colon.
void MainWindow::nameBoxesByTheirLabels()
{
    static const QString labelSuffix = QStringLiteral("标签");
    const auto labels = findChildren<QLabel *>();
    for (QWidget *box : findChildren<QWidget *>()) {
        if (!qobject_cast<QComboBox *>(box) && !qobject_cast<QLineEdit *>(box))
            continue;
        for (QLabel *label : labels) {
            const QString name = label->objectName();
            if (!name.endsWith(labelSuffix) || !box->objectName().startsWith(name.chopped(labelSuffix.size())))
                continue;
            label->setBuddy(box);
            QString spoken = label->text();
            while (spoken.endsWith(QChar(u'：')) || spoken.endsWith(QLatin1Char(':')))
                spoken.chop(1);
            box->setAccessibleName(spoken);
        }
    }
}

// Tab follows the table of tab stops (commands/window_layout.cpp); a disabled control
// in it is passed over while it stays disabled.
void MainWindow::orderTabStops()
{
    QWidget *previous = nullptr;
    for (const char *name : kTabStops) {
        QWidget *w = findChild<QWidget *>(QString::fromUtf8(name));
        Q_ASSERT_X(w, "orderTabStops", name);
        if (!w)
            continue;
        if (previous)
            setTabOrder(previous, w);
        previous = w;
    }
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
    if (!placed_) {
        placed_ = true;
        // The show event comes before the window is mapped: a frame known now
        // gives the window its outer size and place before the operator sees it.
        std::optional<QMargins> frame;
        if (framesAreReported())
            frame = requestFrameExtents(this, kFrameAnswerDeadlineMs);
        else if (windowHandle())
            frame = windowHandle()->frameMargins(); // as the platform plugin knows it
        placeOnScreen(frame.value_or(QMargins()));
        if (!frame)
            awaitFrame();
        portBox_->setFocus();
    }
}

// The outer rectangle centred on the screen; the client area is what the frame
// leaves of it. The client's own place is given, so no guess about how the
// window manager counts a position can move it.
void MainWindow::placeOnScreen(const QMargins &frame)
{
    const QSize client(kWindowOuterWidth - frame.left() - frame.right(),
                       kWindowOuterHeight - frame.top() - frame.bottom());
    setFixedSize(client);
    QPoint outerTopLeft(0, 0);
    if (QScreen *s = screen()) {
        const QRect area = s->geometry();
        outerTopLeft = area.topLeft()
            + QPoint((area.width() - kWindowOuterWidth) / 2, (area.height() - kWindowOuterHeight) / 2);
    }
    setGeometry(QRect(outerTopLeft + QPoint(frame.left(), frame.top()), client));
}

// A window manager that does not say beforehand which frame it gives: the
// window takes its size and place once the frame is there.
void MainWindow::awaitFrame()
{
    whenFramed(this, [this](const QMargins &frame) {
        if (!frame.isNull())
            placeOnScreen(frame);
    });
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (exists_) {
        exists_ = false;
        emit willBeDestroyed();
        interruptPumpWaits();
        closeOpenMessages();
    }
    event->accept();
}

} // namespace quorvex::qt
