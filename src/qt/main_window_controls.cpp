#include "qt/main_window_controls.h"

#include "qt/message_box.h"

namespace quorvex::qt {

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

void MainWindowControls::setCaption(const char *name, const std::string &caption)
{
    if (QPushButton *b = button(name))
        b->setText(fromGbk(caption));
}

void MainWindowControls::setEnabled(const char *name, bool enabled)
{
    if (QPushButton *b = button(name))
        b->setEnabled(enabled);
}

void MainWindowControls::clearItems(const char *name)
{
    if (DropDownList *box = list(name))
        box->clearItems();
}

void MainWindowControls::addItem(const char *name, const std::string &text, int value, const std::string &tip)
{
    DropDownList *box = list(name);
    if (!box)
        return;
    box->addItem(fromGbk(text), value);
    const QString about = QString::fromStdString(tip);
    box->setItemData(box->count() - 1, about, Qt::ToolTipRole);
    box->setItemData(box->count() - 1, about, Qt::AccessibleDescriptionRole);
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
    return box ? toGbk(box->selectedItemText()) : std::string();
}

void MainWindowControls::setTip(const char *control, const std::string &tip)
{
    if (QWidget *widget = window_ ? window_->findChild<QWidget *>(QString::fromUtf8(control)) : nullptr)
        widget->setToolTip(QString::fromStdString(tip));
}

void MainWindowControls::showMessage(const std::string &text) { qt::showMessage(text); }

void MainWindowControls::noteFocusBeforeLock()
{
    if (window_)
        window_->noteFocusBeforeLock();
}

void MainWindowControls::noteFocusAfterLock()
{
    if (window_)
        window_->noteFocusAfterLock();
}

void MainWindowControls::returnFocusAfterUnlock()
{
    if (window_)
        window_->returnFocusAfterUnlock();
}

} // namespace quorvex::qt
