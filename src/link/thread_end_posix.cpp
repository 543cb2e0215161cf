#include "link/thread_end.h"

#include <utility>
#include <vector>

namespace quorvex {

namespace {

struct Ends {
    std::vector<std::pair<void (*)(void *), void *>> list;
    ~Ends()
    {
        while (!list.empty()) {
            const auto [end, object] = list.back();
            list.pop_back();
            end(object);
        }
    }
};

} // namespace

void atThreadEnd(void (*end)(void *), void *object)
{
    // glibc runs thread_local destructors in order, with the storage still held.
    thread_local Ends ends;
    ends.list.emplace_back(end, object);
}

} // namespace quorvex
