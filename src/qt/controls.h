#pragma once
// The control kinds of the main window with the operations the procedures use.
// Changes made through these operations raise no item-selected event; a write of
// an edit box's text raises its change event exactly once.

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>

#include <string>
#include <string_view>

namespace quorvex::qt {

// The system's texts are GBK bytes; a control shows them as text. These two
// are where the window converts, and the only place.
QString fromGbk(std::string_view gbk); // a sequence GBK cannot decode shows as U+FFFD
std::string toGbk(const QString &text); // a character GBK cannot encode becomes '?'

// A one-line edit box with no length limit of its own (QLineEdit's default
// would cut a paste or a system write at 32,767 characters). Every change of
// its text, by the operator or by a system write, raises `changed` once: also a
// write of the text it already holds, which QLineEdit itself would not announce.
//
// The system's texts are bytes. A system write (writeBytes) shows them decoded
// from GBK, any byte GBK cannot decode as U+FFFD, and keeps the bytes: until the
// operator changes the text, bytes() gives them back exactly as written. Text
// the operator types or pastes is read as GBK.
//
// A rewrite made while the box announces the operator's own change (the range
// rule holding a typed number at its end) leaves the caret where the typing
// left it, or at the end of a shorter text.
class EditBox : public QLineEdit {
    Q_OBJECT
public:
    explicit EditBox(QWidget *parent = nullptr);

    void writeBytes(const std::string &bytes);
    std::string bytes() const;
    // A system write of a text (no bytes kept beyond its GBK form).
    void writeText(const QString &text);
    // Drops typed characters from space upwards other than '-' and '0'-'9';
    // control keys pass, and pasted or written text is not filtered.
    void setDigitFilter(bool on) { digitFilter_ = on; }
    bool hasDigitFilter() const { return digitFilter_; }

signals:
    void changed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    void write(const QString &shown, const std::string *bytes);

    bool digitFilter_ = false;
    // The bytes of the last system write, and the text the box held right after
    // it: while the text is still that one, the bytes stand for it.
    bool keepsBytes_ = false;
    std::string writtenBytes_;
    QString writtenText_;
    int systemWrites_ = 0; // nesting depth of writeText, whose own change event is raised by hand
    bool operatorChange_ = false; // inside `changed` for the operator's own edit
};

// A drop-down list the operator can only choose from; each item carries a
// 32-bit item value. The list-will-pop-up event runs before the list opens; the
// item-selected event is posted, so its handler runs after the notification.
class DropDownList : public QComboBox {
    Q_OBJECT
public:
    explicit DropDownList(QWidget *parent = nullptr);

    void clearItems();
    void addItem(const QString &text, int value); // selects nothing
    // Past the last item selects the last one; -1 and below select nothing.
    void selectItem(int index);
    int selectedIndex() const { return currentIndex(); }
    int itemValue(int index) const; // -1 outside the list
    QString selectedItemText() const;

    // The open list's height with the field, in pixels: the list opens right
    // below the field, scrolls, and the two together are this high.
    void setOpenListHeight(int pixelsWithField);

    void showPopup() override;

signals:
    void willPopUp();
    void itemSelected();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int openListHeight_ = 0; // 0: as the style sizes it
};

// A push button that is never a default button; Return and Enter press it
// while it has the keyboard focus, as Space does.
class PushButton : public QPushButton {
    Q_OBJECT
public:
    PushButton(const QString &text, QWidget *parent);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// A rectangle outlined by a solid black line one pixel wide.
class GroupFrame : public QFrame {
    Q_OBJECT
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace quorvex::qt
