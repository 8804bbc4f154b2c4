/*
 * Runs queued work against a clock that callers move by hand, while descriptors are polled in real
 * time. m_core holds the posted, timed and watched work; this class decides what time it is told.
 * advance() steps m_uptime from deadline to deadline and drains the queue at each stop, and
 * runUntil() alternates draining with pollOnce(). Work on the continuous clock is kept in
 * m_continuous and mirrored in m_core by an item that is replaced when the machine sleeps.
 */
#include "Foundation/VirtualRunLoop.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>

namespace tarnwick {

namespace {
// Deadlines computed as sums of intervals may land a hair past the advanced-to time.
constexpr double kEpsilon = 1e-9;
constexpr int kIdleRounds = 100000;
}

VirtualRunLoop::VirtualRunLoop() {
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_previous = RunLoop::installMain(this);
}

VirtualRunLoop::~VirtualRunLoop() {
    endLifetime();
    m_core.clear();
    RunLoop::installMain(m_previous);
    if (m_wakeFd >= 0) close(m_wakeFd);
}

void VirtualRunLoop::post(std::function<void()> fn) {
    // Queued before the write, so a poll woken by the descriptor finds the work.
    m_core.post(std::move(fn));
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = write(m_wakeFd, &one, sizeof one);
}

RunLoop::Id VirtualRunLoop::scheduleAt(double deadline, double tolerance, RunLoopMode mode, std::function<void()> fn) {
    // Tolerance only ever lets a real loop fire later; the virtual loop fires at the deadline itself.
    return m_core.schedule({ deadline, tolerance, mode, std::move(fn) });
}

void VirtualRunLoop::sleepMachine(double seconds) {
    m_sleptFor += seconds;
    m_wallBase += seconds;
    // Uptime stood still, so the core items are now due too late and are replaced by earlier ones.
    for (auto& [id, item] : m_continuous) {
        m_core.cancel(item.scheduled);
        scheduleContinuousItem(id);
    }
}

RunLoop::Id VirtualRunLoop::scheduleAtContinuous(double deadline, std::function<void()> fn) {
    const Id id = m_nextContinuous++;
    m_continuous[id] = { deadline, std::move(fn), 0 };
    scheduleContinuousItem(id);
    return id;
}

void VirtualRunLoop::scheduleContinuousItem(Id id) {
    auto& item = m_continuous.at(id);
    // With uptime at 1000 and no sleep yet, a deadline of 1060 is due at 1060; after 50 seconds of
    // sleep it moves to 1010. A deadline already passed is due now.
    const double due = m_uptime + std::max(item.deadline - continuousTime(), 0.0);
    item.scheduled = m_core.schedule({ due, 0, RunLoopMode::common, [this, id] {
        const auto it = m_continuous.find(id);
        if (it == m_continuous.end()) return;
        // Taken out and erased before it runs, so the callback may cancel its own id or schedule
        // again.
        auto fn = std::move(it->second.fn);
        m_continuous.erase(it);
        fn();
    } });
}

void VirtualRunLoop::cancelContinuous(Id id) {
    const auto it = m_continuous.find(id);
    if (it == m_continuous.end()) return;
    m_core.cancel(it->second.scheduled);
    m_continuous.erase(it);
}

RunLoop::Id VirtualRunLoop::watchFd(int fd, unsigned events, std::function<void(unsigned)> fn) {
    return m_core.watch({ fd, events, std::move(fn) });
}

bool VirtualRunLoop::runUntilIdle() {
    for (int round = 0; round < kIdleRounds; ++round) {
        if (m_core.runPosted() > 0) continue;
        if (m_core.runOneDue(m_uptime + kEpsilon, m_state)) continue;
        return true;
    }
    return false;
}

void VirtualRunLoop::advance(double seconds) {
    const double target = m_uptime + std::max(seconds, 0.0);
    runUntilIdle();
    double deadline = 0;
    while (m_core.nextDue(target + kEpsilon, m_state, deadline)) {
        // The clock never goes back for late items, and a deadline within the epsilon past the
        // target stops at the target.
        if (deadline > m_uptime) m_uptime = std::min(deadline, target);
        m_core.runOneDue(target + kEpsilon, m_state);
        runUntilIdle();
    }
    // A nested advance (a menu tracking inside a callback) may already have gone past the target.
    m_uptime = std::max(m_uptime, target);
    runUntilIdle();
}

bool VirtualRunLoop::pollOnce(int timeoutMs) {
    // A copy, so callbacks that change the watches do not shift the indexes: fds[i] belongs to
    // watches[i - 1], slot 0 being the wake descriptor.
    auto watches = m_core.watches();
    std::vector<pollfd> fds;
    fds.push_back({ m_wakeFd, POLLIN, 0 });
    for (const auto& [id, w] : watches) {
        short ev = 0;
        if (w.events & fdReadable) ev |= POLLIN;
        if (w.events & fdWritable) ev |= POLLOUT;
        fds.push_back({ w.fd, ev, 0 });
    }
    const int n = poll(fds.data(), fds.size(), timeoutMs);
    if (n <= 0) return false;
    if (fds[0].revents) {
        std::uint64_t v;
        [[maybe_unused]] auto r = read(m_wakeFd, &v, sizeof v);
    }
    for (std::size_t i = 1; i < fds.size(); ++i) {
        unsigned ev = 0;
        if (fds[i].revents & POLLIN) ev |= fdReadable;
        if (fds[i].revents & POLLOUT) ev |= fdWritable;
        // Also told as readable, so a watcher that only looks at that flag learns of the end.
        if (fds[i].revents & (POLLHUP | POLLERR | POLLNVAL)) ev |= fdHangup | fdReadable;
        if (ev) m_core.dispatchFd(watches[i - 1].first, ev);
    }
    return true;
}

bool VirtualRunLoop::runUntil(const std::function<bool()>& condition, double realLimit) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        runUntilIdle();
        if (condition()) return true;
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (elapsed >= realLimit) return false;
        // Waits 1 to 11 ms, so a condition that changes without waking poll is soon seen again.
        const int waitMs = int(std::min(10.0, (realLimit - elapsed) * 1000) + 1);
        pollOnce(waitMs);
    }
}

void VirtualRunLoop::run() {
    m_stopped = false;
    runUntil([this] { return m_stopped; }, 1e9);
}

void VirtualRunLoop::runNested(const std::function<bool()>& done) {
    // Restored afterwards, so nested calls give back the mode of their caller.
    const RunLoopState saved = m_state;
    m_state = RunLoopState::eventTracking;
    m_stopped = false;
    runUntil([&] { return m_stopped || done(); }, 5.0);
    m_state = saved;
}

}
