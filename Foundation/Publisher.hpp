#pragma once
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/Signal.hpp"

namespace tarnwick {

template <class T> class Publisher;

namespace detail {

// The operators work on values passed by address, so each is compiled once, in Publisher.cpp; a
// Publisher<T> only says which type the addresses point at. Per value type there remain a copy and an
// equality test, and per callable a single wrapper.
using AnySubscribe = std::function<Cancellable(AnyReceiver)>;
using ValueCopy = std::shared_ptr<const void> (*)(const void* value);
using ValueStep = std::function<void(const void* value, const AnyReceiver& next)>;
using ValueTest = std::function<bool(const void* value)>;
using ValueSame = std::function<bool(const void* a, const void* b)>;
using LatestDelivery = void (*)(const std::vector<std::shared_ptr<const void>>& latest, const AnyReceiver& next);

template <class T> std::shared_ptr<const void> copyValue(const void* value) {
    return std::make_shared<const T>(*static_cast<const T*>(value));
}
template <class T> bool equalValues(const void* a, const void* b) {
    return bool(*static_cast<const T*>(a) == *static_cast<const T*>(b));
}
template <class... Ts> void deliverLatest(const std::vector<std::shared_ptr<const void>>& latest, const AnyReceiver& next) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        const std::tuple<Ts...> values(*static_cast<const Ts*>(latest[I].get())...);
        next(&values);
    }(std::index_sequence_for<Ts...> {});
}

AnySubscribe emptySource();
AnySubscribe mapValues(AnySubscribe up, ValueStep step);
AnySubscribe filterValues(AnySubscribe up, ValueTest test);
AnySubscribe removeDuplicateValues(AnySubscribe up, ValueSame same, ValueCopy copy);
AnySubscribe dropFirstValues(AnySubscribe up, int count);
AnySubscribe receiveValuesOnMain(AnySubscribe up, ValueCopy copy);
AnySubscribe debounceValues(AnySubscribe up, double seconds, ValueCopy copy);
AnySubscribe mergeValues(AnySubscribe a, AnySubscribe b);
AnySubscribe combineLatestValues(std::vector<AnySubscribe> inputs, std::vector<ValueCopy> copies, LatestDelivery deliver);
// Sends nothing once the signal has gone.
AnySubscribe signalSource(std::weak_ptr<SignalCore> signal);
// Sends the current value to each new subscriber, then what the signal announces; nothing once the value
// has gone (`value` shares the lifetime of whatever holds the signal).
AnySubscribe currentValueSource(std::weak_ptr<const void> value, std::weak_ptr<SignalCore> announcements);

struct PublisherAccess {
    template <class T> static const AnySubscribe& source(const Publisher<T>& p) { return p.m_subscribe; }
    template <class T> static Publisher<T> make(AnySubscribe s) { return Publisher<T>(std::move(s), 0); }
};

}

