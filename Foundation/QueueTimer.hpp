#pragma once
#include <functional>
#include <memory>
#include <optional>

namespace tarnwick {

class RunLoop;
class SerialQueue;

// A timer whose handler runs on a serial queue while its time is kept on a run loop's clock, so tests move
// it with the virtual clock and then drain the queue. Schedule and park from any thread; the change takes
// effect on the loop's next turn, counted from then. Destroying it (or the loop) ends every firing.
class QueueTimer {
public:
    QueueTimer(SerialQueue& queue, std::function<void()> handler);
    QueueTimer(RunLoop& loop, SerialQueue& queue, std::function<void()> handler);
    ~QueueTimer();
    QueueTimer(const QueueTimer&) = delete;
    QueueTimer& operator=(const QueueTimer&) = delete;

    // First firing `first` seconds from now, then every `interval` seconds (once without one), each within
    // `leeway`. Replaces any earlier schedule.
    void schedule(double first, std::optional<double> interval, double leeway);
    // Alive but silent, as if due at the distant future.
    void parkAtDistantFuture();

    // As last asked, for tests: the interval (none when parked or one-shot) and the leeway.
    std::optional<double> interval() const;
    double leeway() const;
    bool isParked() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}
