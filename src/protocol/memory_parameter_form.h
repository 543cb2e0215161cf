#pragma once
// The ten parameters in memory: the drop-down lists as indices into the baud
// and parity tables, the timeout and interval as bytes. A write of a text runs
// the range rule as the window's text-changed event does, so a parse leaves the
// same values here as in the window. Starts as the window does: nothing
// selected, both texts empty.

#include "protocol/parameter_form.h"

#include <array>
#include <functional>
#include <string>

namespace quorvex {

class MemoryParameterForm : public ParameterForm {
public:
    MemoryParameterForm();

    void selectItem(int field, int index) override;
    int selectedIndex(int field) const override;
    std::string selectedItemText(int field) const override;
    void writeText(int field, const std::string &text) override;
    std::string text(int field) const override;

    // Runs after each write of field 8 or 9 (before the range rule), with the
    // field; also for the rule's own write. For tests that follow the events.
    std::function<void(int field)> onTextWritten;

private:
    std::array<int, 8> selected_;
    std::array<std::string, 2> texts_;
};

} // namespace quorvex
