/*
 * Blocks the given signals in the constructing thread, then has the run loop watch a signalfd and
 * pass each signal's number to the callback.
 */
#include "Foundation/SignalSource.hpp"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace tarnwick {

SignalSource::SignalSource(RunLoop& loop, std::initializer_list<int> signals, std::function<void(int)> fn)
    : m_loop(loop), m_fn(std::move(fn)) {
    sigset_t mask;
    sigemptyset(&mask);
    for (int s : signals) sigaddset(&mask, s);
    // Blocking comes first: an unblocked signal would take its normal disposition instead of
    // waiting on the descriptor.
    pthread_sigmask(SIG_BLOCK, &mask, nullptr);
    m_fd = signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);
    if (m_fd < 0) return;
    m_watch = m_loop.watchFd(m_fd, fdReadable, [this](unsigned) {
        signalfd_siginfo info {};
        while (read(m_fd, &info, sizeof info) == sizeof info) m_fn(int(info.ssi_signo));
    });
}

SignalSource::~SignalSource() {
    if (m_watch) m_loop.unwatchFd(m_watch);
    if (m_fd >= 0) close(m_fd);
}

}
