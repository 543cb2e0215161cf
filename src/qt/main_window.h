#pragma once
// The system's only window. Its controls, their places, texts and lists stand in
// one table, shared with the Win32 window (commands/window_layout.cpp); every
// control carries its system name as its object name and is looked up by it.
// The serial port component "端口", which has no visible part, belongs to the
// application's device link, not to the window: the window owns its controls only.
//
// Closing the window ends it for the procedures at once: exists() turns false,
// the will-be-destroyed notification runs, every pumpWait in progress returns and
// an open message box closes, so a procedure caught in a wait unwinds without
// touching a control. The object itself is deleted by its owner afterwards.

#include "qt/controls.h"

#include <QMargins>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace quorvex::qt {

// How long the window waits, before it is first shown, for the window manager
// to say which frame it will get; and, when none said, how long it watches for
// the frame afterwards, and how often.
constexpr int kFrameAnswerDeadlineMs = 1000;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;

    bool exists() const { return exists_; }

    EditBox *editBox(const char *name) const;
    DropDownList *dropDown(const char *name) const;
    QPushButton *button(const char *name) const;

    // The named controls the procedures use most.
    EditBox *sendBox() const { return sendBox_; }
    EditBox *receiveBox() const { return receiveBox_; }
    EditBox *versionBox() const { return versionBox_; }
    EditBox *timeoutBox() const { return timeoutBox_; }
    EditBox *intervalBox() const { return intervalBox_; }
    DropDownList *portBox() const { return portBox_; }
    DropDownList *baudBox(int comPort) const { return baudBoxes_[comPort - 1]; }
    DropDownList *parityBox(int comPort) const { return parityBoxes_[comPort - 1]; }
    QPushButton *connectButton() const { return connectButton_; }
    QPushButton *readButton() const { return readButton_; }
    QPushButton *setButton() const { return setButton_; }
    QPushButton *sendButton() const { return sendButton_; }

    // A disabled button loses the keyboard focus to the next control. An action
    // button pressed from the keyboard gets it back when the buttons are enabled
    // again, unless the operator has moved the focus elsewhere meanwhile.
    void noteFocusBeforeLock();
    void noteFocusAfterLock();
    void returnFocusAfterUnlock();

signals:
    // The window will be destroyed: the operator has closed it.
    void willBeDestroyed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();
    void nameBoxesByTheirLabels();
    void orderTabStops();
    void placeOnScreen(const QMargins &frame);
    void awaitFrame();

    bool exists_ = true;
    QPointer<QPushButton> focusedBeforeLock_;
    QPointer<QWidget> focusedAfterLock_;
    bool placed_ = false;
    EditBox *sendBox_ = nullptr, *receiveBox_ = nullptr, *versionBox_ = nullptr;
    EditBox *timeoutBox_ = nullptr, *intervalBox_ = nullptr;
    DropDownList *portBox_ = nullptr;
    DropDownList *baudBoxes_[4] = {};
    DropDownList *parityBoxes_[4] = {};
    QPushButton *connectButton_ = nullptr, *readButton_ = nullptr, *setButton_ = nullptr, *sendButton_ = nullptr;
};

} // namespace quorvex::qt
