#include "UI/Animator.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <typeinfo>

#include "Platform/DisplayRate.hpp"
#include "UI/Damage.hpp"
#include "UI/Element.hpp"
#include "UI/EnvironmentValues.hpp"
#include "UI/ScrollVisibility.hpp"

namespace tarnwick::ui::detail {

namespace {

// How late a frame may come, as a share of the display's interval, and still be drawn at once.
constexpr double kLateTickSlack = 0.12;

// Whether the frame a track's target holds (its first four values) is `frame`.
bool targetsFrame(const std::vector<double>& target, const Rect& frame) {
    return target.size() >= 4 && target[0] == frame.minX() && target[1] == frame.minY() && target[2] == frame.width() && target[3] == frame.height();
}

// Its frame, then `more`, the rest of its animatable data.
std::vector<double> valuesOf(const Element& e, const std::vector<double>& more) {
    std::vector<double> v;
    v.reserve(4 + more.size());
    v.insert(v.end(), { e.frame.minX(), e.frame.minY(), e.frame.width(), e.frame.height() });
    v.insert(v.end(), more.begin(), more.end());
    return v;
}

// The values past the frame go through `tail`, kept by the caller, and only where `withTail`.
void present(Element& e, const std::vector<double>& v, std::vector<double>& tail, bool withTail = true) {
    e.frame = { v[0], v[1], std::max(v[2], 0.0), std::max(v[3], 0.0) };
    if (v.size() <= 4 || !withTail) return;
    tail.assign(v.begin() + 4, v.end());
    e.setAnimatableData(tail);
}

// Outermost first; an animation of a value whose value did not change in this update changes nothing.
void applyChanges(const TransactionChange* c, Transaction& t) {
    if (!c) return;
    applyChanges(c->outer.get(), t);
    if (!c->open || *c->open) c->change(t);
}

}

std::optional<Animation> Animator::animationFor(const Element& e) {
    // Elements in a row of the tree mostly share the changes above them, which stay as they are through an update.
    const auto changes = e.env.get<TransactionChangesKey>();
    if (!m_applied || changes.get() != m_appliedChanges) {
        m_applied = m_pending.value_or(Transaction {});
        applyChanges(changes.get(), *m_applied);
        m_appliedChanges = changes.get();
    }
    const Transaction& t = *m_applied;
    if (t.disablesAnimations || !t.animation) return std::nullopt;
    if (t.honoursReduceMotion && e.env.get<ReduceMotionKey>()) return std::nullopt;
    return t.animation;
}

namespace {

// Whether `e` is drawn from `root`: a child of each element above it, or leaving one. What a reader built while
// placed and then replaced stays with the animator until the next update, pointing up at the reader, but is no
// longer its child.
bool reachable(const Element& e, const Element& root) {
    for (const Element* a = &e; a != &root; a = a->parent) {
        const Element* parent = a->parent;
        if (!parent) return false;
        bool child = std::any_of(parent->removing.begin(), parent->removing.end(), [&](const auto& r) { return r.second == a; });
        if (!child) parent->forEachChild([&](Element& c) { child = child || &c == a; });
        if (!child) return false;
    }
    return true;
}

}

Animator::Animator(MainQueue* main, std::function<void()> redraw) : m_main(main), m_redraw(std::move(redraw)) {}

Animator::~Animator() = default;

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
        // Nothing a view shows for the time is seen until the panel shows again.
        if (!m_shown) m_deferredWake = std::move(fn);
        else fn();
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
        // A place whose view now animates a value of another type has changed; its old value is not compared.
        changed = it->second.value.equal != value.equal || !value.equal(it->second.value.value.get(), value.value.get());
        it->second.value = value;
        if (changed) it->second.changedAt = now();
    }
    it->second.generation = m_generation;
    return changed;
}

