/*
 * Moves the device parameters between comma-separated text and a ParameterForm, leaving the text
 * rules to the functions of parameter_rules. A reply is split and then written field by field; the
 * set line goes the other way, from parameterTexts through setLineOf.
 */
#include "protocol/parameter_record.h"

#include "protocol/parameter_rules.h"

namespace quorvex {

void parseParameterReply(ParameterForm &form, const std::string &reply)
{
    const std::vector<std::string> fields = parameterFields(reply);
    for (int field = 0; field < kParameterCount && std::size_t(field) < fields.size(); ++field) {
        const std::string &text = fields[std::size_t(field)];
        // itemTableOf returns null for exactly these two of the ten fields, so they must be sorted
        // out before its result is dereferenced.
        if (field == kTimeoutField || field == kIntervalField)
            form.writeText(field, text);
        else
            form.selectItem(field, tableIndexIn(*itemTableOf(field), text));
    }
}

std::vector<std::string> parameterTexts(const ParameterForm &form)
{
    std::vector<std::string> texts;
    texts.reserve(kParameterCount);
    for (int field = 0; field < kTimeoutField; ++field)
        texts.push_back(form.selectedItemText(field));
    texts.push_back(form.text(kTimeoutField));
    texts.push_back(form.text(kIntervalField));
    return texts;
}

std::string buildSetLine(const ParameterForm &form) { return setLineOf(parameterTexts(form)); }

void applyRangeRule(ParameterForm &form, int field)
{
    if (const std::optional<std::string> clamped = clampedBoxText(form.text(field)))
        form.writeText(field, *clamped);
}

} // namespace quorvex
