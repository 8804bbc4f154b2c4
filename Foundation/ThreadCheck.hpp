#pragma once
#include <atomic>
#include <thread>

namespace tarnwick::detail {

// In debug builds, binds an object to the first thread that uses it and stops the program when another
// thread uses it later: a model touched from two threads is a data race, found here at its first step.
// Release builds keep nothing and check nothing.
class ThreadBinding {
public:
#ifndef NDEBUG
    void check(const char* what) const {
        const std::thread::id self = std::this_thread::get_id();
        std::thread::id expected {};
        if (m_thread.compare_exchange_strong(expected, self) || expected == self) return;
        misuse(what);
    }

private:
    [[noreturn]] static void misuse(const char* what);
    mutable std::atomic<std::thread::id> m_thread {};
#else
    void check(const char*) const {}
#endif
};

}