std::shared_ptr<const TransactionChange> Animator::keyedAnimation(std::uint64_t key, const ErasedValue& value, const std::optional<Animation>& animation,
                                                                  const std::shared_ptr<const TransactionChange>& outer) {
    const bool changed = keyedValueChanged(key, value);
    Keyed& k = m_keyed.at(key);
    if (!k.open || k.animation != animation) {
        k.open = std::make_shared<bool>(false);
        k.animation = animation;
        k.change.reset();
    }
    if (changed) {
        *k.open = true;
        m_opened.push_back(k.open);
    }
    return TransactionChange::under(k.change, outer, [&] {
        return std::make_shared<const TransactionChange>(
            TransactionChange { [animation](Transaction& t) { t.animation = animation; }, k.open, outer });
    });
}

void Animator::keepKeyedValues(const std::vector<std::uint64_t>& keys) {
    for (std::uint64_t key : keys)
        if (auto it = m_keyed.find(key); it != m_keyed.end()) it->second.generation = m_generation;
}

std::optional<double> Animator::lastChange(std::uint64_t key) const {
    const auto it = m_keyed.find(key);
    return it == m_keyed.end() ? std::nullopt : it->second.changedAt;
}

namespace {

// A spring that runs once follows the oscillator from where it starts, velocity included; anything else
// follows its progress curve.
bool followsOscillator(const Animation& a) { return a.kind() == Animation::Kind::spring && !a.repeats(); }

}

void Animator::Track::begin(const Animation& a, double now, std::vector<double> startValues, std::vector<double> startVelocity, SpringSteps* steps) {
    animation = a;
    start = now;
    from = std::move(startValues);
    velocity = std::move(startVelocity);
    velocity.resize(target.size(), 0);
    end = now + a.totalDuration();
    steadyTail = true;
    for (std::size_t i = 4; i < target.size() && steadyTail; ++i) steadyTail = i < from.size() && from[i] == target[i] && velocity[i] == 0;
    tailShown = false;
    if (followsOscillator(a)) {
        double settle = 0;
        for (std::size_t i = 0; i < target.size(); ++i)
            settle = std::max(settle, steps ? steps->settlingTime(a, from[i] - target[i], velocity[i] / a.speedFactor())
                                            : springSettlingTime(a.stiffness(), a.damping(), from[i] - target[i], velocity[i] / a.speedFactor()));
        end = now + a.delayTime() + settle / a.speedFactor();
    }
}

std::vector<double> Animator::Track::presented(double now) const {
    std::vector<double> v;
    presented(now, v);
    return v;
}

std::size_t Animator::SpringSteps::KeyHash::operator()(const Key& k) const {
    std::uint64_t h = 0;
    for (std::uint64_t w : k.words) h = mix(h, w);
    return std::size_t(h);
}

namespace {

// The value kept under `key`, worked out by `work` the first time (counted in `workedOut`).
template <class Map, class Key, class Work> double kept(Map& map, const Key& key, std::size_t& workedOut, const Work& work) {
    const auto [it, fresh] = map.try_emplace(key, 0.0);
    if (fresh) {
        ++workedOut;
        it->second = work();
    }
    return it->second;
}

}

SpringMoment Animator::SpringSteps::moment(const Animation& a, double t) {
    const double stiffness = a.stiffness(), damping = a.damping();
    const Key key { { Hasher::bits(stiffness), Hasher::bits(damping), Hasher::bits(t), 0, 0 } };
    for (const auto& [k, m] : moments)
        if (k == key) return m;
    ++workedOut;
    return moments.emplace_back(key, SpringMoment(stiffness, damping, t)).second;
}

double Animator::SpringSteps::settlingTime(const Animation& a, double x0, double v0) {
    const double stiffness = a.stiffness(), damping = a.damping();
    if (x0 == 0 && v0 == 0) return springSettlingTime(stiffness, damping, x0, v0);
    const Key key { { Hasher::bits(stiffness), Hasher::bits(damping), Hasher::bits(x0), Hasher::bits(v0), 0 } };
    return kept(settling, key, workedOut, [&] { return springSettlingTime(stiffness, damping, x0, v0); });
}

