#pragma once
// The laid-out form of a view tree for one update. Internal to the view layer and its tests.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Platform/Canvas.hpp"
#include "Platform/TextShaper.hpp"
#include "UI/EnvironmentValues.hpp"
#include "UI/FunctionRef.hpp"
#include "UI/Shape.hpp"
#include "UI/Style.hpp"
#include "UI/View.hpp"

namespace tarnwick::ui {
struct DrawingContext;
class GeometryProxy;
}

namespace tarnwick::ui::detail {

class Tree;
struct StateBoxBase;
class ScrollViewport;
class Animator;

inline std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
    a ^= b + 0x9E3779B97F4A7C15ull + (a << 6) + (a >> 2);
    a *= 0xBF58476D1CE4E5B9ull;
    return a ^ (a >> 31);
}

// Room that elements and view nodes take and give back, kept by size for the next update's (UI/Element.cpp).
void* takeRoom(std::size_t size);
void giveRoom(void* p, std::size_t size) noexcept;
template <class T> struct RoomAllocator {
    using value_type = T;
    RoomAllocator() = default;
    template <class U> RoomAllocator(const RoomAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(takeRoom(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { giveRoom(p, n * sizeof(T)); }
    template <class U> bool operator==(const RoomAllocator<U>&) const { return true; }
};
// A view's node: a body builds them by the hundred and drops the last update's, so they take kept room too.
template <class T, class... A> std::shared_ptr<T> makeNode(A&&... args) {
    return std::allocate_shared<T>(RoomAllocator<std::remove_const_t<T>> {}, std::forward<A>(args)...);
}

// Elements made and dropped, and placements that laid children out, on this thread so far: for tests that count
// what an update does.
struct ElementCounts {
    long made { 0 };
    long dropped { 0 };
    long laidOut { 0 };
};
ElementCounts elementCounts();

class TransformTracker;
class DamageCanvas;
struct BackdropCache;
struct DrawnFrame;
struct RecordedSubtree;
struct RecordedCalls;

struct DrawContext {
    platform::Canvas& canvas;
    const platform::TextShaper& shaper;
    const TransformTracker* tracker { nullptr };  // where drawing lands in the root's coordinates
    const Element* root { nullptr };
    // Recording what a frame draws (to find what changed), not drawing it: backdrops are noted, not made.
    DamageCanvas* recording { nullptr };
    // Blurred backdrops kept from frame to frame.
    BackdropCache* backdrops { nullptr };
    // Drawing what lies behind this element (a backdrop): nothing from it on in drawing order is drawn.
    const Element* stopAt { nullptr };
    bool stopped { false };
    // What the canvas's clip leaves visible (root coordinates): elements whose drawing lands elsewhere are skipped.
    std::optional<Rect> visible {};
    // The recording of what this draw draws: which layers are unchanged, so a canvas may put back what it kept.
    const DrawnFrame* frame { nullptr };
    // Recording notes where each element's drawing lands (`Element::drawn`); not when a subtree is recorded alone.
    bool notesDrawn { true };
    // The update whose tree is recorded: a subtree whose recording from it still holds is done again from its
    // tape instead of drawn. None where tapes are not kept.
    std::uint64_t epoch { 0 };
    // Drawing one end of a fade (see composeFadingLayer): the image shown there, at rest, and the one hidden.
    const Element* fadeShown { nullptr };
    const Element* fadeHidden { nullptr };
    // Where an element that may be drawn alone over what the canvas keeps under it notes itself as drawn.
    const Element** drawnAlone { nullptr };
};

// What queries can learn about an element.
struct Facts {
    std::string text;
    std::string symbol;
    std::string identifier;
    std::string label;
    std::string coordinateSpace;
    bool accessibilityHidden { false };
};

class Element {
public:
    virtual ~Element() = default;
    // An update builds and drops elements by the hundred: their room is kept for the next update's, by size.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;

    Environment env;
    std::uint64_t identity { 0 };
    Element* parent { nullptr };
    Tree* tree { nullptr };
    Rect frame {};  // in root coordinates, set when placed
    double layoutPriority { 0 };
    double zIndex { 0 };
    bool placed { false };
    Facts facts;
    // Where its drawing landed when the frame was last recorded (root coordinates).
    mutable Rect drawn {};
    // What recording its subtree did then, while nothing in it changed.
    mutable std::shared_ptr<RecordedSubtree> recorded;
    // The calls it made itself then, and where it drew each child, while nothing of its own changed.
    mutable std::shared_ptr<RecordedCalls> calls;
    // The pass of `SpoilingMany` that last spoiled its recording, and its calls.
    mutable std::uint64_t recordedSpoiledIn { 0 };
    mutable std::uint64_t callsSpoiledIn { 0 };

    Size sizeThatFits(const ProposedSize& proposal);
    void place(const Rect& rect);
    virtual void draw(DrawContext& dc) const { drawChildren(dc); }

    // Distance from the top to the first or last baseline at `size`; none when the view has no text.
    virtual std::optional<double> baseline(bool first, Size size) { return std::nullopt; }
    virtual bool isSpacer() const { return false; }
    // An empty view or a spacer: it draws nothing wherever it stands.
    virtual bool drawsNothing() const { return false; }
    virtual std::optional<double> spacerMinLength() const { return std::nullopt; }
    // Children that take part in drawing, hit testing and queries.
    virtual void forEachChild(FunctionRef<void(Element&)> fn) const {}
    // Every child this element owns, shown or not (a kept subtree moves to the next update's tree through it).
    virtual void forEachOwned(const std::function<void(std::unique_ptr<Element>&)>& fn) {}
    // True for elements that build views while they are placed: placed again whenever their subtree is
    // taken over by an update, so what they build is built in that update's tree.
    virtual bool buildsDuringLayout() const { return false; }
    // What placing it in this update replaced of what it built while placed before; none where nothing was.
    virtual const Element* replacedInPlacement() const { return nullptr; }
    // Draws what a function reads when it is called, which two elements built alike may draw differently.
    virtual bool drawsWhatItReads() const { return false; }
    // The next placement lays the children out even at the same rect.
    void placeAgain() { m_placedAt.reset(); }
    // The rect it was last placed in: where it stands once its frame's animation is over.
    const std::optional<Rect>& placedAt() const { return m_placedAt; }
    // Whether `previous`, the element at this place in the last update, was built from the same inputs: the same
    // kind and values, the children aside. Then it sized, placed and drew as this one will. False unless the kind
    // says.
    virtual bool sameInputs(const Element& previous) const { return false; }
    virtual bool hitsSelf(Point p) const { return false; }
    virtual bool hitTestingAllowed() const { return true; }
    // False where a clip or shape limits hits to a region.
    virtual bool hitRegionContains(Point p) const { return true; }
    virtual double opacityFactor() const { return 1; }
    // Where a point lands in the children's coordinates, through any drawing transform.
    virtual Point toChildren(Point p) const { return p; }
    // Where a rectangle of the children's coordinates lands through that transform: what bounds it.
    virtual Rect fromChildren(const Rect& r) const { return r; }
    // The scroll view's viewport this element is, if it is one: asked of each ancestor of a running animation on
    // every frame, where a cast to it costs more than the rest of the walk.
    virtual const ScrollViewport* scrollViewport() const { return nullptr; }
    // A preference modifier answers for its key and hides the values below it.
    virtual bool preferenceValue(const PreferenceKeyInfo& key, std::shared_ptr<const void>& out) const { return false; }
    // The colour and font a query reports for this element.
    virtual std::optional<Color> queryColor() const { return std::nullopt; }
    virtual std::optional<Font> queryFont() const { return std::nullopt; }
    // What animations carry between updates besides the frame (opacity, scale, a colour, a shape's data);
    // the animator hands back the value to show, of the same length.
    virtual std::vector<double> animatableData() const { return {}; }
    virtual void setAnimatableData(const std::vector<double>& values) {}
    // The animatable data an animated insertion starts from (a transition), if it differs from the target.
    virtual std::optional<std::vector<double>> insertionData() const { return std::nullopt; }
    // The animatable data an animated removal ends at; a view with it stays drawn while its removal runs.
    virtual std::optional<std::vector<double>> removalData() const { return std::nullopt; }
    // Called when this element takes the place of `previous` (the same view, one update on): it keeps what it
    // needs of it and names the animatable data a change starts from, where that is not what was on screen.
    virtual std::optional<std::vector<double>> replacing(const Element& previous) { return std::nullopt; }
    // Views that left this element's children and are still drawn while their removals run (the animator
    // keeps them), each with the place it had among the children. They take no hits.
    std::vector<std::pair<std::size_t, const Element*>> removing;

    void drawChildren(DrawContext& dc) const;
    bool hitTest(Point p) const;
    void adopt(Element& child);

protected:
    virtual Size computeSize(const ProposedSize& proposal) = 0;
    virtual void placeChildren(const Rect& rect) {}

private:
    struct CacheEntry {
        ProposedSize proposal;
        Size size;
    };
    // A stack asks each child at its smallest, largest and offered size, for each size it is asked at.
    static constexpr int cacheSize = 8;
    CacheEntry m_cache[cacheSize];
    int m_cached { 0 };
    int m_nextSlot { 0 };
    // Where the children were last placed for: the same rect places them where they are.
    std::optional<Rect> m_placedAt;
};

// An element that wraps one child and passes layout through unless it says otherwise.
class SingleChildElement : public Element {
public:
    std::unique_ptr<Element> child;
    std::optional<double> baseline(bool first, Size size) override { return child ? child->baseline(first, size) : std::nullopt; }
    bool isSpacer() const override { return child && child->isSpacer(); }
    std::optional<double> spacerMinLength() const override { return child ? child->spacerMinLength() : std::nullopt; }
    void forEachChild(FunctionRef<void(Element&)> fn) const override {
        if (child) fn(*child);
    }
    void forEachOwned(const std::function<void(std::unique_ptr<Element>&)>& fn) override { fn(child); }

protected:
    Size computeSize(const ProposedSize& p) override { return child ? child->sizeThatFits(p) : Size {}; }
    void placeChildren(const Rect& r) override {
        if (child) child->place(r);
    }
};

// Drawn alone over what the canvas kept under it, on frames where only animations inside it move (see
// View::drawnAloneOverKept): its child begins the layer.
class DrawnAloneElement final : public SingleChildElement {
public:
    void draw(DrawContext& dc) const override;
    // The transform from the root's coordinates it was last drawn with.
    mutable platform::AffineTransform drawnAt;
};

class MultiChildElement : public Element {
public:
    ElementList children;
    void forEachChild(FunctionRef<void(Element&)> fn) const override;
    void forEachOwned(const std::function<void(std::unique_ptr<Element>&)>& fn) override {
        for (auto& c : children) fn(c);
    }
};

struct KeptElements;
struct TextLayoutCache;

// Kept across updates by the root: state boxes, life-cycle memory and observation.
class RootCore : public std::enable_shared_from_this<RootCore> {
public:
    struct StateSlots {
        std::vector<std::shared_ptr<StateBoxBase>> boxes;
        std::uint64_t generation { 0 };
    };
    std::unordered_map<std::uint64_t, StateSlots> states;
    struct Appeared {
        std::function<void()> onDisappear;
        const Element* element { nullptr };  // the outermost element of the view, in the tree it was last in
    };
    std::unordered_map<std::uint64_t, Appeared> appeared;
    // Views that left with a removal transition: their onDisappear waits for the removal (by its serial) to end.
    struct Leaving {
        std::function<void()> onDisappear;
        std::uint64_t removal { 0 };
    };
    std::unordered_map<std::uint64_t, Leaving> leaving;
    std::unordered_map<std::uint64_t, ErasedValue> changeValues;
    std::unordered_map<std::uint64_t, std::shared_ptr<const void>> preferenceValues;
    std::map<const ObservableObject*, Cancellable> observations;
    std::unordered_map<std::uint64_t, std::unique_ptr<TaskSlot>> tasks;
    std::uint64_t generation { 0 };
    // Bodies kept from the last update, by the custom view's place, with what they read.
    struct Body {
        std::shared_ptr<const void> value;
        Environment env;
        View body;
        // The node of a view without equality that made it: the same node built again is the same value.
        std::shared_ptr<const void> node;
        std::vector<const ObservableObject*> observed;
        std::uint64_t generation { 0 };
        // The elements the body built, for the next update to take over while nothing in them changed.
        std::shared_ptr<KeptElements> elements;
    };
    std::unordered_map<std::uint64_t, Body> bodies;
    // What announced since the last update: observed objects, and the places of views whose state was set.
    std::unordered_set<const ObservableObject*> changedObjects;
    std::unordered_set<std::uint64_t> changedStates;
    int bodyEvaluations { 0 };
    int elementsKept { 0 };  // custom views whose elements an update took over, over every update
    // Whether this update may take over elements, and those it may not: what animations move off their targets
    // and what lies around them.
    bool keepsElements { false };
    std::unordered_set<const Element*> moving;
    // An update that only the clock, or tasks setting views' states, start (nothing observed announced, no
    // handler of input or a menu set a state, the root's content and environment as they were): a view without
    // equality built from the node it was built from last time is unchanged. What a handler sets through a
    // binding may be read by views that nothing tells, so such an update evaluates them as before.
    bool keepsIdentical { false };
    bool stateSetOutsideTasks { false };
    // A view that reads the clock asked for this update (it is built again in every update anyway).
    bool clockWoke { false };
    // The panel shows the root, and whether that changed since the last update (seen readers report again).
    bool shown { true };
    bool shownChanged { false };
    // What each geometry reader made of its content when last placed, by its place: from the same reader at the
    // same rect, an update that keeps views without equality builds that content again rather than a new one.
    struct LateContent {
        std::shared_ptr<const void> source;
        Rect rect;
        View content;
        std::uint64_t generation { 0 };
        // The content read where the reader stands, not only its size.
        bool readsPlace { false };
        std::shared_ptr<KeptElements> elements;
    };
    std::unordered_map<std::uint64_t, LateContent> lateContents;
    // Texts laid out by the last updates, so a text element built again asks the shaper for nothing new.
    std::shared_ptr<TextLayoutCache> textLayouts;
    std::function<void()> invalidate;  // set by the root: schedules one update
    std::shared_ptr<Animator> animator;  // set by the root
};

// One update's elements and what building them found.
class Tree {
public:
    Tree(const platform::TextShaper& shaper, std::shared_ptr<RootCore> core) : shaper(shaper), core(std::move(core)) {}

    const platform::TextShaper& shaper;
    std::shared_ptr<RootCore> core;
    std::unique_ptr<Element> root;
    std::vector<std::shared_ptr<const void>> keepAlive;  // bound custom views, so handlers may capture them
    std::vector<const ObservableObject*> observed;
    // The objects observed by the body being built, outside the custom views inside it.
    std::vector<const ObservableObject*>* bodyObserved { nullptr };
    struct Appearance {
        std::uint64_t identity;
        std::function<void()> onAppear;
        std::function<void()> onDisappear;
        const Element* element { nullptr };
    };
    std::vector<Appearance> appearances;
    struct Change {
        std::uint64_t identity;
        ErasedValue value;
        std::function<void(const void*, const void*)> action;
    };
    std::vector<Change> changes;
    struct KeyedWork {
        std::uint64_t identity;
        ErasedValue id;
        std::shared_ptr<TaskSlotFactory> factory;
    };
    std::vector<KeyedWork> tasks;
    struct PreferenceAction {
        Element* element;
        const PreferenceKeyInfo* key;
        std::function<void(const void*)> action;
    };
    std::vector<PreferenceAction> preferenceActions;
    // Every custom view built, in order, and how many subtrees must be built again each update (they read the
    // clock or hold a view without equality).
    std::vector<std::uint64_t> customViews;
    int rebuiltEachUpdate { 0 };
    // Views without equality built so far (outside self-contained views): a subtree holding one is kept only
    // where `RootCore::keepsIdentical` holds.
    int withoutEquality { 0 };
    // Inside a self-contained view a view without equality is built again only with what holds it.
    int selfContained { 0 };
    // The keyed animations' places, whose values the animator forgets unless an update reads or keeps them.
    std::vector<std::uint64_t> animationKeys;
    // Elements that build while placed.
    std::vector<Element*> lateBuilders;
    // What this update built anew from bodies it evaluated (the outermost elements of each), and the elements it
    // took over from the last tree with where they stood there: what the root compares to find an update that
    // changed nothing drawn.
    std::unordered_set<const Element*> evaluated;
    struct Standing {
        Rect frame;
        bool placed;
    };
    std::unordered_map<const Element*, Standing> takenOver;
    // The outermost elements built while placed, fresh or made again from the content built last time.
    std::unordered_set<const Element*> builtLate;

    // Builds `view` as the child of `parent` at `position` (content made during layout); `fresh` where the view
    // was made anew rather than kept from the last placement. With `kept`, what building it added is noted there,
    // and a view kept from the last placement takes over the elements noted, where nothing in them changed.
    std::unique_ptr<Element> buildLate(const View& view, Element& parent, std::uint64_t position, bool fresh = true,
                                       std::shared_ptr<KeptElements>* kept = nullptr);
    Element* findCoordinateSpace(const std::string& name) const;
};

// What one custom view's subtree added to its tree, so a later update can take the subtree over unchanged.
struct KeptElements {
    std::vector<Element*> roots;
    std::optional<Axis> stackAxis;
    std::uint64_t generation { 0 };  // the update whose tree holds them
    bool holdsViewsWithoutEquality { false };
    std::vector<std::uint64_t> customViews;
    std::vector<std::shared_ptr<const void>> keepAlive;
    std::vector<const ObservableObject*> observed;
    std::vector<Tree::Appearance> appearances;
    std::vector<Tree::Change> changes;
    std::vector<Tree::KeyedWork> tasks;
    std::vector<Tree::PreferenceAction> preferenceActions;
    std::vector<std::uint64_t> animationKeys;
    std::vector<Element*> lateBuilders;
};

struct BuildContext {
    Tree& tree;
    Environment env;
    std::uint64_t position { 0 };
    std::optional<Axis> stackAxis {};
    // Keyed animations already applied at this position, so a chain of them keeps one value each.
    std::uint64_t keyedAnimationsAbove { 0 };

    BuildContext child(std::uint64_t component) const {
        BuildContext c = *this;
        c.position = mix(position, component);
        c.keyedAnimationsAbove = 0;
        return c;
    }
};

// What moved or changed in `e` since the frame was recorded: its recording, and that of each element around it,
// is made again; of its calls, and those of what draws it other than as a child, too.
void spoilRecorded(const Element* e);
// While one lives, nothing is recorded and many elements are spoiled: an ancestor reached again was spoiled with
// everything above it, so the walk up ends there.
class SpoilingMany {
public:
    SpoilingMany();
    ~SpoilingMany();
    SpoilingMany(const SpoilingMany&) = delete;
    SpoilingMany& operator=(const SpoilingMany&) = delete;

private:
    std::uint64_t m_outer;
};
// Records `e` (a child, or the root) into the recording of `dc`: from its tape, from its own calls, or drawing it.
void recordElement(const Element& e, DrawContext& dc);
// The subtree under `e` stands where it stood and holds what it held in the last update's tree: its recordings
// from then hold in the update `epoch`.
void renewRecorded(const Element& e, std::uint64_t epoch);

// A canvas whose drawing leaves no mark on the recorded frame (what it draws changes nothing a frame compares):
// it spoils no recording around it, and draws only on screen.
View canvasSeenOnlyOnScreen(std::function<void(DrawingContext&)> draw);

// While one lives, learns whether a proxy of `reader` is asked where the reader stands beyond its size: by its
// content as it is made, or by the bodies inside as they are built.
class PlaceWatch {
public:
    explicit PlaceWatch(const Element& reader);
    ~PlaceWatch();
    PlaceWatch(const PlaceWatch&) = delete;
    PlaceWatch& operator=(const PlaceWatch&) = delete;
    bool read() const;

private:
    const Element* m_outer;
    bool m_outerRead;
};

// Builds a list of child views, one position component per index (ForEach uses its ids instead).
ElementList buildChildren(BuildContext& ctx, const Views& views);
// Builds one view into exactly one element (several become an implicit ZStack; none an empty element).
std::unique_ptr<Element> buildOne(BuildContext& ctx, const View& view);
std::unique_ptr<Element> makeEmpty();
// The element of a ZStack (UI/Stacks.cpp): children laid over each other at `alignment`.
std::unique_ptr<MultiChildElement> makeZStack(Alignment alignment);

// Wraps the child's element in the element `make` returns (for modifiers defined outside Modifiers.cpp);
// `inner` changes the environment the child is built with.
View wrapped(const View& child, std::function<std::unique_ptr<SingleChildElement>()> make, std::function<void(Environment&)> inner = nullptr);

// Helpers shared by the elements.
Point alignedOrigin(const Rect& container, Size child, Alignment alignment, LayoutDirection direction);
Rect frameIn(const Element& element, const CoordinateSpace& space);
Shape::PathFunction shapePath(const Shape& shape);

// Preference values of a subtree, folded in tree order.
std::shared_ptr<const void> collectPreference(const Element& element, const PreferenceKeyInfo& key);

}
