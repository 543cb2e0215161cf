// quorvex-devsim: the four-port device behind a pseudo-terminal, offered to the
// settings tool as a virtual port. Prints the exchange; SIGUSR1 or a key press
// power-cycles the device; SIGINT, SIGTERM and SIGHUP end it and withdraw the port.

#include "argument_text.h"
#include "device_server.h"
#include "virtual_port.h"

#include <optional>
#include <string>
#include <vector>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

using namespace quorvex::devsim;

namespace {

constexpr int kMaxWindowMs = 3'600'000;

const char kUsage[] =
    "Usage: quorvex-devsim [options]\n"
    "The four-port device behind a pseudo-terminal, offered as a virtual port.\n"
    "\n"
    "  --demo              settings window always open\n"
    "  --window-ms N       settings window after power-on, in ms (default 5000)\n"
    "  --fault MODE        silent | refuse | slow:N | split:N | long | noise | echo\n"
    "  --name NAME         port name in the tool's list (default quorvex-devsim)\n"
    "  --quiet             do not print the exchange\n"
    "  --help              this text\n"
    "  --version           the program's version\n"
    "\n"
    "A key press in this terminal (in the foreground) or SIGUSR1 power-cycles the device.\n";

struct Arguments {
    ServerOptions server;
    std::string name = "quorvex-devsim";
};

enum class Answer { None, Help, Version };

// nullopt after printing why, or with `answer` set when --help or --version was asked for.
// `args` in valid UTF-8 (validUtf8). nullopt after printing why, or with `answer`
// set when --help or --version was asked for.
std::optional<Arguments> parseArguments(const std::vector<std::string> &args, Answer &answer)
{
    Arguments out;
    out.server.printExchange = true;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string &arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--help" || arg == "--version") {
            answer = arg == "--help" ? Answer::Help : Answer::Version;
            return std::nullopt;
        } else if (arg == "--demo") {
            out.server.device.demo = true;
        } else if (arg == "--quiet") {
            out.server.printExchange = false;
        } else if (arg == "--window-ms" && hasValue) {
            const std::optional<int> ms = decimalNumber(args[++i]);
            if (!ms || *ms < 0 || *ms > kMaxWindowMs) {
                std::fprintf(stderr, "quorvex-devsim: --window-ms wants 0 to %d\n", kMaxWindowMs);
                return std::nullopt;
            }
            out.server.device.settingsWindow = std::chrono::milliseconds(*ms);
        } else if (arg == "--fault" && hasValue) {
            const std::optional<Fault> fault = parseFault(args[++i]);
            if (!fault) {
                std::fprintf(stderr, "quorvex-devsim: unknown fault mode %s\n", args[i].c_str());
                return std::nullopt;
            }
            out.server.device.fault = *fault;
        } else if (arg == "--name" && hasValue) {
            out.name = args[++i];
        } else {
            std::fprintf(stderr, "quorvex-devsim: unknown or incomplete option %s\n%s", arg.c_str(), kUsage);
            return std::nullopt;
        }
    }
    return out;
}

// Puts the terminal on standard input into key-at-a-time mode (Ctrl-C still
// signals) and restores it when it goes out of scope. Only while this process
// is in the terminal's foreground: a background job that changed the terminal's
// settings would be stopped (SIGTTOU) and would take keys meant for the shell.
class KeyPresses {
public:
    KeyPresses()
    {
        if (!::isatty(STDIN_FILENO) || ::tcgetpgrp(STDIN_FILENO) != ::getpgrp()
            || ::tcgetattr(STDIN_FILENO, &saved_) != 0)
            return;
        termios raw = saved_;
        raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        active_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    ~KeyPresses()
    {
        if (active_)
            ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }
    KeyPresses(const KeyPresses &) = delete;
    KeyPresses &operator=(const KeyPresses &) = delete;
    bool active() const { return active_; }

private:
    termios saved_ {};
    bool active_ = false;
};

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(validUtf8(argv[i]));
    Answer answer = Answer::None;
    const std::optional<Arguments> arguments = parseArguments(args, answer);
    if (!arguments) {
        if (answer == Answer::Help)
            std::fputs(kUsage, stdout);
        else if (answer == Answer::Version)
            std::puts("quorvex-devsim " QUORVEX_VERSION);
        return answer == Answer::None ? 2 : 0;
    }

    // Signals arrive as reads on a descriptor, so all the work on them happens
    // in the loop below. Blocked before the serving thread starts, so it inherits the mask.
    sigset_t handled;
    sigemptyset(&handled);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGUSR1})
        sigaddset(&handled, s);
    if (::pthread_sigmask(SIG_BLOCK, &handled, nullptr) != 0)
        return 1;
    const int signalFd = ::signalfd(-1, &handled, SFD_CLOEXEC);
    if (signalFd < 0) {
        std::perror("quorvex-devsim: signalfd");
        return 1;
    }

    if (virtualPortFolder().empty()) {
        std::fputs("quorvex-devsim: no folder for virtual ports: XDG_RUNTIME_DIR must name this user's own "
                   "folder with mode 0700 (or, unset, /tmp/runtime-USER must be one)\n",
                   stderr);
        return 1;
    }
    DeviceServer server(arguments->server);
    if (!server.start(arguments->name)) {
        std::fprintf(stderr, "quorvex-devsim: could not open a pseudo-terminal or place the port link %s\n",
                     arguments->name.c_str());
        return 1;
    }
    std::printf("terminal: %s\nport link: %s\nfault: %s%s\n", server.terminalPath().c_str(),
                server.linkPath().c_str(), faultText(arguments->server.device.fault).c_str(),
                arguments->server.device.demo ? ", demo (settings window always open)" : "");
    std::fflush(stdout);

    KeyPresses keys;
    bool readKeys = keys.active();
    for (;;) {
        pollfd fds[2] = {{signalFd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (::poll(fds, readKeys ? 2 : 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info {};
            if (::read(signalFd, &info, sizeof info) == ssize_t(sizeof info)) {
                if (info.ssi_signo != SIGUSR1)
                    break;
                server.powerCycle();
            }
        }
        if (readKeys && (fds[1].revents & (POLLIN | POLLHUP))) {
            char key[16];
            if (::read(STDIN_FILENO, key, sizeof key) > 0)
                server.powerCycle();
            else
                readKeys = false;
        }
    }
    server.stop();
    ::close(signalFd);
    return 0;
}