void Animator::Track::presented(double now, std::vector<double>& v, SpringSteps* steps) const {
    if (!animation || now >= end) {
        v = target;
        return;
    }
    const Animation& a = *animation;
    v.resize(target.size());
    if (followsOscillator(a)) {
        const double t = (now - start - a.delayTime()) * a.speedFactor();
        if (t <= 0) {
            v = from;
            return;
        }
        const double speed = a.speedFactor();
        const SpringMoment moment = steps ? steps->moment(a, t) : SpringMoment(a.stiffness(), a.damping(), t);
        for (std::size_t i = 0; i < v.size(); ++i) {
            const double x0 = from[i] - target[i], v0 = velocity[i] / speed;
            // A value at rest where it ends stays there: most of a view's values do not move.
            if (x0 == 0 && v0 == 0) v[i] = target[i] + 0.0;
            else v[i] = target[i] + moment.offset(x0, v0);
        }
        return;
    }
    const double p = a.progress(now - start);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = from[i] + (target[i] - from[i]) * p;
}

std::vector<double> Animator::Track::velocityAt(double now) const {
    std::vector<double> v(target.size(), 0);
    if (!animation || now >= end) return v;
    const Animation& a = *animation;
    if (followsOscillator(a)) {
        const double t = (now - start - a.delayTime()) * a.speedFactor();
        if (t <= 0) return v;
        const SpringMoment moment(a.stiffness(), a.damping(), t);
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = a.speedFactor() * moment.state(from[i] - target[i], velocity[i] / a.speedFactor()).velocity;
        return v;
    }
    const double h = 1e-4, e = now - start, lo = std::max(e - h, 0.0);
    const double rate = (a.progress(e + h) - a.progress(lo)) / (e + h - lo);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = (target[i] - from[i]) * rate;
    return v;
}

bool Animator::collect(Element& root, bool keeps) {
    ++m_pass;
    m_visits.clear();
    const Tree* tree = root.tree;
    std::vector<std::uint64_t> made;
    std::unordered_map<std::uint64_t, int> seen;
    // What is built while placed is built anew inside a kept subtree.
    std::unordered_set<const Element*> aboveLate;
    if (keeps)
        for (const Element* e : tree->lateBuilders)
            for (const Element* a = e; a && aboveLate.insert(a).second;) a = a->parent;
    std::uint32_t length = 0;
    bool failed = false;
    std::function<void(Element&, std::uint64_t, std::size_t)> visit = [&](Element& e, std::uint64_t parent, std::size_t index) {
        if (failed) return;
        // Identities can repeat where one view builds several elements; the kind and the count tell them apart.
        const std::uint64_t base = mix(e.identity, typeid(e).hash_code());
        const std::uint64_t key = mix(base, keeps ? 0 : seen[base]++);
        auto [it, fresh] = m_entries.try_emplace(key);
        Entry& entry = it->second;
        if (fresh) {
            entry.key = key;
            made.push_back(key);
        } else if (keeps && (entry.seenIn == m_pass || (entry.element != &e && entry.element && entry.element->tree == tree && reachable(*entry.element, root)))) {
            // Found twice, or held by an element still in the tree: only counting tells them apart.
            failed = true;
            return;
        }
        entry.seenIn = m_pass;
        entry.next = &e;
        if (keeps && entry.element == &e && entry.order < m_order.size() && m_order[entry.order].entry == &entry && !aboveLate.count(&e)) {
            // The last tree's very element with nothing built anew under it, taken over itself or with what holds
            // it: where it stands as it stood, nothing under it moved or changed.
            const auto standing = tree->takenOver.find(&e);
            const bool stands = standing != tree->takenOver.end() ? standing->second.frame == e.frame && standing->second.placed == e.placed
                                                                    : targetsFrame(entry.track.target, e.frame);
            if (stands) {
                entry.keptIn = m_pass;
                const std::uint32_t size = m_order[entry.order].size;
                m_visits.push_back({ &entry, &e, parent, index, size, true });
                length += size;
                return;
            }
        }
        const std::size_t at = m_visits.size();
        const std::uint32_t start = length++;
        m_visits.push_back({ &entry, &e, parent, index, 0, false });
        std::size_t child = 0;
        e.forEachChild([&](Element& c) { visit(c, key, child++); });
        m_visits[at].size = length - start;
    };
    visit(root, 0, 0);
    if (failed) {
        for (std::uint64_t key : made) m_entries.erase(key);
        return false;
    }
    m_repeats = std::any_of(seen.begin(), seen.end(), [](const auto& entry) { return entry.second > 1; });
    return true;
}

