#include "win32/win32_command_window.h"

namespace quorvex::win32 {

// Makes no exists() check of its own; setCaption does that before calling it.
HWND Win32CommandWindow::buttonOf(ActionButton button) const
{
    switch (button) {
    case ActionButton::Connect: return window_.connectButton();
    case ActionButton::Read: return window_.readButton();
    case ActionButton::Set: return window_.setButton();
    case ActionButton::Send: return window_.sendButton();
    }
    // A value outside the cases above ends here with a null handle.
    return nullptr;
}

void Win32CommandWindow::setCaption(ActionButton button, const std::string &caption)
{
    if (exists())
        setWindowText(buttonOf(button), caption);
}

void Win32CommandWindow::setActionButtonsEnabled(bool enabled)
{
    if (exists())
        window_.setActionButtonsEnabled(enabled);
}

void Win32CommandWindow::clearPortItems()
{
    if (exists())
        window_.portBox().clearItems();
}

// The per-item description has no place in a plain drop-down list; the box's
// own tip shows the selected port's.
void Win32CommandWindow::addPortItem(const std::string &text, int value, const std::string &)
{
    if (exists())
        window_.portBox().addItem(text, value);
}

void Win32CommandWindow::selectPortItem(int index)
{
    if (exists())
        window_.portBox().selectItem(index);
}

int Win32CommandWindow::selectedPortIndex() const { return exists() ? window_.portBox().selectedIndex() : -1; }

// The index goes on unchecked, so a range rule is up to the port box.
int Win32CommandWindow::portItemValue(int index) const
{
    return exists() ? window_.portBox().itemValue(index) : -1;
}

// An empty description is passed on as well, since that is how the tip is removed.
void Win32CommandWindow::setPortTip(const std::string &description)
{
    if (exists())
        window_.setPortTip(description);
}

} // namespace quorvex::win32
