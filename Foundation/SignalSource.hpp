#pragma once
#include <functional>
#include <initializer_list>

#include "Foundation/RunLoop.hpp"

namespace tarnwick {

// Delivers process signals (SIGINT, SIGTERM, ...) as callbacks on a run loop through a signalfd.
// The signals are blocked for the calling thread (and threads it starts later) while this lives.
class SignalSource {
public:
    SignalSource(RunLoop& loop, std::initializer_list<int> signals, std::function<void(int)> fn);
    ~SignalSource();
    SignalSource(const SignalSource&) = delete;
    SignalSource& operator=(const SignalSource&) = delete;

private:
    RunLoop& m_loop;
    int m_fd { -1 };
    RunLoop::Id m_watch { 0 };
    std::function<void(int)> m_fn;
};

}
