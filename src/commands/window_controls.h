#pragma once
// The control operations of a window, on its controls by their names
// (control_name in window_layout.h): an edit box's text, a button's caption
// and enabled state, a list's clear, add, select, selected index, item value
// and selected text, a control's tip, and the message box. The Qt window and
// the Win32 window each implement them over their own controls; the parameter
// form, the exchange surface and the command window (window_views.h) are
// written once over them. A test may implement them in memory.
//
// Texts are GBK bytes, like every text of the system: an edit box gives back
// the bytes last written until the operator changes its text. Tips are UTF-8.
// A name the window does not have reads as empty (-1 for an index) and takes
// no write. All calls come from the UI thread.

#include <string>

namespace quorvex {

class WindowControls {
public:
    virtual ~WindowControls() = default;

    // False once the operator has closed the window.
    virtual bool exists() const = 0;

    virtual std::string text(const char *editBox) const = 0;
    // A system write: the bytes kept, the box's change event raised once.
    virtual void writeText(const char *editBox, const std::string &bytes) = 0;

    virtual void setCaption(const char *button, const std::string &caption) = 0;
    virtual void setEnabled(const char *button, bool enabled) = 0;

    // None of these raises the list's item-selected event.
    virtual void clearItems(const char *list) = 0;
    // Appends an item that selects nothing; `tip` (UTF-8) says what it stands
    // for, where the window shows tips on items.
    virtual void addItem(const char *list, const std::string &text, int value, const std::string &tip) = 0;
    // Past the last item selects the last one; -1 and below select nothing.
    virtual void selectItem(const char *list, int index) = 0;
    virtual int selectedIndex(const char *list) const = 0; // -1 when nothing is selected
    virtual int itemValue(const char *list, int index) const = 0; // -1 outside the list
    virtual std::string selectedItemText(const char *list) const = 0; // empty when nothing is selected

    virtual void setTip(const char *control, const std::string &tip) = 0;

    // One modal message; returns when the operator has dismissed it.
    virtual void showMessage(const std::string &text) = 0;

    // A button that is disabled hands the keyboard focus on. The window notes
    // where it was before a group of buttons is disabled, where it went after,
    // and gives it back once they are enabled again.
    virtual void noteFocusBeforeLock() {}
    virtual void noteFocusAfterLock() {}
    virtual void returnFocusAfterUnlock() {}
};

} // namespace quorvex
