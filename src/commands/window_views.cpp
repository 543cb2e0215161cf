/*
 * Translates what the procedures ask for, by field number or button, into operations on named
 * controls. The three classes hold only a reference to the same WindowControls, so a value written
 * through one is read back from the control itself and not from a copy. Small lookup functions
 * choose the control name first; for parameter fields they also sort lists from edit boxes, so a
 * request for the wrong kind of field never reaches a control.
 */
#include "commands/window_views.h"

#include "commands/control_state.h"
#include "commands/window_layout.h"
#include "protocol/parameter_rules.h"

namespace quorvex {

namespace {
// Fields from 0 up to, but not including, kTimeoutField are drop-down lists; a text field or a
// number out of range gives nullptr.
const char *listOf(int field) { return field >= 0 && field < kTimeoutField ? control_name::ofParameterField(field) : nullptr; }
const char *boxOf(int field)
{
    return field == kTimeoutField || field == kIntervalField ? control_name::ofParameterField(field) : nullptr;
}

const char *buttonOf(ActionButton button)
{
    // Without a default case a compiler can warn when a new ActionButton has no name here; such a
    // button would fall through to nullptr.
    switch (button) {
    case ActionButton::Connect: return control_name::connectButton;
    case ActionButton::Read: return control_name::readButton;
    case ActionButton::Set: return control_name::setButton;
    case ActionButton::Send: return control_name::sendButton;
    }
    return nullptr;
}
} // namespace

void WindowParameterForm::selectItem(int field, int index)
{
    // A field that is not a list is skipped silently.
    if (const char *list = listOf(field))
        controls_.selectItem(list, index);
}

int WindowParameterForm::selectedIndex(int field) const
{
    const char *list = listOf(field);
    // A field that is not a list reads like a list with nothing selected.
    return list ? controls_.selectedIndex(list) : -1;
}

std::string WindowParameterForm::selectedItemText(int field) const
{
    const char *list = listOf(field);
    return list ? controls_.selectedItemText(list) : std::string();
}

void WindowParameterForm::writeText(int field, const std::string &text)
{
    if (const char *box = boxOf(field))
        controls_.writeText(box, text);
}

std::string WindowParameterForm::text(int field) const
{
    const char *box = boxOf(field);
    // A list field reads as empty text here, the same as an empty box, so the caller cannot tell
    // the two apart.
    return box ? controls_.text(box) : std::string();
}

void WindowSurface::showSentLine(const std::string &line) { controls_.writeText(control_name::sendBox, line); }

std::string WindowSurface::sendText() const { return controls_.text(control_name::sendBox); }

void WindowSurface::clearReply() { controls_.writeText(control_name::receiveBox, std::string()); }

void WindowSurface::showReply(const std::string &frame)
{
    // A frame can complete after the operator has closed the window, so the reply is dropped then.
    if (alive())
        controls_.writeText(control_name::receiveBox, frame);
}

std::string WindowSurface::replyText() const { return controls_.text(control_name::receiveBox); }

void WindowSurface::showVersion(const std::string &version) { controls_.writeText(control_name::versionBox, version); }

// Changes only the button's caption; the connected flag in LinkState is not touched here.
void WindowSurface::linkDropped() { controls_.setCaption(control_name::connectButton, caption::connectIdle); }

void WindowCommandWindow::setCaption(ActionButton button, const std::string &caption)
{
    controls_.setCaption(buttonOf(button), caption);
}

void WindowCommandWindow::setActionButtonsEnabled(bool enabled)
{
    // Has to come before the loop: disabling the focused button moves the focus on, and its old
    // place could no longer be noted.
    if (!enabled)
        controls_.noteFocusBeforeLock();
    // In this order: connect, send, set, read.
    for (ActionButton button : {ActionButton::Connect, ActionButton::Send, ActionButton::Set, ActionButton::Read})
        controls_.setEnabled(buttonOf(button), enabled);
    // Runs after the loop, so the button that gets the focus back is already enabled; on locking,
    // the place noted is where the focus ended up.
    if (enabled)
        controls_.returnFocusAfterUnlock();
    else
        controls_.noteFocusAfterLock();
}

void WindowCommandWindow::clearPortItems() { controls_.clearItems(control_name::portBox); }

void WindowCommandWindow::addPortItem(const std::string &text, int value, const std::string &description)
{
    controls_.addItem(control_name::portBox, text, value, description);
}

void WindowCommandWindow::selectPortItem(int index) { controls_.selectItem(control_name::portBox, index); }

int WindowCommandWindow::selectedPortIndex() const { return controls_.selectedIndex(control_name::portBox); }

int WindowCommandWindow::portItemValue(int index) const { return controls_.itemValue(control_name::portBox, index); }

void WindowCommandWindow::setPortTip(const std::string &description)
{
    controls_.setTip(control_name::portBox, description);
}

} // namespace quorvex
