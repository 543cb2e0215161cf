// Crashes on purpose, after the start-up of the Windows programs, in the way
// its argument names: the check expects exit 70 and a line on stderr each time.
//   quorvex-crash-probe fault | thread-fault | thread-exit-fault | throw | abort
#include "link/windows_startup.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace {

void readFrom(const volatile int *at) { static_cast<void>(*at); }

struct FaultsWhenDestroyed {
    ~FaultsWhenDestroyed() { readFrom(reinterpret_cast<const volatile int *>(~std::uintptr_t(0))); }
};

} // namespace

int main(int argc, char *argv[])
{
    quorvex::prepareWindowsProcess("quorvex-crash-probe");
    const char *how = argc > 1 ? argv[1] : "";
    if (std::strcmp(how, "fault") == 0)
        readFrom(reinterpret_cast<const volatile int *>(~std::uintptr_t(0)));
    if (std::strcmp(how, "thread-fault") == 0)
        std::thread([] { readFrom(nullptr); }).join();
    if (std::strcmp(how, "thread-exit-fault") == 0) {
        // As the crash that once passed for success: in a thread's clean-up.
        std::thread([] { thread_local FaultsWhenDestroyed object; static_cast<void>(&object); }).join();
    }
    if (std::strcmp(how, "throw") == 0)
        throw std::runtime_error("nobody catches this");
    if (std::strcmp(how, "abort") == 0)
        std::abort();
    return 0; // an unknown way: no crash, exit 0, which the check refuses
}