void Animator::update(Element& root) {
    const double t = now();
    m_applied.reset();
    m_springSteps.settling.clear();
    if (m_repeats || !root.tree || !collect(root, true)) collect(root, false);

    // What the last tree held that this one does not, passing over what was kept.
    m_gone.clear();
    for (std::size_t i = 0; i < m_order.size();) {
        Entry* entry = m_order[i].entry;
        if (entry->keptIn == m_pass) {
            i += m_order[i].size;
            continue;
        }
        if (entry->seenIn != m_pass) {
            entry->goneIn = m_pass;
            m_gone.push_back(entry);
        }
        ++i;
    }
    std::vector<Removal> started;
    if (!m_gone.empty()) beginRemovals(started, t);

    std::vector<bool> reclaimed(m_removals.size(), false);
    std::vector<Entry*> running;
    m_nextOrder.clear();
    m_nextOrder.reserve(m_order.size());
    for (const Visit& v : m_visits) {
        Entry& entry = *v.entry;
        entry.place = { v.parent, v.index };
        entry.next = nullptr;
        if (v.kept) {
            const std::uint32_t from = entry.order;
            for (std::uint32_t i = 0; i < v.size; ++i) {
                const Slot slot = m_order[from + i];
                slot.entry->order = std::uint32_t(m_nextOrder.size());
                m_nextOrder.push_back(slot);
            }
            continue;
        }
        ++m_visited;
        entry.order = std::uint32_t(m_nextOrder.size());
        m_nextOrder.push_back({ &entry, v.size });
        Element& e = *v.element;
        const Element* previous = entry.element;
        entry.element = &e;
        Track& old = entry.track;
        const auto more = e.animatableData();
        const std::size_t size = 4 + more.size();
        const auto changed = previous ? e.replacing(*previous) : std::nullopt;
        if (!previous || old.target.size() != size) {
            Track track;
            track.target = valuesOf(e, more);
            // Back while its removal runs: from where the leaving view is on screen.
            const Track* leaving = !previous ? reclaim(entry.key, reclaimed) : nullptr;
            const auto inserted = e.insertionData();
            auto animation = m_main ? animationFor(e) : std::nullopt;
            if (animation && leaving && leaving->target.size() == size) {
                track.begin(*animation, t, leaving->presented(t), leaving->velocityAt(t), &m_springSteps);
            } else if (animation && !leaving && !previous && inserted && inserted->size() + 4 == size) {
                std::vector<double> from { track.target.begin(), track.target.begin() + 4 };
                from.insert(from.end(), inserted->begin(), inserted->end());
                track.begin(*animation, t, std::move(from), {}, &m_springSteps);
            }
            old = std::move(track);
        } else if (changed || !targetsFrame(old.target, e.frame) || !std::equal(more.begin(), more.end(), old.target.begin() + 4)) {
            Track track;
            track.target = valuesOf(e, more);
            if (auto animation = m_main ? animationFor(e) : std::nullopt) {
                // From where it is on screen now, mid-flight or not, and as fast as it moves there.
                auto from = old.presented(t);
                auto velocity = old.velocityAt(t);
                if (changed && changed->size() + 4 == size)
                    for (std::size_t i = 4; i < size; ++i) from[i] = (*changed)[i - 4], velocity[i] = 0;
                track.begin(*animation, t, std::move(from), std::move(velocity), &m_springSteps);
            }
            old = std::move(track);
        }
        if (entry.track.animation) running.push_back(&entry);
    }
    // What animated in a subtree kept as it stood animates on.
    for (Entry* entry : m_running)
        if (entry->goneIn != m_pass && (entry->seenIn != m_pass || entry->keptIn == m_pass) && entry->track.animation) running.push_back(entry);
    m_running = std::move(running);
    for (Entry* entry : m_gone) m_entries.erase(entry->key);
    m_gone.clear();
    std::swap(m_order, m_nextOrder);
    m_byElementStale = true;

    std::vector<Removal> removals;
    for (std::size_t i = 0; i < m_removals.size(); ++i)
        if (reclaimed[i]) detach(m_removals[i]);
        else removals.push_back(std::move(m_removals[i]));
    for (auto& r : started) removals.push_back(std::move(r));
    m_removals = std::move(removals);
    anchorRemovals();

    m_pending.reset();
    m_applied.reset();
    std::erase_if(m_keyed, [&](const auto& entry) { return entry.second.generation != m_generation; });
    closeOpened();
    ++m_generation;
    show(t);
}

