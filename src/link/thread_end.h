#pragma once
// Objects that each thread has one of, destroyed when that thread ends.
//
// Not a thread_local object with a destructor: the MinGW-w64 runtime (its
// emulated TLS) frees a thread's thread_local storage before it runs those
// destructors, so they run on freed memory, and crash when another thread has
// reused it meanwhile (seen: a session thread ending while the main thread
// formats a message). POSIX: a thread_local list, which glibc ends in order;
// Windows: a fiber-local slot whose callback the system runs as the thread exits.

#include <memory>

namespace quorvex {

// Calling thread: runs `end(object)` when the thread ends, the last one
// registered first. Windows: not for the thread that ends the process
// (exit()), whose objects are left to the system.
void atThreadEnd(void (*end)(void *), void *object);

// The calling thread's own T, made on first use and destroyed when the thread ends.
template <typename T> T &perThread()
{
    thread_local T *object = nullptr; // a pointer: nothing to destroy in thread_local storage
    if (!object) {
        auto made = std::make_unique<T>();
        atThreadEnd([](void *p) { delete static_cast<T *>(p); }, made.get());
        object = made.release();
    }
    return *object;
}

} // namespace quorvex
