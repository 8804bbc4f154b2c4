/*
 * Drives an event loop on poll: m_core holds the posted functions, timers and watches, and a turn
 * runs what is due, then sleeps until something happens. The sleep ends through a watched
 * descriptor or one of two private ones: an eventfd that post() writes and a timerfd armed for the
 * earliest deadline. stop() sets a flag that run(), runNested() and turn() test, so it unwinds a
 * nested loop together with the outer one.
 */
#include "Foundation/PosixRunLoop.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cmath>
#include <vector>

namespace tarnwick {

namespace {
double readClock(clockid_t id) {
    timespec ts {};
    clock_gettime(id, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}
}

PosixRunLoop::PosixRunLoop(Role role) : m_isMain(role == Role::main) {
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    // The destructor puts m_previous back, so main loops that overlap must end in the reverse
    // order of their creation.
    if (m_isMain) m_previous = RunLoop::installMain(this);
}

PosixRunLoop::~PosixRunLoop() {
    endLifetime();
    m_core.clear();
    if (m_isMain) RunLoop::installMain(m_previous);
    for (int fd : { m_wakeFd, m_timerFd })
        if (fd >= 0) close(fd);
}

double PosixRunLoop::uptime() const { return readClock(CLOCK_MONOTONIC); }
double PosixRunLoop::continuousTime() const { return readClock(CLOCK_BOOTTIME); }
Date PosixRunLoop::wallDate() const { return Date { readClock(CLOCK_REALTIME) }; }

void PosixRunLoop::post(std::function<void()> fn) {
    m_core.post(std::move(fn));
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = write(m_wakeFd, &one, sizeof one);
}

RunLoop::Id PosixRunLoop::scheduleAt(double deadline, double tolerance, RunLoopMode mode, std::function<void()> fn) {
    return m_core.schedule({ deadline, tolerance, mode, std::move(fn) });
}

RunLoop::Id PosixRunLoop::watchFd(int fd, unsigned events, std::function<void(unsigned)> fn) {
    return m_core.watch({ fd, events, std::move(fn) });
}

void PosixRunLoop::stop() {
    m_stopped = true;
    // The empty function wakes a poll that is already asleep; the flag alone would go unseen until
    // another event.
    post([] {});
}

void PosixRunLoop::armTimer() {
    const double deadline = m_core.earliestDeadline(m_state);
    // Left all zero, the spec disarms the timer, as a negative deadline needs. A deadline of 12.5
    // becomes 12 s and 500000000 ns.
    itimerspec spec {};
    if (deadline >= 0) {
        const double at = std::max(deadline, 1e-9);
        spec.it_value.tv_sec = time_t(std::floor(at));
        spec.it_value.tv_nsec = long((at - std::floor(at)) * 1e9);
        if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0) spec.it_value.tv_nsec = 1;
    }
    timerfd_settime(m_timerFd, TFD_TIMER_ABSTIME, &spec, nullptr);
}

void PosixRunLoop::turn(const std::function<bool()>& done) {
    m_core.runPosted();
    // A stop() from a callback ends the turn: nothing else due runs after it.
    while (!m_stopped && m_core.runOneDue(uptime(), m_state)) m_core.runPosted();
    if (m_stopped || (done && done()) || m_core.hasPosted()) return;

    armTimer();
    // A copy, so fds[i] still pairs with watches[i - 2] when a callback adds or removes watches
    // during dispatch.
    auto watches = m_core.watches();
    std::vector<pollfd> fds { { m_wakeFd, POLLIN, 0 }, { m_timerFd, POLLIN, 0 } };
    for (const auto& [id, w] : watches) {
        short ev = 0;
        if (w.events & fdReadable) ev |= POLLIN;
        if (w.events & fdWritable) ev |= POLLOUT;
        fds.push_back({ w.fd, ev, 0 });
    }
    if (poll(fds.data(), fds.size(), -1) <= 0) return;
    std::uint64_t v;
    // Reading resets the counter; left unread, it would make the next poll return at once.
    if (fds[0].revents) [[maybe_unused]] auto r = read(m_wakeFd, &v, sizeof v);
    if (fds[1].revents) [[maybe_unused]] auto r = read(m_timerFd, &v, sizeof v);
    for (std::size_t i = 2; i < fds.size(); ++i) {
        unsigned ev = 0;
        if (fds[i].revents & POLLIN) ev |= fdReadable;
        if (fds[i].revents & POLLOUT) ev |= fdWritable;
        if (fds[i].revents & (POLLHUP | POLLERR | POLLNVAL)) ev |= fdHangup | fdReadable;
        if (ev) m_core.dispatchFd(watches[i - 2].first, ev);
    }
}

void PosixRunLoop::run() {
    m_stopped = false;
    while (!m_stopped) turn(nullptr);
}

void PosixRunLoop::runNested(const std::function<bool()>& done) {
    const RunLoopState saved = m_state;
    m_state = RunLoopState::eventTracking;
    while (!m_stopped && !done()) turn(done);
    m_state = saved;
}

}