bool Animator::retarget(const Element& element, std::size_t at, const std::vector<double>& values, const Animation& animation,
                        std::optional<double> begunAt) {
    if (!m_main) return false;
    // Found without making the map of every element where it can be: a new target comes a few times a second.
    Entry* found = nullptr;
    for (Entry* running : m_running)
        if (running->element == &element) found = running;
    if (!found && !m_byElementStale) {
        const auto it = m_byElement.find(&element);
        if (it != m_byElement.end()) found = it->second;
    }
    for (std::size_t i = 0; !found && i < m_order.size(); ++i)
        if (m_order[i].entry->element == &element) found = m_order[i].entry;
    if (!found) return false;
    Entry& entry = *found;
    Track& track = entry.track;
    if (4 + at + values.size() != track.target.size()) return false;
    double t = now();
    if (begunAt) t = std::max(std::min(*begunAt, t), track.animation ? track.start : -std::numeric_limits<double>::infinity());
    auto from = track.presented(t);
    auto velocity = track.velocityAt(t);
    std::copy(values.begin(), values.end(), track.target.begin() + std::ptrdiff_t(4 + at));
    if (element.env.get<ReduceMotionKey>()) track.animation.reset();
    else track.begin(animation, t, std::move(from), std::move(velocity));
    if (std::find(m_running.begin(), m_running.end(), &entry) == m_running.end()) m_running.push_back(&entry);
    ++m_motionChanges;
    // A wake set for where unseen motion ends comes too late for this one's frames.
    if (!m_tickDraws) m_tick.cancel();
    if (!track.animation) {
        // Dated back or not, what else runs is shown as it is now.
        show(now());
        if (m_redraw) m_redraw();
    } else {
        scheduleTick();
    }
    return true;
}

const std::unordered_map<const Element*, Animator::Entry*>& Animator::entriesByElement() {
    if (m_byElementStale) {
        m_byElement.clear();
        for (auto& [key, entry] : m_entries)
            if (entry.element) m_byElement[entry.element] = &entry;
        m_byElementStale = false;
    }
    return m_byElement;
}

void Animator::moved(const Element& content, Point by) {
    const auto shift = [&](Track& t) {
        if (t.target.size() < 2) return;
        t.target[0] += by.x, t.target[1] += by.y;
        if (t.animation && t.from.size() >= 2) t.from[0] += by.x, t.from[1] += by.y;
    };
    spoilRecorded(&content);
    // What holds the content may draw where it scrolled to (indicators).
    for (const Element* a = &content; a; a = a->parent)
        if (a->calls) a->calls->valid = false;
    const auto& byElement = entriesByElement();
    std::function<void(const Element&)> visit = [&](const Element& e) {
        if (e.recorded) e.recorded->valid = false;
        if (e.calls) e.calls->valid = false;
        if (const auto entry = byElement.find(&e); entry != byElement.end()) shift(entry->second->track);
        // What left this container is drawn by it from the retired tree, and moves with it.
        for (auto& r : m_removals) {
            if (r.anchor != &e) continue;
            for (auto& [key, track] : r.tracks) shift(track);
            for (auto& [key, element] : r.elements) element->frame = element->frame.offsetBy(by.x, by.y);
        }
        e.forEachChild(visit);
    };
    visit(content);
    // Placing set the frames of what animates to their targets; they show this moment's values again.
    if (isAnimating()) {
        const std::size_t removals = m_removals.size();
        show(now());
        if (m_removals.size() < removals && removalsEnded) removalsEnded();
    }
    // More than animations moved.
    m_shownMoving.clear();
    if (m_redraw) m_redraw();
}

