#pragma once
// ParameterForm: the ten device parameters as the protocol reads and writes
// them, and nothing more. The window implements it with its controls (which
// stay the record's only storage); MemoryParameterForm holds the ten fields in
// memory for a program without a window and for the rule tests.
//
// Fields 0..7 are drop-down lists (COM1 baud, COM1 parity, ... COM4 parity)
// whose items are the baud table or the parity table, in table order; fields 8
// and 9 (timeout, polling interval) are free texts. Texts are bytes: what is
// written reads back unchanged.

#include <string>

namespace quorvex {

class ParameterForm {
public:
    virtual ~ParameterForm() = default;

    // Fields 0..7. selectItem: an index within the list selects that item, one
    // past the last selects the last, -1 and below select nothing.
    virtual void selectItem(int field, int index) = 0;
    virtual int selectedIndex(int field) const = 0; // -1 when nothing is selected
    // The selected item's text; empty when nothing is selected.
    virtual std::string selectedItemText(int field) const = 0;

    // Fields 8 and 9. A write replaces the text and then raises the field's
    // text-changed event once (also for the text it already holds), which
    // applies the range rule (applyRangeRule, parameter_record.h).
    virtual void writeText(int field, const std::string &text) = 0;
    virtual std::string text(int field) const = 0;
};

} // namespace quorvex
