#include "protocol/memory_parameter_form.h"

#include "protocol/parameter_record.h"
#include "protocol/parameter_rules.h"

namespace quorvex {

namespace {
const QList<QByteArray> &itemsOf(int field) { return *itemTableOf(field); } // list fields only
bool isListField(int field) { return field >= 0 && field < kTimeoutField; }
bool isTextField(int field) { return field == kTimeoutField || field == kIntervalField; }
} // namespace

MemoryParameterForm::MemoryParameterForm() { selected_.fill(-1); }

void MemoryParameterForm::selectItem(int field, int index)
{
    if (!isListField(field))
        return;
    const int count = int(itemsOf(field).size());
    if (index >= count)
        index = count - 1;
    selected_[field] = index < 0 ? -1 : index;
}

int MemoryParameterForm::selectedIndex(int field) const { return isListField(field) ? selected_[field] : -1; }

QByteArray MemoryParameterForm::selectedItemText(int field) const
{
    const int index = selectedIndex(field);
    return index < 0 ? QByteArray() : itemsOf(field)[index];
}

void MemoryParameterForm::writeText(int field, const QByteArray &text)
{
    if (!isTextField(field))
        return;
    texts_[field - kTimeoutField] = text;
    if (onTextWritten)
        onTextWritten(field);
    applyRangeRule(*this, field);
}

QByteArray MemoryParameterForm::text(int field) const
{
    return isTextField(field) ? texts_[field - kTimeoutField] : QByteArray();
}

} // namespace quorvex
