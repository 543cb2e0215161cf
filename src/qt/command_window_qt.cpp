/*
 * Carries out the commands' requests on the Qt main window through a guarded pointer. Each public
 * call tests window_ first, because a QPointer turns null when its object is deleted; a command
 * that outlives the window then changes nothing and reads back false or -1. Locking and unlocking
 * the buttons also drives the window's focus notes, which depend on being taken around the change.
 */
#include "qt/command_window_qt.h"

namespace quorvex {

bool QtCommandWindow::exists() const { return window_ && window_->exists(); }

// Dereferences window_ untested, so the caller must have checked it.
QPushButton *QtCommandWindow::buttonOf(ActionButton button) const
{
    switch (button) {
    case ActionButton::Connect: return window_->connectButton();
    case ActionButton::Read: return window_->readButton();
    case ActionButton::Set: return window_->setButton();
    case ActionButton::Send: return window_->sendButton();
    }
    return nullptr;
}

void QtCommandWindow::setCaption(ActionButton button, const std::string &caption)
{
    if (!window_)
        return;
    if (QPushButton *b = buttonOf(button))
        b->setText(fromGbk(caption));
}

void QtCommandWindow::setActionButtonsEnabled(bool enabled)
{
    if (!window_)
        return;
    MainWindow &w = *window_;
    // A disabled button hands the keyboard focus on; the window notes where it
    // was and where it went, so the button gets it back when enabled again.
    if (!enabled)
        w.noteFocusBeforeLock();
    for (QPushButton *b : {w.connectButton(), w.sendButton(), w.setButton(), w.readButton()})
        b->setEnabled(enabled);
    // Both calls must follow the loop: Qt gives no focus to a disabled button, and the note after
    // a lock has to see where the focus went.
    if (enabled)
        w.returnFocusAfterUnlock();
    else
        w.noteFocusAfterLock();
}

void QtCommandWindow::clearPortItems()
{
    if (window_)
        window_->portBox()->clearItems();
}

void QtCommandWindow::addPortItem(const std::string &text, int value, const std::string &description)
{
    if (!window_)
        return;
    DropDownList *box = window_->portBox();
    box->addItem(fromGbk(text), value);
    const QString about = QString::fromStdString(description);
    // The item was appended, so it is the last one: with three items now, index 2.
    box->setItemData(box->count() - 1, about, Qt::ToolTipRole);
    box->setItemData(box->count() - 1, about, Qt::AccessibleDescriptionRole);
}

void QtCommandWindow::selectPortItem(int index)
{
    if (window_)
        window_->portBox()->selectItem(index);
}

int QtCommandWindow::selectedPortIndex() const { return window_ ? window_->portBox()->selectedIndex() : -1; }

int QtCommandWindow::portItemValue(int index) const { return window_ ? window_->portBox()->itemValue(index) : -1; }

void QtCommandWindow::setPortTip(const std::string &description)
{
    if (window_)
        window_->portBox()->setToolTip(QString::fromStdString(description));
}

} // namespace quorvex