const Animator::Track* Animator::reclaim(std::uint64_t key, std::vector<bool>& reclaimed) const {
    for (std::size_t i = 0; i < m_removals.size(); ++i) {
        const auto it = m_removals[i].tracks.find(key);
        if (it == m_removals[i].tracks.end()) continue;
        reclaimed[i] = true;
        return &it->second;
    }
    return nullptr;
}

void Animator::beginRemovals(std::vector<Removal>& out, double t) {
    if (!m_main) return;
    for (Entry* gone : m_gone) {
        const Place& place = gone->place;
        const auto parent = m_entries.find(place.parent);
        // Only the outermost view that left, and only where its container is still there to draw it.
        if (parent == m_entries.end() || parent->second.seenIn != m_pass || !parent->second.element || !parent->second.next) continue;
        const auto animation = animationFor(*parent->second.next);
        if (!animation) continue;
        // The last tree's elements: nothing of this update is in the entries yet.
        const auto& keyOf = entriesByElement();
        Removal r { gone->element, gone->key, place.parent, place.index };
        bool transitions = false;
        std::function<void(Element&)> collect = [&](Element& inner) {
            // An element made since the last frame has no track yet; its children may.
            const auto known = keyOf.find(&inner);
            if (known == keyOf.end()) {
                inner.forEachChild(collect);
                return;
            }
            const std::uint64_t k = known->second->key;
            // What left with it goes from the entries as this update ends: its track moves to the removal.
            Entry& was = *known->second;
            Track track = was.goneIn == m_pass ? std::move(was.track) : was.track;
            if (const auto removed = inner.removalData(); removed && removed->size() + 4 == track.target.size()) {
                const auto from = track.presented(t);
                const auto velocity = track.velocityAt(t);
                track.target.resize(4);
                track.target.insert(track.target.end(), removed->begin(), removed->end());
                track.begin(*animation, t, from, velocity, &m_springSteps);
                r.end = std::max(r.end, track.end);
                transitions = true;
            }
            r.tracks.emplace(k, std::move(track));
            r.elements.emplace(k, &inner);
            inner.forEachChild(collect);
        };
        collect(*gone->element);
        if (!transitions) continue;
        for (auto& [key, track] : r.tracks)
            if (track.animation) r.playing.list.emplace_back(&track, r.elements.at(key));
        r.serial = m_nextRemoval++;
        out.push_back(std::move(r));
    }
}

void Animator::anchorRemovals() {
    for (auto& r : m_removals) {
        if (r.anchor) std::erase_if(r.anchor->removing, [&](const auto& entry) { return entry.second == r.element; });
        r.anchor = nullptr;
    }
    for (auto& r : m_removals) {
        r.host.reset();
        if (const auto it = m_entries.find(r.parent); it != m_entries.end()) r.anchor = it->second.element;
        // A container that is itself leaving keeps drawing what left it earlier.
        for (auto& other : m_removals)
            if (!r.anchor && &other != &r)
                if (const auto it = other.elements.find(r.parent); it != other.elements.end()) r.anchor = it->second, r.host = other.key;
        if (r.anchor) r.anchor->removing.emplace_back(r.index, r.element);
    }
    std::erase_if(m_removals, [](const Removal& r) { return !r.anchor; });
}

void Animator::detach(Removal& r) {
    spoilRecorded(r.anchor);
    if (r.anchor) std::erase_if(r.anchor->removing, [&](const auto& entry) { return entry.second == r.element; });
    r.anchor = nullptr;
}

void Animator::retire(std::unique_ptr<Tree> tree) {
    if (!tree) return;
    const bool used = std::any_of(m_removals.begin(), m_removals.end(), [&](const Removal& r) { return r.element->tree == tree.get(); });
    if (used) m_retired.push_back(std::move(tree));
}

void Animator::releaseRemovals() {
    for (auto& r : m_removals) detach(r);
    m_removals.clear();
    m_retired.clear();
}

bool Animator::isAnimating() const {
    return !m_removals.empty() || !m_running.empty();
}

std::unordered_set<const Element*> Animator::moving() const {
    std::unordered_set<const Element*> out;
    const auto mark = [&](const Element* e) {
        for (; e && out.insert(e).second; e = e->parent) {}
    };
    for (const Entry* entry : m_running) mark(entry->element);
    for (const auto& r : m_removals) mark(r.anchor);
    return out;
}

