#pragma once
// Moves what is on screen from one update's tree to the next on the run loop's clock. Internal to the view layer.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Foundation/RunLoop.hpp"
#include "UI/FunctionRef.hpp"
#include "UI/SpringMoment.hpp"
#include "UI/Transaction.hpp"
#include "UI/View.hpp"

namespace tarnwick::ui::detail {

class Element;
class Tree;
struct BuildContext;

// Asks the root for an update `delay` seconds from now on the run loop's clock (views that change with time).
void updateAfter(BuildContext& ctx, double delay);

// One change to the transaction made by `transaction()` or `animation(_, value)` above a view, linked to the ones above
// it. Each link is held by the view that made it (for an animation of a value, by the animator at its place) with the
// links above, so an environment built again from the same views compares equal to the last one and what is under it
// can be kept.
struct TransactionChange {
    std::function<void(Transaction&)> change;
    // An animation of a value applies only while this is set: in an update that saw the value change.
    std::shared_ptr<const bool> open {};
    std::shared_ptr<const TransactionChange> outer {};

    // `change` under `outer`: the link made last time where it is the same.
    template <class Make>
    static std::shared_ptr<const TransactionChange> under(std::shared_ptr<const TransactionChange>& last,
                                                          const std::shared_ptr<const TransactionChange>& outer, Make&& make) {
        if (!last || last->outer != outer) last = make();
        return last;
    }
};
// The innermost change above a view; none where nothing above changes the transaction.
struct TransactionChangesKey {
    using Value = std::shared_ptr<const TransactionChange>;
    static Value defaultValue() { return nullptr; }
};

class Animator {
public:
    // Without a main queue every change jumps: nothing would move the clock.
    Animator(MainQueue* main, std::function<void()> redraw);
    ~Animator();

    // Keeps the transaction current now for the next update (an update was asked for inside it).
    void noteChange();
    // True when `value` differs from the one last seen at `key` (never on the first); remembers it.
    bool keyedValueChanged(std::uint64_t key, const ErasedValue& value);
    // The transaction change of `animation(animation, value)` at `key` under `outer`, after keyedValueChanged: it sets
    // the animation only in an update where the value changed. The same change is handed down in every update, so the environment
    // under it is the same whether or not the value changed, and what is under it can be kept in the update after one
    // that animated.
    std::shared_ptr<const TransactionChange> keyedAnimation(std::uint64_t key, const ErasedValue& value, const std::optional<Animation>& animation,
                                                            const std::shared_ptr<const TransactionChange>& outer);
    // Keeps the values at `keys` through this update, as a subtree taken over unchanged holds them.
    void keepKeyedValues(const std::vector<std::uint64_t>& keys);
    // Ends what the builds since the last update saw change (a reader's content built again on a scroll step too):
    // an update animates only the values that change in it.
    void closeOpened() { for (const auto& open : std::exchange(m_opened, {})) *open = false; }
    // The uptime of the last change that keyedValueChanged saw at `key`; none before the first change.
    std::optional<double> lastChange(std::uint64_t key) const;
    // Compares the freshly laid-out tree with the last, starts, retargets or ends animations, and shows the
    // values of this moment.
    void update(Element& root);
    // The elements under `content` were placed again `by` a translation between updates (a scroll step): what
    // is held of them moves along, so an animation the next update starts does not begin where they stood
    // before, and an animation under way goes on from where it is; then the panel is drawn again.
    void moved(const Element& content, Point by);
    // Moves `element`'s own values from `at` on (past its frame) to `values` with `animation`, from where they are on
    // screen, between updates: the tree stays as it is. False where the animator holds no such values of it. With
    // `begunAt`, from that moment (not before the motion under way began, nor after now).
    bool retarget(const Element& element, std::size_t at, const std::vector<double>& values, const Animation& animation,
                  std::optional<double> begunAt = std::nullopt);
    // Takes the tree an update replaced; it is kept while views that left it still play their removals.
    void retire(std::unique_ptr<Tree> tree);
    // Ends every removal at once and lets their trees go (the root is going).
    void releaseRemovals();
    bool isAnimating() const;
    // A frame the clock draws is due (an animation seen on screen ticks): a change made now is drawn in it.
    bool frameDue() const { return m_tick.isPending() && m_tickDraws; }
    // Not shown, no frame is drawn: the clock wakes it only where an animation or a removal ends. Shown again, it
    // shows this moment's values.
    void setShown(bool shown);
    // What the panel shows of the tree (root coordinates): an animation that lies wholly outside it, or under a
    // view drawn fully transparent, draws no frames; the clock wakes it where it ends, as when hidden.
    void setArea(std::optional<Rect> area) { m_area = area; }
    // The elements an animation moves now, or that draw a removal, with every element around them: a subtree
    // holding none of them shows its targets and may be kept by the next update.
    std::unordered_set<const Element*> moving() const;
    // Whether every animation the last frame showed moved `around` or what lies inside it, and no removal played.
    bool movesOnlyWithin(const Element& around) const;
    // Whether every animation and removal the last frame showed played inside an element `holds` (it or one around it).
    bool movesOnlyInside(FunctionRef<bool(const Element&)> holds) const;
    // Counts each time what animates changed outside an update: an animation begun, one ended, a removal gone.
    std::uint64_t motionChanges() const { return m_motionChanges; }
    // The removal playing for `element` of a retired tree (it or a view around it left with a transition).
    std::optional<std::uint64_t> removalOf(const Element* element) const;
    bool isRemoving(std::uint64_t removal) const;
    // Told after a frame in which removals ended.
    std::function<void()> removalsEnded;
    // The clocks views read while building (the run loop's, so tests move them).
    double now() const;
    Date date() const;
    // Runs `fn` at `uptime` unless an earlier wake is already due; views that change with time ask for this.
    void wakeAt(double uptime, std::function<void()> fn);
    // How many elements updates compared with what was on screen, over every update so far.
    std::size_t elementsVisited() const { return m_visited; }
    // How many tracks of leaving views frames walked to show them, over every frame so far.
    std::size_t removalTracksWalked() const { return m_removalTracksWalked; }
    // How many steps of a spring frames worked out, and how many times updates worked out when one comes to rest,
    // over every frame and update so far: values that one animation moves share each step, and those it moves from
    // the same distance each time to rest.
    std::size_t springStepsWorkedOut() const { return m_springSteps.workedOut; }

private:
    // One frame's steps of springs, and one update's times they come to rest, by what decides them: as an island
    // grows, every frame inside it moves with one animation, whose step is worked out once a frame, and from a few
    // distances, whose times to rest are worked out once.
    struct SpringSteps {
        struct Key {
            std::uint64_t words[5];
            bool operator==(const Key&) const = default;
        };
        struct KeyHash {
            std::size_t operator()(const Key& k) const;
        };
        // A frame holds a few springs' moments: found by looking along them.
        std::vector<std::pair<Key, SpringMoment>> moments;
        std::unordered_map<Key, double, KeyHash> settling;
        std::size_t workedOut { 0 };
        SpringMoment moment(const Animation& a, double t);
        double settlingTime(const Animation& a, double x0, double v0);
    };

