// The syncs of a program, seen from inside it: preloaded (LD_PRELOAD) into
// quorvex-cli, it appends "fsync SIZE PATH" to the file that QUORVEX_SYNC_LOG
// names for every fsync and fdatasync that succeeds (SIZE: the file's size
// then), so a test sees that each line of the record was synced, not only
// that its bytes are there. QUORVEX_SYNC_FAIL_AFTER=N makes every sync after
// the first N fail with EIO, as a failing disk would.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<long> g_syncs {0};

using SyncCall = int (*)(int);

SyncCall realCall(const char *name)
{
    return reinterpret_cast<SyncCall>(dlsym(RTLD_NEXT, name));
}

bool shouldFail()
{
    const char *after = std::getenv("QUORVEX_SYNC_FAIL_AFTER");
    return after && g_syncs.fetch_add(1) >= std::atol(after);
}

void note(const char *call, int fd)
{
    const char *log = std::getenv("QUORVEX_SYNC_LOG");
    if (!log)
        return;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    ssize_t size = ::readlink(link, path, sizeof path - 1);
    path[size > 0 ? size : 0] = '\0';
    struct stat info {};
    const long long bytes = ::fstat(fd, &info) == 0 ? static_cast<long long>(info.st_size) : -1;
    char line[4200];
    const int length = std::snprintf(line, sizeof line, "%s %lld %s\n", call, bytes, path);
    const int out = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (out < 0)
        return;
    [[maybe_unused]] const ssize_t written = ::write(out, line, size_t(length));
    ::close(out);
}

int counted(const char *name, int fd)
{
    static std::atomic<SyncCall> fsyncCall {nullptr}, fdatasyncCall {nullptr};
    std::atomic<SyncCall> &slot = name[1] == 's' ? fsyncCall : fdatasyncCall;
    SyncCall call = slot.load();
    if (!call) {
        call = realCall(name);
        slot.store(call);
    }
    if (shouldFail()) {
        errno = EIO;
        return -1;
    }
    const int result = call(fd);
    if (result == 0)
        note(name, fd);
    return result;
}

} // namespace

extern "C" int fsync(int fd) { return counted("fsync", fd); }
extern "C" int fdatasync(int fd) { return counted("fdatasync", fd); }