std::optional<std::uint64_t> Animator::removalOf(const Element* element) const {
    for (const auto& r : m_removals)
        for (const auto& [key, e] : r.elements)
            if (e == element) return r.serial;
    return std::nullopt;
}

bool Animator::isRemoving(std::uint64_t removal) const {
    return std::any_of(m_removals.begin(), m_removals.end(), [&](const Removal& r) { return r.serial == removal; });
}

void Animator::show(double t) {
    const SpoilingMany spoiling;
    const std::size_t running = m_running.size(), removals = m_removals.size();
    m_springSteps.moments.clear();
    m_shownMoving.clear();
    m_shownRemovals = !m_removals.empty();
    for (Entry* entry : m_running) {
        m_shownMoving.push_back(entry->element);
        Track& track = entry->track;
        if (t >= track.end) track.animation.reset();
        track.presented(t, m_values, &m_springSteps);
        present(*entry->element, m_values, m_tail, !(track.steadyTail && track.tailShown));
        track.tailShown = true;
        spoilRecorded(entry->element);
    }
    std::erase_if(m_running, [](const Entry* entry) { return !entry->track.animation; });
    for (auto& r : m_removals) {
        if (t >= r.end) {
            detach(r);
            continue;
        }
        for (auto& [track, e] : r.playing.list) {
            track->presented(t, m_values, &m_springSteps);
            present(*e, m_values, m_tail);
            spoilRecorded(e);
        }
        m_removalTracksWalked += r.playing.list.size();
        spoilRecorded(r.anchor);
    }
    // What a leaving container drew of its own earlier removals goes with it.
    for (bool again = true; again;) {
        again = false;
        for (auto& r : m_removals) {
            if (!r.anchor || !r.host) continue;
            const bool hostGone = std::none_of(m_removals.begin(), m_removals.end(),
                                               [&](const Removal& o) { return o.anchor && o.key == *r.host; });
            if (hostGone) detach(r), again = true;
        }
    }
    std::erase_if(m_removals, [](const Removal& r) { return !r.anchor; });
    // A tree goes once nothing it holds is still leaving.
    std::erase_if(m_retired, [&](const std::unique_ptr<Tree>& tree) {
        return std::none_of(m_removals.begin(), m_removals.end(), [&](const Removal& r) { return r.element->tree == tree.get(); });
    });
    if (m_running.size() != running || m_removals.size() != removals) ++m_motionChanges;
    if (isAnimating()) scheduleTick();
    else m_tick.cancel();
}

bool Animator::movesOnlyWithin(const Element& around) const {
    return !m_shownRemovals && movesOnlyInside([&](const Element& e) { return &e == &around; });
}

bool Animator::movesOnlyInside(FunctionRef<bool(const Element&)> holds) const {
    if (m_shownMoving.empty() && !m_shownRemovals) return false;
    const auto inside = [&](const Element* e) {
        for (; e; e = e->parent)
            if (holds(*e)) return true;
        return false;
    };
    return std::all_of(m_shownMoving.begin(), m_shownMoving.end(), inside)
        && std::all_of(m_removals.begin(), m_removals.end(), [&](const Removal& r) { return inside(r.anchor); });
}

void Animator::setShown(bool shown) {
    if (shown == m_shown) return;
    m_shown = shown;
    m_tick.cancel();
    if (shown && m_deferredWake) std::exchange(m_deferredWake, nullptr)();
    if (!shown || !isAnimating()) return;
    const std::size_t removals = m_removals.size();
    show(now());
    if (m_removals.size() < removals && removalsEnded) removalsEnded();
    if (m_redraw) m_redraw();
}