// A stream of values that calls a subscriber for each one, with the few operators the features use.
// Every operator keeps its state per subscription, so two sinks on one publisher never share a debounce.
template <class T> class Publisher {
public:
    using Output = T;
    using Receiver = std::function<void(const T&)>;
    using SubscribeFn = std::function<Cancellable(Receiver)>;

    Publisher() : m_subscribe(tarnwick::detail::emptySource()) {}
    explicit Publisher(SubscribeFn subscribe)
        : m_subscribe([subscribe = std::move(subscribe)](tarnwick::detail::AnyReceiver r) {
              return subscribe(Receiver([r = std::move(r)](const T& v) { r(&v); }));
          }) {}

    // Takes any callable of `const T&`; like a std::function, it may keep state of its own (a mutable lambda).
    template <class F> [[nodiscard]] Cancellable sink(F&& receiver) const {
        return m_subscribe([receiver = std::forward<F>(receiver)](const void* v) mutable { receiver(*static_cast<const T*>(v)); });
    }

    template <class F> auto map(F f) const {
        using U = std::decay_t<std::invoke_result_t<F, const T&>>;
        return Publisher<U>(tarnwick::detail::mapValues(m_subscribe,
                                                        [f](const void* v, const tarnwick::detail::AnyReceiver& next) {
                                                            const U& u = f(*static_cast<const T*>(v));
                                                            next(&u);
                                                        }),
                            0);
    }

    template <class P> Publisher filter(P pred) const {
        return Publisher(tarnwick::detail::filterValues(m_subscribe,
                                                        [pred](const void* v) { return bool(pred(*static_cast<const T*>(v))); }),
                         0);
    }

    Publisher removeDuplicates() const {
        return Publisher(tarnwick::detail::removeDuplicateValues(m_subscribe, &tarnwick::detail::equalValues<T>,
                                                                 &tarnwick::detail::copyValue<T>),
                         0);
    }
    template <class Eq> Publisher removeDuplicates(Eq same) const {
        return Publisher(tarnwick::detail::removeDuplicateValues(
                             m_subscribe,
                             [same](const void* a, const void* b) {
                                 return bool(same(*static_cast<const T*>(a), *static_cast<const T*>(b)));
                             },
                             &tarnwick::detail::copyValue<T>),
                         0);
    }

    Publisher dropFirst(int count = 1) const { return Publisher(tarnwick::detail::dropFirstValues(m_subscribe, count), 0); }

    // Delivers each value on a later turn of the main queue, never in the turn it was sent.
    Publisher receiveOnMain() const {
        return Publisher(tarnwick::detail::receiveValuesOnMain(m_subscribe, &tarnwick::detail::copyValue<T>), 0);
    }

    // Sends the latest value once `seconds` pass on the loop's clock without a newer one.
    Publisher debounce(double seconds) const {
        return Publisher(tarnwick::detail::debounceValues(m_subscribe, seconds, &tarnwick::detail::copyValue<T>), 0);
    }

private:
    template <class> friend class Publisher;
    friend struct tarnwick::detail::PublisherAccess;
    // The second parameter only tells this constructor from the public one.
    Publisher(tarnwick::detail::AnySubscribe subscribe, int) : m_subscribe(std::move(subscribe)) {}

    tarnwick::detail::AnySubscribe m_subscribe;
};

// A publisher you send values into by hand.
template <class T> class Subject {
public:
    void send(const T& v) const { m_signal.emit(v); }
    // Sends nothing once the subject has gone.
    Publisher<T> publisher() const {
        return tarnwick::detail::PublisherAccess::make<T>(tarnwick::detail::signalSource(m_signal.weakCore()));
    }
    [[nodiscard]] Cancellable sink(typename Publisher<T>::Receiver r) const { return m_signal.connect(std::move(r)); }

private:
    Signal<T> m_signal;
};

template <class T> Publisher<T> merge(const Publisher<T>& a, const Publisher<T>& b) {
    using Access = tarnwick::detail::PublisherAccess;
    return Access::make<T>(tarnwick::detail::mergeValues(Access::source(a), Access::source(b)));
}

// Emits a tuple of the latest value of each input once every input has sent one.
template <class... Ts> Publisher<std::tuple<Ts...>> combineLatest(const Publisher<Ts>&... inputs) {
    static_assert(sizeof...(Ts) >= 2 && sizeof...(Ts) <= 4);
    using Access = tarnwick::detail::PublisherAccess;
    return Access::make<std::tuple<Ts...>>(tarnwick::detail::combineLatestValues(
        { Access::source(inputs)... }, { &tarnwick::detail::copyValue<Ts>... }, &tarnwick::detail::deliverLatest<Ts...>));
}

// The current wall date every `interval` seconds while subscribed, from the first tick on.
Publisher<Date> timerPublisher(double interval, double tolerance = 0, RunLoopMode mode = RunLoopMode::common);

}