    struct Track {
        std::vector<double> target;
        std::vector<double> from;
        std::vector<double> velocity;  // of each value as it starts, units a second; a spring carries it on
        std::optional<Animation> animation;
        double start { 0 };
        double end { 0 };  // when it rests at the target
        // The values past the frame start at their targets and stay there (a bar whose height alone moves): once
        // shown, only the frame is shown again.
        bool steadyTail { false };
        bool tailShown { false };
        void begin(const Animation& a, double now, std::vector<double> start, std::vector<double> startVelocity = {}, SpringSteps* steps = nullptr);
        std::vector<double> presented(double now) const;
        // With `steps`, a step worked out already for the same spring and distance is taken from there.
        void presented(double now, std::vector<double>& out, SpringSteps* steps = nullptr) const;
        std::vector<double> velocityAt(double now) const;
    };

    // Where an element stood: its parent's key and its place among the parent's children.
    struct Place {
        std::uint64_t parent;
        std::size_t index;
    };
    // A view that left the tree, drawn by its container from the retired tree until its transition ends.
    // Pointers into a removal's own tracks: moved with them, never copied apart.
    struct PlayingTracks {
        std::vector<std::pair<Track*, Element*>> list;
        PlayingTracks() = default;
        PlayingTracks(PlayingTracks&&) noexcept = default;
        PlayingTracks& operator=(PlayingTracks&&) noexcept = default;
        PlayingTracks(const PlayingTracks&) = delete;
        PlayingTracks& operator=(const PlayingTracks&) = delete;
    };
    struct Removal {
        Element* element;
        std::uint64_t key;
        std::uint64_t parent;
        std::size_t index;
        std::unordered_map<std::uint64_t, Track> tracks {};  // of it and everything inside, by key
        std::unordered_map<std::uint64_t, Element*> elements {};
        // The tracks that play the removal, with their elements: a frame shows these alone, not every track inside.
        PlayingTracks playing {};
        double end { 0 };
        Element* anchor { nullptr };  // the container drawing it now
        std::optional<std::uint64_t> host {};  // the removal that container belongs to, if it is leaving too
        std::uint64_t serial { 0 };
    };
    // Moved as the list of removals changes, its tracks stay where they are: `playing` points at them, and a copy
    // would point at the original's.
    static_assert(std::is_nothrow_move_constructible_v<Removal> && !std::is_copy_constructible_v<Removal>);

