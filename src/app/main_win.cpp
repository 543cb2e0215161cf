// quorvex.exe: the settings tool's window on Windows. It reads no option but
// --help and --version, which it answers on the console it was started from.

#include "app/application_win.h"
#include "link/windows_startup.h"
#include "win32/dpi_support.h"

#include <cstring>
#include <string>

namespace {

const char kUsage[] =
    "Usage: quorvex [--help | --version]\n"
    "The settings tool for the four-port serial device: connects through a serial\n"
    "port in the device's power-on window, reads and writes its ten parameters and\n"
    "sends a free line of text.\n"
    "\n"
    "  --help       this text\n"
    "  --version    the program's version\n";

// A window program has no console of its own: the answer goes to the one it was
// started from, or to where its output was sent.
void answer(const char *text)
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!out || out == INVALID_HANDLE_VALUE) {
        if (AttachConsole(ATTACH_PARENT_PROCESS))
            out = GetStdHandle(STD_OUTPUT_HANDLE);
    }
    if (!out || out == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(out, text, DWORD(std::strlen(text)), &written, nullptr);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand)
{
    quorvex::prepareWindowsProcess("quorvex");
    for (int i = 1; i < __argc; ++i) {
        if (std::strcmp(__argv[i], "--help") == 0) {
            answer(kUsage);
            return 0;
        }
        if (std::strcmp(__argv[i], "--version") == 0) {
            answer("quorvex " QUORVEX_VERSION "\n");
            return 0;
        }
    }

    quorvex::win32::declareDpiAwareness();
    quorvex::Application quorvex(instance);
    quorvex.window().show(showCommand);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        quorvex.window().dispatch(message);
    return int(message.wParam);
}
