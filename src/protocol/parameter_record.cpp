#include "protocol/parameter_record.h"

#include "protocol/parameter_rules.h"

namespace quorvex {

void parseParameterReply(ParameterForm &form, const QByteArray &reply)
{
    const QList<QByteArray> fields = parameterFields(reply);
    for (int field = 0; field < kParameterCount && field < fields.size(); ++field) {
        if (field == kTimeoutField || field == kIntervalField)
            form.writeText(field, fields[field]);
        else
            form.selectItem(field, tableIndexIn(*itemTableOf(field), fields[field]));
    }
}

QList<QByteArray> parameterTexts(const ParameterForm &form)
{
    QList<QByteArray> texts;
    for (int field = 0; field < kTimeoutField; ++field)
        texts << form.selectedItemText(field);
    texts << form.text(kTimeoutField) << form.text(kIntervalField);
    return texts;
}

QByteArray buildSetLine(const ParameterForm &form) { return setLineOf(parameterTexts(form)); }

void applyRangeRule(ParameterForm &form, int field)
{
    if (const std::optional<QByteArray> clamped = clampedBoxText(form.text(field)))
        form.writeText(field, *clamped);
}

} // namespace quorvex
