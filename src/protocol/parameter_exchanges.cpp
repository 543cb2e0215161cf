#include "protocol/parameter_exchanges.h"

#include "protocol/command_lines.h"
#include "protocol/parameter_record.h"

namespace quorvex {

Exchange exchangeQuery(DeviceLink &link, ParameterForm &form)
{
    const Exchange query = exchange(link, kQueryLine);
    if (query.replied() && isParameterReply(query.reply))
        parseParameterReply(form, query.reply);
    return query;
}

LineSource setLineFrom(const ParameterForm &form)
{
    return [&form] { return buildSetLine(form); };
}

} // namespace quorvex
