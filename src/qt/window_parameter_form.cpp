/*
 * Turns a record field number into the control that holds it and passes each call on to that
 * control. A field of the wrong kind or out of range finds no control: writes then do nothing, and
 * reads give -1 or an empty string.
 */
#include "qt/window_parameter_form.h"

#include "protocol/parameter_record.h"
#include "protocol/parameter_rules.h"

namespace quorvex {

// Relies on the list fields coming before kTimeoutField, so the one comparison shuts out both text
// boxes and larger numbers.
DropDownList *WindowParameterForm::listOf(int field) const
{
    if (field < 0 || field >= kTimeoutField)
        return nullptr;
    const int comPort = comPortOfField(field);
    return isBaudField(field) ? window_.baudBox(comPort) : window_.parityBox(comPort);
}

EditBox *WindowParameterForm::boxOf(int field) const
{
    if (field == kTimeoutField)
        return window_.timeoutBox();
    if (field == kIntervalField)
        return window_.intervalBox();
    return nullptr;
}

void WindowParameterForm::selectItem(int field, int index)
{
    if (DropDownList *list = listOf(field))
        list->selectItem(index);
}

int WindowParameterForm::selectedIndex(int field) const
{
    const DropDownList *list = listOf(field);
    return list ? list->selectedIndex() : -1;
}

std::string WindowParameterForm::selectedItemText(int field) const
{
    const DropDownList *list = listOf(field);
    // The list's text is converted to GBK here, while text() returns the bytes the edit box
    // already keeps.
    return list ? toGbk(list->selectedItemText()) : std::string();
}

void WindowParameterForm::writeText(int field, const std::string &text)
{
    if (EditBox *box = boxOf(field))
        box->writeBytes(text);
}

std::string WindowParameterForm::text(int field) const
{
    const EditBox *box = boxOf(field);
    return box ? box->bytes() : std::string();
}

void onTimeoutBoxChanged(ParameterForm &form) { applyRangeRule(form, kTimeoutField); }

void onIntervalBoxChanged(ParameterForm &form) { applyRangeRule(form, kIntervalField); }

} // namespace quorvex
