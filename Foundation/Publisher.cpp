/*
 * Builds publisher stages by wrapping one subscribe function in another, so nothing upstream runs
 * until the result is called with a receiver. The request travels up to the source, values come
 * back down as bare addresses, and cancelling goes through the returned Cancellable. A stage may
 * rely on an address only during the call, so those that keep or postpone a value copy it first.
 * State is made inside the returned function, which gives each subscription its own.
 */
#include "Foundation/Publisher.hpp"

#include <optional>

namespace tarnwick {

namespace detail {

AnySubscribe emptySource() {
    return [](AnyReceiver) { return Cancellable(); };
}

// `step` is handed the next receiver instead of returning a result, because the result's type is
// unknown here; the mapped value lives inside `step` while `next` reads its address.
AnySubscribe mapValues(AnySubscribe up, ValueStep step) {
    return [up = std::move(up), step = std::move(step)](AnyReceiver r) {
        return up([step, r](const void* v) { step(v, r); });
    };
}

AnySubscribe filterValues(AnySubscribe up, ValueTest test) {
    return [up = std::move(up), test = std::move(test)](AnyReceiver r) {
        return up([test, r](const void* v) {
            if (test(v)) r(v);
        });
    };
}

AnySubscribe removeDuplicateValues(AnySubscribe up, ValueSame same, ValueCopy copy) {
    return [up = std::move(up), same = std::move(same), copy](AnyReceiver r) {
        auto last = std::make_shared<std::shared_ptr<const void>>();
        return up([last, same, copy, r](const void* v) {
            // An empty `last` means nothing has passed yet, so the first value gets through. Only
            // neighbours are compared: 1, 1, 2, 1 comes out as 1, 2, 1.
            if (*last && same(last->get(), v)) return;
            *last = copy(v);
            r(v);
        });
    };
}

AnySubscribe dropFirstValues(AnySubscribe up, int count) {
    return [up = std::move(up), count](AnyReceiver r) {
        auto left = std::make_shared<int>(count);
        return up([left, r](const void* v) {
            // With a count of 2, the values a, b, c deliver only c; a count of zero or less drops
            // nothing.
            if (*left > 0) {
                --*left;
                return;
            }
            r(v);
        });
    };
}

AnySubscribe receiveValuesOnMain(AnySubscribe up, ValueCopy copy) {
    return [up = std::move(up), copy](AnyReceiver r) {
        auto alive = std::make_shared<bool>(true);
        auto upstream = std::make_shared<Cancellable>(up([alive, r, copy](const void* v) {
            MainQueue::shared().async([alive, r, held = copy(v)] {
                // Checked when the block runs, because cancelling upstream does not take back
                // blocks already on the main queue.
                if (*alive) r(held.get());
            });
        }));
        return Cancellable([alive, upstream] {
            *alive = false;
            upstream->cancel();
        });
    };
}

AnySubscribe debounceValues(AnySubscribe up, double seconds, ValueCopy copy) {
    return [up = std::move(up), seconds, copy](AnyReceiver r) {
        auto pending = std::make_shared<WorkItem>();
        auto upstream = std::make_shared<Cancellable>(up([pending, r, seconds, copy](const void* v) {
            *pending = MainQueue::shared().after(seconds, [r, held = copy(v)] { r(held.get()); });
        }));
        return Cancellable([pending, upstream] {
            pending->cancel();
            upstream->cancel();
        });
    };
}

AnySubscribe mergeValues(AnySubscribe a, AnySubscribe b) {
    return [a = std::move(a), b = std::move(b)](AnyReceiver r) {
        // `a` is subscribed first, so when both inputs send a value on subscribing, `a`'s arrives
        // before `b`'s.
        auto ca = std::make_shared<Cancellable>(a(r));
        auto cb = std::make_shared<Cancellable>(b(r));
        return Cancellable([ca, cb] {
            ca->cancel();
            cb->cancel();
        });
    };
}

AnySubscribe combineLatestValues(std::vector<AnySubscribe> inputs, std::vector<ValueCopy> copies, LatestDelivery deliver) {
    return [inputs = std::move(inputs), copies = std::move(copies), deliver](AnyReceiver r) {
        auto latest = std::make_shared<std::vector<std::shared_ptr<const void>>>(inputs.size());
        auto subs = std::make_shared<std::vector<Cancellable>>();
        auto emitIfReady = [latest, r, deliver] {
            // A null slot marks an input that has not sent yet. With two inputs holding 1 and 2
            // that send on subscribing, the first fills its slot and stops here, and the second
            // delivers (1, 2) while the loop below is still running.
            for (const auto& value : *latest)
                if (!value) return;
            deliver(*latest, r);
        };
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            subs->push_back(inputs[i]([latest, emitIfReady, i, copy = copies[i]](const void* v) {
                (*latest)[i] = copy(v);
                emitIfReady();
            }));
        }
        return Cancellable([subs] { subs->clear(); });
    };
}

AnySubscribe signalSource(std::weak_ptr<SignalCore> signal) {
    return [signal = std::move(signal)](AnyReceiver r) {
        auto core = signal.lock();
        return core ? SignalCore::connect(core, std::move(r)) : Cancellable();
    };
}

AnySubscribe currentValueSource(std::weak_ptr<const void> value, std::weak_ptr<SignalCore> announcements) {
    return [value = std::move(value), announcements = std::move(announcements)](AnyReceiver r) {
        // The pointer aims at the value but shares ownership of the whole block that also holds
        // the signal, so locking it keeps both alive through the first delivery and the
        // connection.
        auto current = value.lock();
        if (!current) return Cancellable();
        r(current.get());
        // `current` keeps the owner of the signal alive, so the signal lives too.
        return SignalCore::connect(announcements.lock(), std::move(r));
    };
}

}

Publisher<Date> timerPublisher(double interval, double tolerance, RunLoopMode mode) {
    return detail::PublisherAccess::make<Date>([=](detail::AnyReceiver r) {
        // Made per subscription, so each subscriber's ticks count from its own start.
        auto timer = std::make_shared<Timer>(Timer::scheduled(interval, true, tolerance, [r] {
            const Date now = Clock::date();
            r(&now);
        }, mode));
        return Cancellable([timer] { timer->invalidate(); });
    });
}

}
