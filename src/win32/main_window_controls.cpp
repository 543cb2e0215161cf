#include "win32/main_window_controls.h"

#include "win32/message_box.h"

namespace quorvex::win32 {

std::string MainWindowControls::text(const char *editBox) const
{
    const EditBox *box = edit(editBox);
    return box ? box->bytes() : std::string();
}

void MainWindowControls::writeText(const char *editBox, const std::string &bytes)
{
    if (EditBox *box = edit(editBox))
        box->writeBytes(bytes);
}

void MainWindowControls::setCaption(const char *button, const std::string &caption)
{
    if (const HWND b = control(button))
        setWindowText(b, caption);
}

void MainWindowControls::setEnabled(const char *button, bool enabled)
{
    if (const HWND b = control(button))
        EnableWindow(b, enabled ? TRUE : FALSE);
}

void MainWindowControls::clearItems(const char *name)
{
    if (DropDownList *box = list(name))
        box->clearItems();
}

void MainWindowControls::addItem(const char *name, const std::string &text, int value, const std::string &)
{
    if (DropDownList *box = list(name))
        box->addItem(text, value);
}

void MainWindowControls::selectItem(const char *name, int index)
{
    if (DropDownList *box = list(name))
        box->selectItem(index);
}

int MainWindowControls::selectedIndex(const char *name) const
{
    const DropDownList *box = list(name);
    return box ? box->selectedIndex() : -1;
}

int MainWindowControls::itemValue(const char *name, int index) const
{
    const DropDownList *box = list(name);
    return box ? box->itemValue(index) : -1;
}

std::string MainWindowControls::selectedItemText(const char *name) const
{
    const DropDownList *box = list(name);
    return box ? box->selectedItemText() : std::string();
}

void MainWindowControls::setTip(const char *name, const std::string &tip)
{
    if (const HWND c = control(name))
        window_->setTip(c, tip);
}

void MainWindowControls::showMessage(const std::string &text) { win32::showMessage(text); }

void MainWindowControls::noteFocusBeforeLock()
{
    if (exists())
        window_->noteFocusBeforeLock();
}

void MainWindowControls::returnFocusAfterUnlock()
{
    if (exists())
        window_->returnFocusAfterUnlock();
}

} // namespace quorvex::win32
