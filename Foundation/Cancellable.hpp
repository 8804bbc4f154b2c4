#pragma once
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tarnwick {

// An owned subscription, timer or observer: cancels when destroyed.
class Cancellable {
public:
    Cancellable() = default;
    explicit Cancellable(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    Cancellable(Cancellable&& o) noexcept : m_cancel(std::exchange(o.m_cancel, nullptr)) {}
    Cancellable& operator=(Cancellable&& o) noexcept {
        if (this != &o) {
            cancel();
            m_cancel = std::exchange(o.m_cancel, nullptr);
        }
        return *this;
    }
    Cancellable(const Cancellable&) = delete;
    Cancellable& operator=(const Cancellable&) = delete;
    ~Cancellable() { cancel(); }

    void cancel() {
        if (auto fn = std::exchange(m_cancel, nullptr)) fn();
    }
    bool isActive() const { return bool(m_cancel); }

private:
    std::function<void()> m_cancel;
};

// The cancellable of an entry in a list its owner shares: once cancelled while both still live, the entry is
// marked dead (so an emission already under way skips it) and `erase(owner, entry)` takes it out.
template <class Owner, class Entry, class Erase>
Cancellable removingEntry(const std::shared_ptr<Owner>& owner, const std::shared_ptr<Entry>& entry, Erase erase) {
    return Cancellable([weakOwner = std::weak_ptr<Owner>(owner), weakEntry = std::weak_ptr<Entry>(entry), erase] {
        auto o = weakOwner.lock();
        auto e = weakEntry.lock();
        if (!o || !e) return;
        e->alive = false;
        erase(*o, e);
    });
}

// Keeps many subscriptions for an owner's lifetime ("stored in cancellables").
class CancellableSet {
public:
    void insert(Cancellable c) { m_items.push_back(std::move(c)); }
    CancellableSet& operator+=(Cancellable c) {
        insert(std::move(c));
        return *this;
    }
    void clear() { m_items.clear(); }
    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }

private:
    std::vector<Cancellable> m_items;
};

}
