// What the registry keeps of a number beyond the device itself, the same on
// every platform: the adapter identity from the last listing.

#include "link/port_registry.h"

#include <map>
#include <mutex>

namespace quorvex {

namespace {
struct Adapters {
    std::mutex lock;
    std::map<int, AdapterIdentity> ofNumber; // under lock
};

Adapters &adapters()
{
    static Adapters a;
    return a;
}
} // namespace

void PortRegistry::setAdapter(int number, const AdapterIdentity &adapter)
{
    Adapters &a = adapters();
    std::lock_guard guard(a.lock);
    a.ofNumber[number] = adapter;
}

AdapterIdentity PortRegistry::adapterFor(int number)
{
    Adapters &a = adapters();
    std::lock_guard guard(a.lock);
    const auto found = a.ofNumber.find(number);
    return found == a.ofNumber.end() ? AdapterIdentity {} : found->second;
}

} // namespace quorvex
