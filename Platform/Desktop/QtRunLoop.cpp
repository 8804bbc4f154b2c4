#include "Platform/Desktop/QtRunLoop.hpp"
#include "Platform/Desktop/FrameLog.hpp"

#include <QCoreApplication>
#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <cmath>
#include <ctime>
#include <utility>
#include <vector>

namespace tarnwick::platform::desktop {

namespace {
double readClock(clockid_t id) {
    timespec ts {};
    clock_gettime(id, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The timer turns running now (a nested run's inside another's) and what they asked to run as they end.
int g_dueTurns = 0;
std::vector<std::function<void()>> g_turnEnd;
}

bool QtRunLoop::atTurnEnd(std::function<void()> fn) {
    if (g_dueTurns == 0) return false;
    g_turnEnd.push_back(std::move(fn));
    return true;
}

QtRunLoop::QtRunLoop() : m_context(std::make_unique<QObject>()) {
    m_timer = new QTimer(m_context.get());
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_timer, &QTimer::timeout, m_context.get(), [this] { runDue(); });
    m_previous = RunLoop::installMain(this);
}

QtRunLoop::~QtRunLoop() {
    endLifetime();
    m_core.clear();
    m_notifiers.clear();
    RunLoop::installMain(m_previous);
}

double QtRunLoop::uptime() const { return readClock(CLOCK_MONOTONIC); }
double QtRunLoop::continuousTime() const { return readClock(CLOCK_BOOTTIME); }
Date QtRunLoop::wallDate() const { return Date { readClock(CLOCK_REALTIME) }; }

namespace {
void timedTurn(const char* kind, const std::function<void()>& fn) {
    const double begin = readClock(CLOCK_MONOTONIC);
    fn();
    const double ms = (readClock(CLOCK_MONOTONIC) - begin) * 1000;
    if (ms >= 1) (FrameLogLine() << "turn " << kind << " ").fixed(ms, 3).write();
}
}

void QtRunLoop::post(std::function<void()> fn) {
    // Queued calls to one receiver are delivered in order, from any thread.
    if (logsFrames()) return (void)QMetaObject::invokeMethod(m_context.get(), [fn = std::move(fn)] { timedTurn("post", fn); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(m_context.get(), std::move(fn), Qt::QueuedConnection);
}

RunLoop::Id QtRunLoop::scheduleAt(double deadline, double tolerance, RunLoopMode mode, std::function<void()> fn) {
    const Id id = m_core.schedule({ deadline, tolerance, mode, std::move(fn) });
    armTimer();
    return id;
}

void QtRunLoop::cancelScheduled(Id id) {
    m_core.cancel(id);
    armTimer();
}

void QtRunLoop::armTimer() {
    // An item that may wait joins one due within its tolerance, up to a frame at 30 a second: each wake costs
    // the kernel's and Qt's dispatch as well as the work (new heights for a meter join its next frame).
    const double deadline = m_core.wakeDeadline(m_state, 1.0 / 30);
    // Most turns leave the earliest deadline where it was: the armed timer stands.
    if (m_timer->isActive() && deadline == m_armedDeadline) return;
    m_armedDeadline = deadline;
    if (deadline < 0) {
        m_timer->stop();
        return;
    }
    const double wait = std::max(0.0, deadline - uptime());
    m_timer->start(int(std::ceil(wait * 1000)));
}

void QtRunLoop::runDue() {
    // Qt's timers have millisecond resolution; an item is never run before its deadline.
    // A stop() from a callback ends the turn: nothing else due runs after it.
    const auto turn = [&] {
        ++g_dueTurns;
        while (!m_stopRequested && m_core.runOneDue(uptime(), m_state)) {
        }
        --g_dueTurns;
        // A nested run's turn ends while the one around it runs: what either asked for is done now, not once the
        // nested run is over.
        for (auto& fn : std::exchange(g_turnEnd, {})) fn();
    };
    if (logsFrames())
        timedTurn("due", turn);
    else
        turn();
    armTimer();
}

RunLoop::Id QtRunLoop::watchFd(int fd, unsigned events, std::function<void(unsigned)> fn) {
    const Id id = m_core.watch({ fd, events, std::move(fn) });
    std::vector<std::unique_ptr<QSocketNotifier>> notifiers;
    auto add = [&](QSocketNotifier::Type type, unsigned bit) {
        auto n = std::make_unique<QSocketNotifier>(fd, type);
        QObject::connect(n.get(), &QSocketNotifier::activated, m_context.get(),
                         [this, id, bit] { m_core.dispatchFd(id, bit); });
        notifiers.push_back(std::move(n));
    };
    if (events & fdReadable) add(QSocketNotifier::Read, fdReadable);
    if (events & fdWritable) add(QSocketNotifier::Write, fdWritable);
    m_notifiers[id] = std::move(notifiers);
    return id;
}

void QtRunLoop::unwatchFd(Id id) {
    m_core.unwatch(id);
    // The callback may be unwatching itself from inside the notifier's signal: delete later.
    auto it = m_notifiers.find(id);
    if (it == m_notifiers.end()) return;
    for (auto& n : it->second) {
        n->setEnabled(false);
        n.release()->deleteLater();
    }
    m_notifiers.erase(it);
}

void QtRunLoop::run() {
    m_stopRequested = false;
    armTimer();
    QCoreApplication::exec();
}

void QtRunLoop::stop() {
    // Every nested run ends as well as the outer one, as on the poll loop.
    m_stopRequested = true;
    QCoreApplication::quit();
    if (m_nestedDepth > 0)
        if (auto* dispatcher = QCoreApplication::eventDispatcher()) dispatcher->wakeUp();
}

void QtRunLoop::runNested(const std::function<bool()>& done) {
    const RunLoopState saved = m_state;
    m_state = RunLoopState::eventTracking;
    ++m_nestedDepth;
    armTimer();
    // Each pass sleeps until something arrives (input, a descriptor, a timer, a post) and handles it: what
    // ends the run is always one of those.
    while (!m_stopRequested && !done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    --m_nestedDepth;
    m_state = saved;
    armTimer();
}

}
