#include "cli_engine/interrupts.h"

#include "cli_engine/console.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace quorvex::cli {

namespace {

std::atomic<int> g_signal {0};

struct Registry {
    std::mutex lock;
    std::map<unsigned long, std::function<void()>> scopes; // under lock
    unsigned long nextId = 1;                              // under lock
    int runs = 0;                                          // under lock: InterruptibleRuns alive
};

Registry &registry()
{
    static Registry *r = new Registry; // never destroyed: the signal thread may outlive main()
    return *r;
}

} // namespace

void installInterruptHandlers() { installPlatformInterruptHandlers(); }

int interruptSignal() { return g_signal.load(); }

std::string interruptSignalName(int signal)
{
    switch (signal) {
    case kSignalHangUp: return "SIGHUP";
    case kSignalInterrupt: return "SIGINT";
    case kSignalTerminate: return "SIGTERM";
    case kStopForRecord: return "a failed write to the record";
    default: return "signal " + std::to_string(signal);
    }
}

std::string interruptMessage(int signal)
{
    return "stopped by " + interruptSignalName(signal) + ": every device in settings mode was sent the working line (exit "
         + std::to_string(interruptExitCode(signal)) + ")";
}

void noteInterrupt(int signal)
{
    Registry &r = registry();
    std::lock_guard guard(r.lock);
    int expected = 0;
    if (!g_signal.compare_exchange_strong(expected, signal))
        return; // the first signal is being handled; the sessions are ending
    if (r.runs == 0) {
        // No session runs: none was ended, and none can be in settings mode
        // but a finished send's, which stays there by design.
        writeText(stderr, "quorvex-cli: stopped by " + interruptSignalName(signal) + " (exit "
                              + std::to_string(interruptExitCode(signal)) + ")\n");
        std::_Exit(interruptExitCode(signal));
    }
    for (auto &[id, endNow] : r.scopes)
        endNow();
}

InterruptScope::InterruptScope(std::function<void()> endNow)
{
    Registry &r = registry();
    std::lock_guard guard(r.lock);
    if (g_signal.load() != 0)
        endNow();
    id_ = r.nextId++;
    r.scopes.emplace(id_, std::move(endNow));
}

InterruptScope::~InterruptScope()
{
    Registry &r = registry();
    std::lock_guard guard(r.lock);
    r.scopes.erase(id_);
}

InterruptibleRun::InterruptibleRun()
{
    Registry &r = registry();
    std::lock_guard guard(r.lock);
    ++r.runs;
}

InterruptibleRun::~InterruptibleRun()
{
    Registry &r = registry();
    std::lock_guard guard(r.lock);
    --r.runs;
}

} // namespace quorvex::cli
