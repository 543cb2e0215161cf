/*
 * Wires the surface, device link, form and command window over one set of controls, and passes
 * each window event to its handler with the same shared context.
 */
#include "commands/window_session.h"

#include "commands/connect_commands.h"
#include "commands/parameter_commands.h"
#include "commands/port_box.h"
#include "commands/send_command.h"
#include "commands/startup.h"
#include "protocol/parameter_record.h"
#include "protocol/parameter_rules.h"

namespace quorvex {

// Members are built in the order the class declares them, whatever the order written here:
// surface_ before the device_ that takes it, context_ last because it is made from three others.
// The views keep references to the controls, so the controls must outlive the session.
WindowSession::WindowSession(WindowControls &controls)
    : surface_(controls),
      device_(surface_),
      form_(controls),
      commandWindow_(controls),
      context_{device_, commandWindow_, form_}
{
}

void WindowSession::windowCreated()
{
    initPortList(context_);
    onWindowCreated(context_);
}

void WindowSession::connectClicked() { onConnectClicked(context_); }
void WindowSession::readClicked() { onReadClicked(context_); }
void WindowSession::setClicked() { onSetClicked(context_); }
void WindowSession::sendClicked() { onSendClicked(context_); }
void WindowSession::timeoutChanged() { applyRangeRule(form_, kTimeoutField); }
void WindowSession::intervalChanged() { applyRangeRule(form_, kIntervalField); }
void WindowSession::portListWillPopUp() { refillPortList(context_); }
void WindowSession::portSelected() { onPortSelected(context_); }
void WindowSession::windowDestroying() { onWindowDestroying(context_); }

} // namespace quorvex
