/*
 * Stores list selections and texts in two fixed arrays, indexed by field number, less
 * kTimeoutField for the texts. A field of the wrong kind is ignored on write and reads as -1 or
 * empty.
 */
#include "protocol/memory_parameter_form.h"

#include "protocol/parameter_record.h"
#include "protocol/parameter_rules.h"

namespace quorvex {

namespace {
const std::vector<std::string> &itemsOf(int field) { return *itemTableOf(field); } // list fields only
bool isListField(int field) { return field >= 0 && field < kTimeoutField; }
bool isTextField(int field) { return field == kTimeoutField || field == kIntervalField; }
} // namespace

MemoryParameterForm::MemoryParameterForm() { selected_.fill(-1); }

void MemoryParameterForm::selectItem(int field, int index)
{
    if (!isListField(field))
        return;
    const int count = int(itemsOf(field).size());
    // Clamped on the way in, so selectedItemText can index the table unchecked: with 5 items,
    // index 7 is stored as 4 and -3 as -1.
    if (index >= count)
        index = count - 1;
    selected_[std::size_t(field)] = index < 0 ? -1 : index;
}

int MemoryParameterForm::selectedIndex(int field) const { return isListField(field) ? selected_[std::size_t(field)] : -1; }

std::string MemoryParameterForm::selectedItemText(int field) const
{
    const int index = selectedIndex(field);
    return index < 0 ? std::string() : itemsOf(field)[std::size_t(index)];
}

void MemoryParameterForm::writeText(int field, const std::string &text)
{
    if (!isTextField(field))
        return;
    texts_[std::size_t(field - kTimeoutField)] = text;
    if (onTextWritten)
        onTextWritten(field);
    // The rule may write the field again through writeText, so the new text must already be
    // stored.
    applyRangeRule(*this, field);
}

std::string MemoryParameterForm::text(int field) const
{
    return isTextField(field) ? texts_[std::size_t(field - kTimeoutField)] : std::string();
}

} // namespace quorvex
