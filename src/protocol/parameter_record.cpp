#include "protocol/parameter_record.h"

#include "protocol/gbk_text.h"
#include "protocol/parameter_rules.h"

namespace quorvex {

void parseParameterReply(Context &ctx, const QByteArray &reply)
{
    const QList<QByteArray> fields = parameterFields(reply);
    MainWindow &w = ctx.window;
    for (int field = 0; field < kParameterCount && field < fields.size(); ++field) {
        if (field == kTimeoutField) {
            w.timeoutBox()->writeText(fromGbk(fields[field]));
        } else if (field == kIntervalField) {
            w.intervalBox()->writeText(fromGbk(fields[field]));
        } else {
            const int comPort = field / 2 + 1;
            if (field % 2 == 0)
                w.baudBox(comPort)->selectItem(tableIndexIn(kBaudTable, fields[field]));
            else
                w.parityBox(comPort)->selectItem(tableIndexIn(kParityTable, fields[field]));
        }
    }
}

QByteArray buildSetLine(Context &ctx)
{
    MainWindow &w = ctx.window;
    QList<QByteArray> texts;
    for (int comPort = 1; comPort <= 4; ++comPort) {
        texts << toGbk(w.baudBox(comPort)->selectedItemText());
        texts << toGbk(w.parityBox(comPort)->selectedItemText());
    }
    texts << toGbk(w.timeoutBox()->text()) << toGbk(w.intervalBox()->text());
    return setLineOf(texts);
}

void clampBoxText(EditBox *box)
{
    if (const std::optional<QByteArray> clamped = clampedBoxText(toGbk(box->text())))
        box->writeText(fromGbk(*clamped));
}

void onTimeoutBoxChanged(Context &ctx) { clampBoxText(ctx.window.timeoutBox()); }

void onIntervalBoxChanged(Context &ctx) { clampBoxText(ctx.window.intervalBox()); }

} // namespace quorvex