    // What the animator holds of the element under one key: where it stood, its values and their animation.
    struct Entry {
        std::uint64_t key { 0 };
        Element* element { nullptr };  // none while a pass has only just found the key
        Place place {};
        Track track {};
        std::uint32_t order { 0 };  // its place in m_order
        // The pass that found the key in the new tree, the element it found there, and the pass that kept the
        // subtree under it as it stood.
        std::uint64_t seenIn { 0 };
        Element* next { nullptr };
        std::uint64_t keptIn { 0 };
        std::uint64_t goneIn { 0 };
    };
    // The elements in tree order, each with the size of its subtree, so a subtree kept as it stood is carried
    // over whole.
    struct Slot {
        Entry* entry;
        std::uint32_t size;
    };
    struct Visit {
        Entry* entry;
        Element* element;
        std::uint64_t parent;
        std::size_t index;
        std::uint32_t size;  // of its subtree in the new order
        bool kept;
    };

    // Finds the new tree's keys, passing over subtrees an update kept as they stood where `keeps`; false where
    // that cannot tell the keys apart (the full pass then counts them).
    bool collect(Element& root, bool keeps);
    void show(double now);
    // Whether any animation under way may change what the panel shows.
    bool movesWhatIsSeen() const;
    void scheduleTick();
    void tick(double due, bool mayWait);
    // The track of a leaving view that comes back under `key`; marks its removal as ended.
    const Track* reclaim(std::uint64_t key, std::vector<bool>& reclaimed) const;
    void beginRemovals(std::vector<Removal>& out, double now);
    void anchorRemovals();
    static void detach(Removal& removal);
    const std::unordered_map<const Element*, Entry*>& entriesByElement();
    // The animation an element's changes in this update call for, none where they call for no animation.
    std::optional<Animation> animationFor(const Element& e);

    MainQueue* m_main;
    std::function<void()> m_redraw;
    std::optional<Transaction> m_pending;
    // The transaction under the changes an update last applied, while it runs.
    std::optional<Transaction> m_applied;
    const TransactionChange* m_appliedChanges { nullptr };
    // Kept from update to update: an update visits what it built anew and carries the rest over.
    std::unordered_map<std::uint64_t, Entry> m_entries;
    std::vector<Slot> m_order;
    // What a frame presents, kept from frame to frame so showing values allocates nothing.
    std::vector<double> m_values;
    std::vector<double> m_tail;
    SpringSteps m_springSteps;
    std::vector<Slot> m_nextOrder;
    std::vector<Visit> m_visits;
    std::vector<Entry*> m_gone;
    std::vector<Entry*> m_running;  // the entries whose track animates
    // The elements the last frame showed moving, and whether it showed removals.
    std::vector<const Element*> m_shownMoving;
    bool m_shownRemovals { false };
    std::uint64_t m_motionChanges { 0 };
    std::unordered_map<const Element*, Entry*> m_byElement;  // made again when asked for after an update
    bool m_byElementStale { true };
    std::uint64_t m_pass { 0 };
    // The last tree held elements whose identity and kind repeat: only the full pass counts them apart.
    bool m_repeats { false };
    std::size_t m_visited { 0 };
    std::size_t m_removalTracksWalked { 0 };
    std::vector<Removal> m_removals;
    std::vector<std::unique_ptr<Tree>> m_retired;
    struct Keyed {
        ErasedValue value;
        std::uint64_t generation;
        std::optional<double> changedAt {};
        // Set while the update running saw the value change; shared with the change handed down.
        std::shared_ptr<bool> open {};
        std::optional<Animation> animation {};
        std::shared_ptr<const TransactionChange> change {};
    };
    std::unordered_map<std::uint64_t, Keyed> m_keyed;
    std::vector<std::shared_ptr<bool>> m_opened;  // unset as the update ends
    std::uint64_t m_generation { 1 };
    std::uint64_t m_nextRemoval { 1 };
    WorkItem m_tick;
    bool m_tickDraws { false };  // the pending tick is a frame, not a wake where something unseen ends
    WorkItem m_wake;
    double m_wakeAt { 0 };
    bool m_shown { true };
    std::optional<Rect> m_area;
    // A view's wake that came while hidden: it runs when the panel shows again.
    std::function<void()> m_deferredWake;
};

}
