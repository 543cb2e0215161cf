#pragma once
// One port's session: the connect handshake, then what the command asks, then
// (for read and write) the working line, so the device is left in its normal
// work. Runs on the calling thread, which must dispatch Qt events (a QThread
// does; the waits spin event loops of their own). Every line, pause, poll and
// silence is the window's: the core's DeviceSession runs underneath.

#include "cli/cli_request.h"
#include "cli/port_result.h"

#include <QString>

#include <functional>

namespace quorvex::cli {

struct SessionJob {
    Command command = Command::Read;
    QString port; // as shown: the listed COM name or what was given
    QString path;
    int portNumber = 0; // the port registry's number of `path`
    int waitMs = 0;     // 0: one enter-settings attempt
    QList<FieldSetting> settings; // write
    QByteArray text;              // send, without CR LF
    int replyMs = 2000;           // send
};

// `waiting` (any thread may be told; may be empty) hears true while the session
// waits for the device to accept settings mode under --wait, false when it stops.
PortResult runPortSession(const SessionJob &job, const std::function<void(bool)> &waiting = {});

} // namespace quorvex::cli