bool Animator::movesWhatIsSeen() const {
    if (!m_area || !m_removals.empty()) return true;
    // Made only where a view drawn transparent holds one: most ticks need none.
    std::optional<std::unordered_set<const Element*>> animating;
    const auto animates = [&](const Element* e) {
        if (!animating) {
            animating.emplace();
            for (const Entry* entry : m_running) animating->insert(entry->element);
        }
        return animating->count(e) > 0;
    };
    for (const Entry* entry : m_running) {
        const Track& track = entry->track;
        const Element& e = *entry->element;
        if (e.drawsNothing()) continue;
        // All it covers on its way, and what its drawing spread over when last recorded (already where it landed).
        Rect laid = e.frame;
        if (track.from.size() >= 4) laid = laid.united({ track.from[0], track.from[1], std::max(track.from[2], 0.0), std::max(track.from[3], 0.0) });
        if (track.target.size() >= 4) laid = laid.united({ track.target[0], track.target[1], std::max(track.target[2], 0.0), std::max(track.target[3], 0.0) });
        // Nothing says where it draws (its drawing is not recorded yet, or spills from an empty frame).
        if (laid.united(e.drawn).isEmpty()) return true;
        // Carried out through each scale or rotation around it and cut by each scroll view's viewport on the way;
        // what it drew last is in the root's coordinates, so only a chain without transforms cuts that.
        Rect drawn = e.drawn;
        bool unseen = false, transformed = false;
        for (const Element* p = e.parent; p && !unseen; p = p->parent) {
            if (p->opacityFactor() <= 0 && !animates(p)) unseen = true;
            else if (drawsChildrenElsewhere(*p)) laid = p->fromChildren(laid), transformed = true;
            else if (const auto* viewport = p->scrollViewport()) {
                laid = laid.intersection(viewport->viewport());
                if (!transformed) drawn = drawn.intersection(viewport->viewport());
            }
        }
        if (unseen) continue;
        if (!std::isfinite(laid.width()) || !std::isfinite(laid.height())) return true;
        if (laid.intersects(*m_area) || drawn.intersects(*m_area)) return true;
    }
    return false;
}

void Animator::scheduleTick() {
    if (!m_main || m_tick.isPending()) return;
    // One frame for each the display shows, never more.
    const double frameInterval = platform::displayFrameInterval();
    // The display's rate unless every running animation asks for fewer frames; the most demanding one sets it.
    double wanted = std::numeric_limits<double>::infinity();
    for (const Entry* entry : m_running) wanted = std::min(wanted, entry->track.animation->frameInterval());
    if (!m_removals.empty()) wanted = 0;
    double delay = std::isfinite(wanted) ? std::max(frameInterval, wanted) : frameInterval;
    if (delay > frameInterval) {
        // A slower rate still shows the end on time.
        for (const Entry* entry : m_running) delay = std::min(delay, std::max(entry->track.end - now(), frameInterval));
    }
    m_tickDraws = m_shown && movesWhatIsSeen();
    if (!m_tickDraws) {
        // The first moment anything ends; one that repeats for ever never wakes it.
        double end = std::numeric_limits<double>::infinity();
        for (const Entry* entry : m_running) end = std::min(end, entry->track.end);
        for (const auto& r : m_removals) end = std::min(end, r.end);
        if (!std::isfinite(end)) return;
        delay = std::max(end - now(), frameInterval);
    }
    // A frame paced slower than the display's keeps no beat of the display's: come late, it is drawn at once, as
    // waiting for the display's next moment would wake the loop once more for nothing.
    m_tick = m_main->after(delay, [this, due = now() + delay, onBeat = delay <= frameInterval] { tick(due, onBeat); });
}

void Animator::tick(double due, bool mayWait) {
    m_tick.detach();
    // A frame that comes after its moment (the last one took longer than the display's interval) waits for
    // the display's next one, as a display's own clock would, rather than drawing again at once; once, so a
    // loop that is always late still draws.
    const double frameInterval = platform::displayFrameInterval();
    const double late = now() - due;
    if (mayWait && m_tickDraws && frameInterval > 0 && late > kLateTickSlack * frameInterval) {
        const double beat = due + std::ceil(late / frameInterval) * frameInterval;
        m_tick = m_main->after(beat - now(), [this, beat] { tick(beat, false); });
        return;
    }
    const std::size_t removals = m_removals.size();
    show(now());
    if (m_removals.size() < removals && removalsEnded) removalsEnded();
    if (m_redraw) m_redraw();
}

}
