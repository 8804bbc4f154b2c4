#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

#include "Foundation/Cancellable.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/Signal.hpp"

namespace tarnwick {

// A stream of values that calls a subscriber for each one, with the few operators the features use.
// Every operator keeps its state per subscription, so two sinks on one publisher never share a debounce.
template <class T> class Publisher {
public:
    using Output = T;
    using Receiver = std::function<void(const T&)>;
    using SubscribeFn = std::function<Cancellable(Receiver)>;

    Publisher() : m_subscribe([](Receiver) { return Cancellable(); }) {}
    explicit Publisher(SubscribeFn subscribe) : m_subscribe(std::move(subscribe)) {}

    [[nodiscard]] Cancellable sink(Receiver receiver) const { return m_subscribe(std::move(receiver)); }

    template <class F> auto map(F f) const {
        using U = std::decay_t<std::invoke_result_t<F, const T&>>;
        auto up = m_subscribe;
        return Publisher<U>([up, f](typename Publisher<U>::Receiver r) {
            return up([f, r](const T& v) { r(f(v)); });
        });
    }

    template <class P> Publisher filter(P pred) const {
        auto up = m_subscribe;
        return Publisher([up, pred](Receiver r) { return up([pred, r](const T& v) { if (pred(v)) r(v); }); });
    }

    Publisher removeDuplicates() const {
        return removeDuplicates([](const T& a, const T& b) { return a == b; });
    }
    template <class Eq> Publisher removeDuplicates(Eq same) const {
        auto up = m_subscribe;
        return Publisher([up, same](Receiver r) {
            auto last = std::make_shared<std::optional<T>>();
            return up([last, same, r](const T& v) {
                if (*last && same(**last, v)) return;
                *last = v;
                r(v);
            });
        });
    }

    Publisher dropFirst(int count = 1) const {
        auto up = m_subscribe;
        return Publisher([up, count](Receiver r) {
            auto left = std::make_shared<int>(count);
            return up([left, r](const T& v) {
                if (*left > 0) {
                    --*left;
                    return;
                }
                r(v);
            });
        });
    }

    // Delivers each value on a later turn of the main queue, never in the turn it was sent.
    Publisher receiveOnMain() const {
        auto up = m_subscribe;
        return Publisher([up](Receiver r) {
            auto alive = std::make_shared<bool>(true);
            auto upstream = std::make_shared<Cancellable>(up([alive, r](const T& v) {
                MainQueue::shared().async([alive, r, v] {
                    if (*alive) r(v);
                });
            }));
            return Cancellable([alive, upstream] {
                *alive = false;
                upstream->cancel();
            });
        });
    }

    // Sends the latest value once `seconds` pass on the loop's clock without a newer one.
    Publisher debounce(double seconds) const {
        auto up = m_subscribe;
        return Publisher([up, seconds](Receiver r) {
            auto pending = std::make_shared<WorkItem>();
            auto upstream = std::make_shared<Cancellable>(up([pending, r, seconds](const T& v) {
                *pending = MainQueue::shared().after(seconds, [r, v] { r(v); });
            }));
            return Cancellable([pending, upstream] {
                pending->cancel();
                upstream->cancel();
            });
        });
    }

    const SubscribeFn& subscribeFunction() const { return m_subscribe; }

private:
    SubscribeFn m_subscribe;
};

// A publisher you send values into by hand.
template <class T> class Subject {
public:
    void send(const T& v) const { m_signal.emit(v); }
    // Sends nothing once the subject has gone.
    Publisher<T> publisher() const {
        return Publisher<T>([signal = m_signal.weak()](typename Publisher<T>::Receiver r) {
            return signal.connect(std::move(r));
        });
    }
    [[nodiscard]] Cancellable sink(typename Publisher<T>::Receiver r) const { return m_signal.connect(std::move(r)); }

private:
    Signal<T> m_signal;
};

template <class T> Publisher<T> merge(const Publisher<T>& a, const Publisher<T>& b) {
    return Publisher<T>([a, b](typename Publisher<T>::Receiver r) {
        auto ca = std::make_shared<Cancellable>(a.sink(r));
        auto cb = std::make_shared<Cancellable>(b.sink(r));
        return Cancellable([ca, cb] {
            ca->cancel();
            cb->cancel();
        });
    });
}

// Emits a tuple of the latest value of each input once every input has sent one.
template <class... Ts> Publisher<std::tuple<Ts...>> combineLatest(const Publisher<Ts>&... inputs) {
    static_assert(sizeof...(Ts) >= 2 && sizeof...(Ts) <= 4);
    return Publisher<std::tuple<Ts...>>([inputs...](typename Publisher<std::tuple<Ts...>>::Receiver r) {
        auto latest = std::make_shared<std::tuple<std::optional<Ts>...>>();
        auto subs = std::make_shared<std::vector<Cancellable>>();
        auto emitIfReady = [latest, r] {
            const bool ready = std::apply([](const auto&... o) { return (o.has_value() && ...); }, *latest);
            if (ready) r(std::apply([](const auto&... o) { return std::tuple<Ts...>(*o...); }, *latest));
        };
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (subs->push_back(inputs.sink([latest, emitIfReady](const Ts& v) {
                std::get<I>(*latest) = v;
                emitIfReady();
            })), ...);
        }(std::index_sequence_for<Ts...> {});
        return Cancellable([subs] { subs->clear(); });
    });
}

// The current wall date every `interval` seconds while subscribed, from the first tick on.
inline Publisher<Date> timerPublisher(double interval, double tolerance = 0,
                                      RunLoopMode mode = RunLoopMode::common) {
    return Publisher<Date>([=](Publisher<Date>::Receiver r) {
        auto timer = std::make_shared<Timer>(Timer::scheduled(interval, true, tolerance, [r] { r(Clock::date()); }, mode));
        return Cancellable([timer] { timer->invalidate(); });
    });
}

}
