#include "UI/Animator.hpp"

#include <algorithm>
#include <typeinfo>

#include "UI/Element.hpp"
#include "UI/EnvironmentValues.hpp"

namespace tarnwick::ui::detail {

namespace {

constexpr double frameInterval = 1.0 / 60;

std::vector<double> valuesOf(const Element& e) {
    std::vector<double> v { e.frame.minX(), e.frame.minY(), e.frame.width(), e.frame.height() };
    const auto more = e.animatableData();
    v.insert(v.end(), more.begin(), more.end());
    return v;
}

void present(Element& e, const std::vector<double>& v) {
    e.frame = { v[0], v[1], std::max(v[2], 0.0), std::max(v[3], 0.0) };
    if (v.size() > 4) e.setAnimatableData({ v.begin() + 4, v.end() });
}

std::optional<Animation> animationFor(const Element& e, const std::optional<Transaction>& pending) {
    Transaction t = pending.value_or(Transaction {});
    for (const auto& change : e.env.get<TransactionChangesKey>()) change(t);
    if (t.disablesAnimations || !t.animation) return std::nullopt;
    if (t.honoursReduceMotion && e.env.get<ReduceMotionKey>()) return std::nullopt;
    return t.animation;
}

}

Animator::Animator(MainQueue* main, std::function<void()> redraw) : m_main(main), m_redraw(std::move(redraw)) {}

double Animator::now() const { return m_main ? m_main->loop().uptime() : 0; }

Date Animator::date() const {
    if (m_main) return m_main->loop().wallDate();
    return Date::now();
}

void Animator::wakeAt(double uptime, std::function<void()> fn) {
    if (!m_main) return;
    if (m_wake.isPending() && m_wakeAt <= uptime) return;
    m_wakeAt = uptime;
    m_wake = m_main->after(std::max(uptime - now(), 0.0), [this, fn = std::move(fn)] {
        m_wake.detach();
        fn();
    });
}

void Animator::noteChange() {
    const Transaction* t = Transaction::current();
    if (!t) return;
    // An animated change and a plain one in the same turn: the animated one wins.
    if (!m_pending || (!m_pending->animation && t->animation)) m_pending = *t;
}

bool Animator::keyedValueChanged(std::uint64_t key, const ErasedValue& value) {
    auto [it, fresh] = m_keyed.try_emplace(key, Keyed { value, m_generation });
    bool changed = false;
    if (!fresh) {
        changed = !value.equal(it->second.value.value.get(), value.value.get());
        it->second.value = value;
        if (changed) it->second.changedAt = now();
    }
    it->second.generation = m_generation;
    return changed;
}

std::optional<double> Animator::lastChange(std::uint64_t key) const {
    const auto it = m_keyed.find(key);
    return it == m_keyed.end() ? std::nullopt : it->second.changedAt;
}

std::vector<double> Animator::Track::presented(double now) const {
    if (!animation) return target;
    const double p = animation->progress(now - start);
    std::vector<double> v(target.size());
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = from[i] + (target[i] - from[i]) * p;
    return v;
}

void Animator::update(Element& root) {
    const double t = now();
    std::unordered_map<std::uint64_t, Element*> elements;
    std::unordered_map<std::uint64_t, int> seen;
    std::unordered_map<std::uint64_t, Track> tracks;
    std::function<void(Element&)> visit = [&](Element& e) {
        // Identities can repeat where one view builds several elements; the kind and the count tell them apart.
        std::uint64_t key = mix(e.identity, typeid(e).hash_code());
        key = mix(key, seen[key]++);
        elements[key] = &e;
        Track track;
        const auto target = valuesOf(e);
        const auto old = m_tracks.find(key);
        if (old == m_tracks.end() || old->second.target.size() != target.size()) {
            track.target = target;
            const auto inserted = e.insertionData();
            if (old == m_tracks.end() && inserted && inserted->size() + 4 == target.size())
                if (auto animation = m_main ? animationFor(e, m_pending) : std::nullopt) {
                    track.from = { target.begin(), target.begin() + 4 };
                    track.from.insert(track.from.end(), inserted->begin(), inserted->end());
                    track.animation = animation;
                    track.start = t;
                }
        } else if (old->second.target == target) {
            track = old->second;
        } else {
            track.target = target;
            if (auto animation = m_main ? animationFor(e, m_pending) : std::nullopt) {
                track.from = old->second.presented(t);  // where it is on screen now, mid-flight or not
                track.animation = animation;
                track.start = t;
            }
        }
        tracks.emplace(key, std::move(track));
        e.forEachChild(visit);
    };
    visit(root);
    m_tracks = std::move(tracks);
    m_elements = std::move(elements);
    m_pending.reset();
    std::erase_if(m_keyed, [&](const auto& entry) { return entry.second.generation != m_generation; });
    ++m_generation;
    show(t);
}

bool Animator::isAnimating() const {
    return std::any_of(m_tracks.begin(), m_tracks.end(), [](const auto& entry) { return entry.second.animation.has_value(); });
}

void Animator::show(double t) {
    for (auto& [key, track] : m_tracks) {
        if (!track.animation) continue;
        const bool finished = track.animation->isFinished(t - track.start);
        if (finished) track.animation.reset();
        present(*m_elements.at(key), track.presented(t));
    }
    if (isAnimating()) scheduleTick();
    else m_tick.cancel();
}

void Animator::scheduleTick() {
    if (!m_main || m_tick.isPending()) return;
    m_tick = m_main->after(frameInterval, [this] {
        m_tick.detach();
        show(now());
        if (m_redraw) m_redraw();
    });
}

}
