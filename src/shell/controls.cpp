/*
 * Adapts Qt's line edit, combo box and a plain frame to the window's needs. An edit box can keep
 * the exact bytes behind a program write and hand them back until its text differs; program writes
 * and user edits both end in changed(). A drop-down keeps "nothing selected" as a real state, and
 * only a user's choice raises itemSelected().
 */
#include "shell/controls.h"

#include "text/gbk_text.h"

#include <QAbstractItemView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>

namespace quorvex {

namespace {
bool isFilteredOut(QChar c)
{
    // Codes below 0x20 pass, so Backspace (0x08) and Enter still reach the line edit.
    return c.unicode() >= 0x20 && c != QLatin1Char('-') && !(c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}
} // namespace

EditBox::EditBox(QWidget *parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (systemWrites_ == 0)
            emit changed();
    });
}

void EditBox::writeBytes(const QByteArray &bytes) { write(fromGbk(bytes), &bytes); }

void EditBox::writeText(const QString &text) { write(text, nullptr); }

void EditBox::write(const QString &shown, const QByteArray *bytes)
{
    // setText raises textChanged at once; the counter mutes it, so a write raises changed() once,
    // even when the text stays the same.
    ++systemWrites_;
    setText(shown);
    keepsBytes_ = bytes != nullptr;
    writtenBytes_ = bytes ? *bytes : QByteArray();
    // Read back from the widget, which may shorten what it was given, so that bytes() compares
    // like with like.
    writtenText_ = text();
    --systemWrites_;
    // Raised after the bytes are kept: the change handler reads them.
    emit changed();
}

QByteArray EditBox::bytes() const
{
    const QString now = text();
    // Compared by content: an edit that is typed and then undone yields the kept bytes again.
    if (keepsBytes_ && now == writtenText_)
        return writtenBytes_;
    return toGbk(now);
}

void EditBox::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    const bool shortcut = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (digitFilter_ && !shortcut && typed.size() == 1 && isFilteredOut(typed.front())) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void EditBox::inputMethodEvent(QInputMethodEvent *event)
{
    // Characters composed by an input method are typed characters too.
    if (digitFilter_ && !event->commitString().isEmpty()) {
        QString kept = event->commitString();
        kept.removeIf(isFilteredOut);
        // The event is rebuilt only if something was dropped: a commit of "12a" goes on as "12",
        // with the same replacement range.
        if (kept != event->commitString()) {
            QInputMethodEvent filtered(event->preeditString(), event->attributes());
            filtered.setCommitString(kept, event->replacementStart(), event->replacementLength());
            QLineEdit::inputMethodEvent(&filtered);
            return;
        }
    }
    QLineEdit::inputMethodEvent(event);
}

DropDownList::DropDownList(QWidget *parent) : QComboBox(parent)
{
    // Posted, as the platform delivers the selection after its own notification.
    connect(this, &QComboBox::activated, this, [this] { emit itemSelected(); }, Qt::QueuedConnection);
}

void DropDownList::clearItems() { clear(); }

void DropDownList::addItem(const QString &text, int value)
{
    const int before = currentIndex();
    QComboBox::addItem(text, value);
    // QComboBox selects the first item added to an empty list; this restores "nothing selected".
    if (before == -1)
        setCurrentIndex(-1);
}

void DropDownList::selectItem(int index)
{
    // Past the end means the last item: 9 among 4 items selects 3. An empty list gives -1.
    if (index >= count())
        index = count() - 1;
    setCurrentIndex(index < 0 ? -1 : index);
}

int DropDownList::itemValue(int index) const
{
    if (index < 0 || index >= count())
        return -1;
    return itemData(index).toInt();
}

QString DropDownList::selectedItemText() const { return currentIndex() < 0 ? QString() : currentText(); }

void DropDownList::showPopup()
{
    // Raised before the list opens, so a directly connected handler can still change the items
    // shown.
    emit willPopUp();
    QComboBox::showPopup();
}

void GroupFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(QPen(Qt::black, 1));
    // A 1-pixel outline is drawn one pixel past the rectangle's width and height, hence the -1.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace quorvex
