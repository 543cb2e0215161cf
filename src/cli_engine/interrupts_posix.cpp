// POSIX: the handler writes the signal's number to a pipe; a thread of its own
// reads it and ends the sessions, where locks and posts are allowed.
#include "cli_engine/interrupts.h"

#include <cerrno>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace quorvex::cli {

namespace {

int g_pipe[2] = {-1, -1};

void onSignal(int signalNumber)
{
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &number, 1);
    errno = saved;
}

int portableNumber(int signalNumber)
{
    switch (signalNumber) {
    case SIGHUP: return kSignalHangUp;
    case SIGTERM: return kSignalTerminate;
    default: return kSignalInterrupt;
    }
}

} // namespace

void installPlatformInterruptHandlers()
{
    if (::pipe2(g_pipe, O_CLOEXEC) != 0)
        return; // the core's handlers stay: the locks still go with the program
    // A handler never blocks: past the first signal the others change nothing.
    ::fcntl(g_pipe[1], F_SETFL, ::fcntl(g_pipe[1], F_GETFL) | O_NONBLOCK);
    std::thread([] {
        for (;;) {
            unsigned char number = 0;
            const ssize_t got = ::read(g_pipe[0], &number, 1);
            if (got == 1)
                noteInterrupt(portableNumber(number));
            else if (got == 0 || errno != EINTR)
                return;
        }
    }).detach();
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(signalNumber, &action, nullptr);
    }
}

} // namespace quorvex::cli
