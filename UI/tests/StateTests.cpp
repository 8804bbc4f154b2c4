/*
 * Builds small views over a virtual run loop and checks which state survives an update, which
 * bodies run again and what is laid out again. A body hands its state to a map by name, and a test
 * writes to that state or to an observed model, runs the loop and then looks for the rendered text
 * or compares counters. The order matters: a write shows after the loop has run, and a counter is
 * read as a baseline before the step it measures. Later tests cover bindings, life-cycle calls,
 * preferences, tasks, the root panel and text measuring.
 */
#include <gtest/gtest.h>

#include <map>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/FallbackTextShaper.hpp"
#include "UI/Element.hpp"
#include "UI/SelfContained.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/UI.hpp"

namespace tarnwick::ui {
namespace {

using testing::identifier;
using testing::text;

// Hands each counter's state to the test, by name.
struct Probe {
    // An entry is replaced whenever a body of that name runs, so two live views of one name leave
    // the handle of the last one evaluated. The handle reaches the same storage as the view's own
    // state: a value set through it shows up in the view's text.
    std::map<std::string, std::shared_ptr<State<int>>> states;
};

// The rendered text doubles as the test's reading of the state: name "a" with count 5 gives "a:5".
// It has no operator==, which the later tests on evaluation rely on.
struct Counter {
    std::string name;
    Probe* probe;
    State<int> count { 0 };
    View body(const Environment&) const {
        // Published from inside the body, so a name is missing from the map until its view has
        // been evaluated once.
        probe->states[name] = std::make_shared<State<int>>(count);
        return Text(verbatim, name + ":" + std::to_string(count.get()));
    }
};

// One model serves many views, which pick the fields they read. Tests count on the starting
// values: the second row shown, three names and identity 1.
class StateModel : public ObservableObject {
public:
    // Handing over this ties the value to its owner, so that an assignment is announced through
    // the model's objectWillChange.
    Published<bool> showsSecond { this, true };
    Published<std::vector<std::string>> names { this, { "x", "y", "z" } };
    // Used as an explicit id, a branch selector, an offset factor, an onChange value and a task
    // id, depending on the view. The branches and the large offset test for exactly 1 or 2.
    Published<int> identity { this, 1 };
};

// Gathers the ways a row gets its identity: by its place, by a condition, by a key in a ForEach
// and by an explicit id.
struct Screen {
    StateModel& model;
    Probe* probe;
    View body(const Environment&) const {
        Views rows { Counter { "a", probe } };
        if (model.showsSecond.get()) rows.push_back(Counter { "b", probe });
        // The string is its own identity, so the names have to differ from one another; two equal
        // names would claim the same one.
        rows.push_back(ForEach(model.names.get(), [](const std::string& n) { return n; }, [this](const std::string& n) { return Counter { n, probe }; }));
        // Changing the number gives the same counter another identity, although its place and its
        // type stay as they were.
        rows.push_back(View(Counter { "keyed", probe }).id(std::size_t(model.identity.get())));
        // Without observe, a change of the model would not bring the view up to date; a test
        // further down shows an update count standing still for that reason.
        return VStack(rows).observe(model);
    }
};

// The view comes last among the members because its initializer uses the loop, the model and the
// probe. Being last, it is also destroyed first, while the objects it refers to still exist.
class StateTest : public ::testing::Test {
protected:
    VirtualRunLoop loop;
    StateModel model;
    Probe probe;
    // The fourth argument is the text shaper, null here and replaced by a counting one in a later
    // test; the last is the loop on which updates run.
    testing::LaidOutView view { Screen { model, &probe }, ProposedSize(200.0, 400.0), {}, nullptr, &loop.main() };

    // Throws std::out_of_range if no body has published that name yet. The write happens outside
    // any task, which decides how much is evaluated again in the tests below, and the caller still
    // has to run the loop to see it.
    void set(const std::string& name, int value) { probe.states.at(name)->set(value); }
    // Looks in the fixture's own view. Tests that build a second one named shown have to query
    // that instead.
    bool shows(const std::string& s) const { return view.find(text(s)).has_value(); }
};

// Both counters have the same type and the same parent, so b staying at 0 shows that a's 5 is not
// shared through either.
TEST_F(StateTest, SiblingsKeepSeparateState) {
    set("a", 5);
    loop.runUntilIdle();
    EXPECT_TRUE(shows("a:5"));
    EXPECT_TRUE(shows("b:0"));
}

// The 3 is dropped when b leaves, not stored for its return: the new b publishes a new handle and
// starts from its initializer, 0. Row a is there throughout.
TEST_F(StateTest, AViewThatLeavesAndReturnsStartsFresh) {
    set("b", 3);
    loop.runUntilIdle();
    ASSERT_TRUE(shows("b:3"));
    model.showsSecond = false;
    loop.runUntilIdle();
    EXPECT_FALSE(shows("b:3"));
    model.showsSecond = true;
    loop.runUntilIdle();
    EXPECT_TRUE(shows("b:0"));
    EXPECT_TRUE(shows("a:0"));
}

// With x, y, z reordered to y, z, x, the 7 must follow y from the second place to the first. Were
// state held by position, it would turn up on z, now second.
TEST_F(StateTest, AReorderedForEachKeepsStateByIdentity) {
    set("y", 7);
    loop.runUntilIdle();
    // Read before the names change, since the comparison below needs the old position of the same
    // text.
    const double before = view.frameOf(text("y:7")).minY();
    model.names = { "y", "z", "x" };
    loop.runUntilIdle();
    ASSERT_TRUE(shows("y:7"));
    EXPECT_LT(view.frameOf(text("y:7")).minY(), before);
    EXPECT_TRUE(shows("x:0"));
}

// Going from id 1 to id 2 ends the old counter and its 4. The new one starts at 0 in the same
// place.
TEST_F(StateTest, ANewIdentityResetsState) {
    set("keyed", 4);
    loop.runUntilIdle();
    ASSERT_TRUE(shows("keyed:4"));
    model.identity = 2;
    loop.runUntilIdle();
    EXPECT_TRUE(shows("keyed:0"));
}

// A banner that comes and goes above a counter, and a branch that switches between two counters.
struct Conditional {
    StateModel& model;
    Probe* probe;
    View body(const Environment&) const {
        // The list has four entries whatever the conditions say, so "below" is second with or
        // without the banner. The two-sided If is given both counters ready made, while the last
        // If gets a closure that builds its view.
        return VStack({
                   If(model.showsSecond.get(), Counter { "banner", probe }),
                   Counter { "below", probe },
                   If(model.identity.get() == 1, Counter { "then", probe }, Counter { "else", probe }),
                   If(model.identity.get() == 1, [&] { return View(Counter { "lazy", probe }); }),
               })
            .observe(model);
    }
};

TEST_F(StateTest, StateBelowAConditionalSurvivesItsRemovalAndReturn) {
    // A second view on the same loop, model and probe as the fixture's. The names differ from
    // those of the fixture's rows, so neither overwrites the other's handles.
    testing::LaidOutView shown { Conditional { model, &probe }, ProposedSize(200.0, 400.0), {}, nullptr, &loop.main() };
    set("below", 4);
    loop.runUntilIdle();
    ASSERT_TRUE(shown.find(text("below:4")));
    // Takes the banner out from above the counter. Its state must not be mistaken for the banner's
    // when the place above it empties, nor when it fills again.
    model.showsSecond = false;
    loop.runUntilIdle();
    EXPECT_FALSE(shown.find(text("banner:0")));
    EXPECT_TRUE(shown.find(text("below:4")));
    model.showsSecond = true;
    loop.runUntilIdle();
    EXPECT_TRUE(shown.find(text("banner:0")));
    EXPECT_TRUE(shown.find(text("below:4")));
}

TEST_F(StateTest, EachBranchOfAConditionalKeepsStateOfItsOwn) {
    testing::LaidOutView shown { Conditional { model, &probe }, ProposedSize(200.0, 400.0), {}, nullptr, &loop.main() };
    set("then", 2);
    set("lazy", 3);
    loop.runUntilIdle();
    ASSERT_TRUE(shown.find(text("then:2")));
    ASSERT_TRUE(shown.find(text("lazy:3")));
    // Switches from "then" to "else" and takes "lazy" away in one update.
    model.identity = 2;
    loop.runUntilIdle();
    EXPECT_TRUE(shown.find(text("else:0")));
    EXPECT_FALSE(shown.find(text("lazy:3")));
    set("else", 5);
    // The 5 just set on "else" and this switch are handled in the same run of the loop. When
    // "else" comes back at the end it shows 0, so a write made right before leaving is lost with
    // the branch.
    model.identity = 1;
    loop.runUntilIdle();
    EXPECT_TRUE(shown.find(text("then:0")));  // the branch left, so its state went with it
    EXPECT_TRUE(shown.find(text("lazy:0")));
    model.identity = 2;
    loop.runUntilIdle();
    EXPECT_TRUE(shown.find(text("else:0")));
}

// Rows that each observe one source and compare equal while their inputs do.
class Source : public ObservableObject {
public:
    // A change here reaches the views that name this object in observe, or that read it while
    // being evaluated for another reason.
    Published<int> value { this, 0 };
};
struct Reading {
    const Source* source;
    std::string name;
    int* evaluations;
    Probe* probe;
    State<int> taps { 0 };
    // Leaves out the counters, the probe and taps. A row therefore counts as unchanged when its
    // own state or the source's value changes, and those have to cause an evaluation by their own
    // route.
    bool operator==(const Reading& o) const { return source == o.source && name == o.name; }
    View body(const Environment&) const {
        // Counts evaluations of the body, not updates: a row that is kept adds nothing.
        ++*evaluations;
        probe->states[name] = std::make_shared<State<int>>(taps);
        // Shows both inputs, as in "b2:0/4" for source value 0 and taps 4. Observing the source is
        // what gets an otherwise equal row evaluated when the value changes.
        return Text(verbatim, name + ":" + std::to_string(source->value.get()) + "/" + std::to_string(taps.get())).observe(*source);
    }
};
// Two rows read source a and three read b, so the two counters move by different steps and cannot
// be confused. The font is chosen from a as well, above all five rows.
struct Readings {
    Source& a;
    Source& b;
    int* fromA;
    int* fromB;
    Probe* probe;
    View body(const Environment&) const {
        return VStack({ Reading { &a, "a1", fromA, probe }, Reading { &a, "a2", fromA, probe }, Reading { &b, "b1", fromB, probe },
                        Reading { &b, "b2", fromB, probe }, Reading { &b, "b3", fromB, probe } })
            .font(Font::system(a.value.get() > 5 ? 20 : 10));
    }
};

// The pair of counts goes from 2 and 3 to 4 and 3 when a changes, to 4 and 4 when one b row sets
// its state, and to 6 and 7 when the font changes. The last step shows that an environment change
// reaches rows that compare equal.
TEST_F(StateTest, OnlyTheBodiesThatReadWhatChangedAreEvaluatedAgain) {
    Source a, b;
    int fromA = 0, fromB = 0;
    testing::LaidOutView shown { Readings { a, b, &fromA, &fromB, &probe }, ProposedSize(200.0, 200.0), {}, nullptr, &loop.main() };
    ASSERT_EQ(fromA, 2);
    ASSERT_EQ(fromB, 3);

    // The value 1 is not above 5, so the font stays at 10 and the b rows see no difference.
    a.value = 1;
    loop.runUntilIdle();
    EXPECT_EQ(fromA, 4);
    EXPECT_EQ(fromB, 3);
    EXPECT_TRUE(shown.find(text("a2:1/0")));
    EXPECT_TRUE(shown.find(text("b1:0/0")));

    set("b2", 4);  // its own state
    loop.runUntilIdle();
    EXPECT_EQ(fromA, 4);
    EXPECT_EQ(fromB, 4);
    EXPECT_TRUE(shown.find(text("b2:0/4")));

    a.value = 9;  // a larger font for every row
    loop.runUntilIdle();
    EXPECT_EQ(fromA, 6);
    EXPECT_EQ(fromB, 7);
}

// A layout that stacks its children and counts how often it is asked to size or place them.
struct CountingLayout : Layout {
    // The counters are pointers because the methods that raise them are const, and because the
    // test has to read them from outside the layout.
    CountingLayout(int* sized, int* placed) : sized(sized), placed(placed) {}
    int* sized;
    int* placed;
    // The widest child gives the width and the heights add up: children of 30 by 10 and 50 by 12
    // make 50 by 22. Each child is offered the full proposal, not what the ones before it left
    // over.
    Size sizeThatFits(const ProposedSize& p, const LayoutSubviews& subviews) const override {
        ++*sized;
        Size total;
        for (const auto& s : subviews) {
            const Size c = s.sizeThatFits(p);
            total = { std::max(total.width, c.width), total.height + c.height };
        }
        return total;
    }
    // Places from the top left corner down, moving on by the height the child reports for the same
    // proposal. Asking a child for its size does not raise this layout's own sized counter.
    void placeSubviews(const Rect& bounds, const ProposedSize& p, const LayoutSubviews& subviews) const override {
        ++*placed;
        double y = bounds.minY();
        for (const auto& s : subviews) {
            s.place({ bounds.minX(), y }, UnitPoint::topLeading(), p);
            y += s.sizeThatFits(p).height;
        }
    }
};
// A view with state of its own, inside a view that compares equal.
struct Inner {
    std::string name;
    Probe* probe;
    State<int> count { 0 };
    // Compares the name alone, so a change of count does not make two values differ.
    bool operator==(const Inner& o) const { return name == o.name; }
    View body(const Environment&) const {
        probe->states[name] = std::make_shared<State<int>>(count);
        // The equals sign keeps these texts apart from a Counter's, which are written with a
        // colon.
        return Text(verbatim, name + "=" + std::to_string(count.get()));
    }
};
// Combines what a kept subtree must carry along: a custom layout, a nested view with state,
// life-cycle handlers and an observed source.
struct StatePanel {
    const Source* source;
    int* sized;
    int* placed;
    std::vector<std::string>* log;
    Probe* probe;
    // The source alone decides. The other pointers are the same at each construction in the tests,
    // and a change of the source's value comes in through observe.
    bool operator==(const StatePanel& o) const { return source == o.source; }
    View body(const Environment&) const {
        // The first line shows the source's value, so "panel 2" proves that the body ran again
        // after the change.
        return CustomLayout(CountingLayout(sized, placed), {
                                Text(verbatim, "panel " + std::to_string(source->value.get())),
                                View(Inner { "inner", probe }),
                            })
            .onAppear([log = log] { log->push_back("appear"); })
            .onDisappear([log = log] { log->push_back("disappear"); })
            .observe(*source);
    }
};
// Reads and observes a and the model, but merely passes b on. A change of a thus evaluates this
// body while the panel inside compares equal, which is the case the fixture below is made for.
struct Beside {
    Source& a;
    Source& b;
    StateModel& model;
    int* sized;
    int* placed;
    std::vector<std::string>* log;
    Probe* probe;
    View body(const Environment&) const {
        return VStack({ Text(verbatim, "a " + std::to_string(a.value.get())), If(model.showsSecond.get(), StatePanel { &b, sized, placed, log, probe }) })
            .observe(a)
            .observe(model);
    }
};

// Inherits the fixture's own view too, which observes the same model. Here again the view under
// test is declared last, after the sources, the counters and the log it points to.
class KeptElementsTest : public StateTest {
protected:
    Source a, b;
    int sized = 0, placed = 0;
    std::vector<std::string> log;
    testing::LaidOutView shown { Beside { a, b, model, &sized, &placed, &log, &probe }, ProposedSize(200.0, 200.0), {}, nullptr, &loop.main() };

    // The address stands for the element's identity: the same address before and after an update
    // means the object was kept rather than built anew.
    const detail::Element* element(const std::string& s) const { return &shown.get(text(s)).element(); }
};

// Changes the text next to the panel, then what the panel itself observes. The first must leave
// the panel's elements, frame and layout alone; the second must lay it out again.
TEST_F(KeptElementsTest, AnUnchangedSiblingKeepsItsElementObjectsAndItsLayout) {
    const auto* panel = element("panel 0");
    const auto* inner = element("inner=0");
    const Rect frame = shown.frameOf(text("inner=0"));
    const int kept = shown.root().elementsKept();
    // Clears what the first layout counted, so that the zeros below speak about the update alone.
    sized = placed = 0;

    a.value = 1;
    loop.runUntilIdle();
    ASSERT_TRUE(shown.find(text("a 1")));
    EXPECT_EQ(element("panel 0"), panel);
    EXPECT_EQ(element("inner=0"), inner);
    EXPECT_EQ(shown.frameOf(text("inner=0")), frame);
    // Rises by one although the panel holds several elements: a subtree taken over whole counts
    // once, at its top.
    EXPECT_EQ(shown.root().elementsKept(), kept + 1);
    EXPECT_EQ(sized, 0);
    EXPECT_EQ(placed, 0);

    b.value = 2;  // what the panel observes: built and laid out again
    loop.runUntilIdle();
    EXPECT_TRUE(shown.find(text("panel 2")));
    EXPECT_GT(sized, 0);
    EXPECT_GT(placed, 0);
}

// Keeping a subtree repeatedly must not cut its state off from the screen, nor make it appear a
// second time.
TEST_F(KeptElementsTest, AKeptSubtreeKeepsItsStateAndLifeCycle) {
    for (int i = 1; i <= 3; ++i) {
        a.value = i;
        loop.runUntilIdle();
    }
    set("inner", 5);  // the state of a view inside a subtree kept three times over
    loop.runUntilIdle();
    EXPECT_TRUE(shown.find(text("inner=5")));
    a.value = 9;
    loop.runUntilIdle();
    EXPECT_TRUE(shown.find(text("inner=5")));
    // A single entry after five updates: the kept subtree counts as one continuous appearance,
    // even when a state inside it changed.
    EXPECT_EQ(log, std::vector<std::string> { "appear" });
    model.showsSecond = false;
    loop.runUntilIdle();
    EXPECT_FALSE(shown.find(text("inner=5")));
    EXPECT_EQ(log, (std::vector<std::string> { "appear", "disappear" }));
}

TEST_F(KeptElementsTest, ALayoutAtTheSameSizeLaysNothingOutAgain) {
    // A resize is laid out by the panel and again by its owner: the second finds everything in place.
    shown.root().layout({ 300, 240 });
    const auto* panel = element("panel 0");
    sized = placed = 0;
    shown.root().layout({ 300, 240 });
    EXPECT_EQ(element("panel 0"), panel);
    EXPECT_EQ(sized, 0);
    EXPECT_EQ(placed, 0);
    // Another width asks for placing, but the panel's element stays the same object: a new size
    // does not replace it.
    shown.root().layout({ 320, 240 });
    EXPECT_EQ(element("panel 0"), panel);
    EXPECT_EQ(placed, 1);  // laid out once at the new size
}

// A view without equality, counting its bodies, with state of its own.
struct Unequal {
    std::string name;
    Probe* probe;
    int* evaluations;
    State<int> count { 0 };
    // With no operator== there is nothing to prove this value unchanged, so when a parent makes it
    // anew, its body runs. The counter makes that visible.
    View body(const Environment&) const {
        ++*evaluations;
        probe->states[name] = std::make_shared<State<int>>(count);
        return Text(verbatim, name + "~" + std::to_string(count.get()));
    }
};
// A tile as a gallery holds it: equal while its source is, and self-contained around a view without
// equality, content built while laid out, and an animation keyed by its own state.
struct Tile {
    const Source* source;
    Probe* probe;
    int* evaluations;
    State<int> lit { 0 };
    // Ignores lit, so an update beside the tile finds it equal whatever its animation state is.
    bool operator==(const Tile& o) const { return source == o.source; }
    View body(const Environment&) const {
        probe->states["lit"] = std::make_shared<State<int>>(lit);
        // Four things inside would be lost or repeated if the tile were rebuilt: the evaluation
        // count, the content built by the reader, the inner states and the animation's last value.
        // Opacity goes from 0 to 1 over one second when lit changes from 0.
        return selfContained(VStack({ View(Unequal { "inner", probe, evaluations }),
                                      GeometryReader([probe = probe](const GeometryProxy& p) {
                                          // The width is cut to a whole number for the text, so a
                                          // proxy 200 wide gives "wide 200". The counter next to
                                          // it exists once the reader has been laid out.
                                          return HStack({ Text(verbatim, "wide " + std::to_string(int(p.size().width))), Counter { "read", probe } });
                                      }).frame(ui::height(20)),
                                      Text(verbatim, "lit")
                                          .accessibilityIdentifier("lit")
                                          .opacity(lit.get() ? 1 : 0)
                                          .animation(Animation::linear(1), lit.get()) })
                                 .observe(*source));
    }
};
// Observes a alone; b goes to the tile, which observes it. The two sources therefore tell an
// update beside the tile from one within it.
struct Gallery {
    Source& a;
    const Source* b;
    Probe* probe;
    int* evaluations;
    View body(const Environment&) const {
        return VStack({ Text(verbatim, "a " + std::to_string(a.value.get())), Tile { b, probe, evaluations } }).observe(a);
    }
};

TEST_F(StateTest, ASelfContainedViewKeepsItsElementsWithWhatIsBuiltWhileLaidOutItsInnerStateAndItsAnimations) {
    Source a, b;
    int evaluations = 0;
    testing::LaidOutView shown { Gallery { a, &b, &probe, &evaluations }, ProposedSize(200.0, 200.0), {}, nullptr, &loop.main() };
    loop.runUntilIdle();
    // Element address, kept count and evaluations are all taken after the loop has settled, as a
    // baseline for the three updates that follow.
    const auto* inner = &shown.get(text("inner~0")).element();
    const int kept = shown.root().elementsKept(), evaluated = evaluations;

    for (int i = 1; i <= 3; ++i) {
        a.value = i;  // the tile is unchanged: taken over whole
        loop.runUntilIdle();
        ASSERT_TRUE(shown.find(text("a " + std::to_string(i))));
        EXPECT_EQ(&shown.get(text("inner~0")).element(), inner);
        EXPECT_TRUE(shown.find(text("wide 200"))) << "what the reader built goes with it";
    }
    // One more for each of the three updates, since the whole tile counts as one kept subtree.
    EXPECT_EQ(shown.root().elementsKept(), kept + 3);
    EXPECT_EQ(evaluations, evaluated) << "the view without equality inside is not evaluated again";

    set("read", 2);  // the state of a view the reader built, kept through those updates
    loop.runUntilIdle();
    EXPECT_TRUE(shown.find(text("read:2")));
    set("inner", 4);  // a state inside: built again
    loop.runUntilIdle();
    EXPECT_TRUE(shown.find(text("inner~4")));
    EXPECT_GT(evaluations, evaluated);

    a.value = 9;
    loop.runUntilIdle();
    // The animation's last value outlived the updates that took it over, so its change animates.
    set("lit", 1);
    loop.runUntilIdle();
    // Half of a linear second from 0 to 1 gives an opacity of 0.5. Had the previous value 0 been
    // lost, there would be no start to animate from.
    loop.advance(0.5);
    shown.root().update();
    EXPECT_NEAR(shown.get(identifier("lit")).opacity(), 0.5, 1e-6);

    b.value = 1;  // what the tile observes
    loop.runUntilIdle();
    // Together with the earlier half second this makes 1.5 seconds, past the end of the animation.
    // The tile was evaluated again in between, yet both its inner states and the finished opacity
    // hold.
    loop.advance(1);
    shown.root().update();
    EXPECT_TRUE(shown.find(text("inner~4")));
    EXPECT_DOUBLE_EQ(shown.get(identifier("lit")).opacity(), 1);
}

// Views without equality (each holds a closure) all the way down to a counter with state of its own, and a
// sibling beside it.
struct Wrapping {
    // A std::function cannot be compared with another, so this type can have no useful equality.
    // That is what makes a rebuilt parent evaluate it each time.
    std::function<int()> depth;
    View inner;
    int* evaluations;
    View body(const Environment&) const {
        ++*evaluations;
        return VStack({ Text(verbatim, "depth " + std::to_string(depth())), inner });
    }
};
// One full evaluation adds 4 to the counter: this body, the two nested wrappings on the left and
// the one on the right. The counter named "deep" sits innermost and is not counted.
struct Outermost {
    StateModel& model;
    Probe* probe;
    int* evaluations;
    State<int> shade { 0 };
    View body(const Environment&) const {
        ++*evaluations;
        probe->states["shade"] = std::make_shared<State<int>>(shade);
        // Read here and captured by value, so the closure keeps the shade of this evaluation, and
        // a change has to go through this body to be shown.
        const int shown = shade.get();
        View counter = Wrapping { [] { return 2; }, Counter { "deep", probe }, evaluations };
        return HStack({ View(Wrapping { [shown] { return shown; }, counter, evaluations }),
                        View(Wrapping { [] { return 9; }, Text(verbatim, "beside"), evaluations }) })
            .observe(model);
    }
};

// Sets a state from a task, as an animation's refresh does.
Task<> setFromATask(std::shared_ptr<State<int>> state, int value) {
    // The coroutine holds its own copy of the shared pointer, so the handle stays valid when a
    // later body replaces the entry in the probe.
    state->set(value);
    co_return;
}

// A state a task sets below views without equality evaluates its view alone. The outermost view's own state, an
// announcement, an update nothing started, and a state a handler sets (outside any task) evaluate them all.
TEST_F(StateTest, AStateATaskSetsBelowViewsWithoutEqualityEvaluatesOnlyItsOwnView) {
    int evaluations = 0;
    testing::LaidOutView shown { Outermost { model, &probe, &evaluations }, ProposedSize(300.0, 200.0), {}, nullptr, &loop.main() };
    loop.runUntilIdle();
    ASSERT_EQ(evaluations, 4);
    const auto* beside = &shown.get(text("beside")).element();

    for (int i = 1; i <= 3; ++i) {
        // The handle is looked up anew on each pass, because the counter's body publishes a new
        // one whenever it runs.
        setFromATask(probe.states.at("deep"), i);
        loop.runUntilIdle();
        ASSERT_TRUE(shown.find(text("deep:" + std::to_string(i))));
    }
    EXPECT_EQ(evaluations, 4) << "nothing above the counter, nor beside it";
    EXPECT_EQ(&shown.get(text("beside")).element(), beside) << "what lies beside is kept whole";

    setFromATask(probe.states.at("shade"), 5);  // the outermost view's own state: all it made is new
    loop.runUntilIdle();
    EXPECT_TRUE(shown.find(text("depth 5")));
    EXPECT_TRUE(shown.find(text("deep:3")));
    EXPECT_EQ(evaluations, 8);

    model.names = { "x" };  // what the outermost view observes, read by none of them: every view without equality
    loop.runUntilIdle();
    EXPECT_EQ(evaluations, 12);

    shown.root().update();  // an update nothing announced
    EXPECT_EQ(evaluations, 16);
    // Repeats the write from a task after the full evaluations above, to show that they leave the
    // narrow path open: the count stays at 16.
    setFromATask(probe.states.at("deep"), 8);
    loop.runUntilIdle();
    EXPECT_TRUE(shown.find(text("deep:8")));
    EXPECT_EQ(evaluations, 16);
    set("deep", 9);  // as a click's handler would
    loop.runUntilIdle();
    EXPECT_TRUE(shown.find(text("deep:9")));
    EXPECT_EQ(evaluations, 20);
}

// A seen reader below views without equality, keeping what it is told in its own state; the model moves it out of
// the panel and back.
struct Watched {
    int* evaluations;
    std::vector<bool>* told;
    State<bool> seen { true };
    View body(const Environment&) const {
        ++*evaluations;
        // The callback captures a binding rather than the view, so it can write the state after
        // this body has returned. It is given the last known value to compare with, which starts
        // as true.
        return onSeenChange(Color(1, 0, 0).frame(ui::size(20, 10)), seen.get(), [told = told, known = seen.binding()](bool now) {
            told->push_back(now);
            // Writes on a real change alone. Being told the same value twice thus sets no state
            // and asks for no further update.
            if (known.get() != now) known.set(now);
        });
    }
};
// Evaluating all of it adds 5: this body, three wrappings and the reader. Identity 2 shifts the
// content by 900 in a frame 300 wide, so the reader ends up outside it; other values leave it in
// place.
struct WatchedBelow {
    StateModel& model;
    int* evaluations;
    std::vector<bool>* told;
    View body(const Environment&) const {
        ++*evaluations;
        View watched = Wrapping { [] { return 2; }, Watched { evaluations, told }, evaluations };
        return HStack({ View(Wrapping { [] { return 1; }, watched, evaluations }),
                        View(Wrapping { [] { return 9; }, Text(verbatim, "beside"), evaluations }) })
            .offset(model.identity.get() == 2 ? 900 : 0, 0)
            .frame(ui::size(300, 200), Alignment::topLeading)
            .observe(model);
    }
};

// What a seen reader is told, kept in its state after the update that judged it, evaluates the reader alone.
TEST_F(StateTest, AStateASeenReaderSetsBelowViewsWithoutEqualityEvaluatesOnlyItsOwnView) {
    int evaluations = 0;
    std::vector<bool> told;
    testing::LaidOutView shown { WatchedBelow { model, &evaluations, &told }, ProposedSize(300.0, 200.0), {}, nullptr, &loop.main() };
    loop.runUntilIdle();
    ASSERT_EQ(evaluations, 5);
    // Identity 2 moves the reader out, so it is told false, and identity 1 brings it back, so it
    // is told true.
    for (const auto& [identity, seen] : { std::pair { 2, false }, std::pair { 1, true } }) {
        const int before = evaluations;
        model.identity = identity;  // what the outermost view observes: every view without equality
        loop.runUntilIdle();
        EXPECT_EQ(told.back(), seen);
        // Five bodies run for the model's change. The reader then stores what it was told, and
        // that adds its own body alone, 6 in all.
        EXPECT_EQ(evaluations, before + 5 + 1) << "the announcement's update, then the reader's own";
    }
    // Nothing was recorded for the first layout: the reader was seen, and its state already said
    // so.
    EXPECT_EQ(told, (std::vector<bool> { false, true }));
}

// The same under an animation of a model's value, in the updates after the one that animated it.
struct UnderAnAnimation {
    // The offset is ten times the identity, so a step of one moves the content 10 to the right
    // over a second.
    StateModel& model;
    Probe* probe;
    int* evaluations;
    View body(const Environment&) const {
        ++*evaluations;
        View counter = Wrapping { [] { return 2; }, Counter { "deep", probe }, evaluations };
        return VStack({ View(Wrapping { [] { return 1; }, counter, evaluations }) })
            .offset(model.identity.get() * 10.0, 0)
            .animation(Animation::linear(1), model.identity.get())
            .observe(model);
    }
};

// Once an update animated a value, the next ones see the environment under it as it was before: a state a task sets
// evaluates its own view alone, a layout at a new size with nothing else changed evaluates none, and what moves then
// moves at once, as nothing animates it.
TEST_F(StateTest, AfterAnAnimatedUpdateAStateATaskSetsOrANewSizeEvaluatesNoViewAroundIt) {
    int evaluations = 0;
    testing::LaidOutView shown { UnderAnAnimation { model, &probe, &evaluations }, ProposedSize(300.0, 200.0), {}, nullptr, &loop.main() };
    shown.root().layout({ 300, 200 });
    loop.runUntilIdle();
    // Measured with identity 1, so the offset of 10 is already part of it, and the later positions
    // are differences from here.
    const double start = shown.frameOf(text("deep:0")).minX();
    model.identity = 2;  // animated over a second
    loop.runUntilIdle();
    loop.advance(0.5);
    // From an offset of 10 to one of 20, half a second covers 5.
    EXPECT_NEAR(shown.frameOf(text("deep:0")).minX(), start + 5, 0.5) << "half way";
    const int animated = evaluations;

    setFromATask(probe.states.at("deep"), 1);
    loop.runUntilIdle();
    ASSERT_TRUE(shown.find(text("deep:1")));
    EXPECT_EQ(evaluations, animated) << "nothing around the counter";
    loop.advance(0.2);
    // At 0.7 of the second, 7 of the 10 are covered. The update caused by the counter's state
    // neither restarts the movement nor ends it.
    EXPECT_NEAR(shown.frameOf(text("deep:1")).minX(), start + 7, 0.5) << "the animation runs on";

    // Lets the animation finish before the resize, so that a movement still running cannot be
    // mistaken for one the new size started.
    loop.advance(1);
    shown.root().layout({ 340, 200 });
    EXPECT_EQ(evaluations, animated) << "a new size alone";
    // The finished offset gives 10, and half of the 40 the panel gained gives 20. The tolerance is
    // tiny because nothing should be on its way any more.
    EXPECT_NEAR(shown.frameOf(text("deep:1")).minX(), start + 30, 1e-9) << "centred in the wider panel at once";

    model.identity = 3;
    loop.runUntilIdle();
    EXPECT_GT(evaluations, animated);
    loop.advance(0.5);
    // Identity 3 adds another 10, half of it after half a second: 30 and 5.
    EXPECT_NEAR(shown.frameOf(text("deep:1")).minX(), start + 35, 0.5) << "a new value animates again";
}

// The same inside a geometry reader: made again from the very reader at the very place, its content is the one
// it made last time, so a state a task sets evaluates its own view alone. A new size makes the content anew.
struct InAReader {
    // The first evaluation counts 3: this body and the two wrappings that the reader's closure
    // makes.
    StateModel& model;
    Probe* probe;
    int* evaluations;
    View body(const Environment&) const {
        ++*evaluations;
        // The closure runs during layout, after this body has returned. It copies the two pointers
        // instead of capturing this, so it does not depend on the view value still being there.
        return View(GeometryReader([probe = probe, evaluations = evaluations](const GeometryProxy& proxy) {
                   View counter = Wrapping { [] { return 2; }, Counter { "deep", probe }, evaluations };
                   return VStack({ View(Wrapping { [] { return 7; }, counter, evaluations }),
                                   Text(verbatim, "width " + std::to_string(int(proxy.size().width))) });
               }))
            .observe(model);
    }
};

// Writes from a task leave the count alone both before and after the resize. The resize, the
// announcement and the write outside a task add three each: 6, 9 and 12.
TEST_F(StateTest, AStateATaskSetsInsideAGeometryReaderEvaluatesOnlyItsOwnView) {
    int evaluations = 0;
    testing::LaidOutView shown { InAReader { model, &probe, &evaluations }, ProposedSize(300.0, 200.0), {}, nullptr, &loop.main() };
    loop.runUntilIdle();
    ASSERT_EQ(evaluations, 3);
    for (int i = 1; i <= 3; ++i) {
        setFromATask(probe.states.at("deep"), i);
        loop.runUntilIdle();
        ASSERT_TRUE(shown.find(text("deep:" + std::to_string(i))));
    }
    EXPECT_EQ(evaluations, 3) << "nothing the reader made";

    // No loop run is needed before the checks that follow: layout makes the new content itself.
    // The 3 in "deep" survives although the views around it are made again.
    shown.root().layout({ 250, 200 });
    EXPECT_TRUE(shown.find(text("width 250"))) << "a new size, a new content";
    EXPECT_TRUE(shown.find(text("deep:3")));
    EXPECT_EQ(evaluations, 6);
    setFromATask(probe.states.at("deep"), 4);
    loop.runUntilIdle();
    EXPECT_TRUE(shown.find(text("deep:4")));
    EXPECT_EQ(evaluations, 6);

    model.names = { "x" };  // what the outer view observes: all of it anew
    loop.runUntilIdle();
    EXPECT_EQ(evaluations, 9);
    set("deep", 5);  // as a click's handler would: the content is made anew
    loop.runUntilIdle();
    EXPECT_TRUE(shown.find(text("deep:5")));
    EXPECT_EQ(evaluations, 12);
}

// Four writes to two models and a state are gathered into one update and one request for display.
TEST_F(StateTest, OneUpdatePerTurnHoweverManyAnnounce) {
    StateModel other;
    int displays = 0;
    view.root().needsDisplay = [&] { ++displays; };
    // Replaces the fixture's content with one that observes two models, so that announcements from
    // different objects meet in the same turn.
    view.root().setContent(HStack({ View(Screen { model, &probe }), Text("other").observe(other) }));
    loop.runUntilIdle();
    // Taken after the new content has settled; otherwise the update it causes would be counted
    // with the writes.
    const int before = view.root().updateCount();
    displays = 0;

    model.showsSecond = false;
    model.identity = 9;
    other.showsSecond = true;
    set("a", 1);
    EXPECT_EQ(view.root().updateCount(), before);  // nothing until the turn
    loop.runUntilIdle();
    EXPECT_EQ(view.root().updateCount(), before + 1);
    EXPECT_EQ(displays, 1);
    EXPECT_TRUE(shows("a:1"));
    EXPECT_FALSE(shows("b:0"));
}

// The first content observed the model and the plain text does not. Its change must then cause no
// update at all, not merely one without a visible effect.
TEST_F(StateTest, ObservationStopsWhenTheViewNoLongerNamesTheObject) {
    view.root().setContent(Text("plain"));
    loop.runUntilIdle();
    const int before = view.root().updateCount();
    model.identity = 5;
    loop.runUntilIdle();
    EXPECT_EQ(view.root().updateCount(), before);
}

// A binding writes through to its source, whether that is a State or a model's property, and the
// model announces such a write once, like a direct one. No view is needed for it.
TEST(Binding, ReadsAndWritesStateAndModelProperties) {
    VirtualRunLoop loop;
    State<int> local { 2 };
    auto b = local.binding();
    // Reads 2 and writes 3 through the binding; the state itself is then read to show that both
    // share one value.
    b.set(b.get() + 1);
    EXPECT_EQ(local.get(), 3);
    StateModel model;
    auto shows = Binding<bool>::to(model.showsSecond);
    int announced = 0;
    auto c = model.objectWillChange.connect([&] { ++announced; });
    shows.set(false);
    EXPECT_FALSE(model.showsSecond.get());
    EXPECT_EQ(announced, 1);
}

// Records life-cycle calls of a row that can be switched off.
struct Lifecycle {
    StateModel& model;
    std::vector<std::string>* log;
    View body(const Environment&) const {
        // Returns a different view in place of the row, which ends the row's life. It observes the
        // model as well, so the view would still hear of being switched on again.
        if (!model.showsSecond.get()) return Text("empty").observe(model);
        return Text("row")
            .onAppear([log = log] { log->push_back("appear"); })
            .onDisappear([log = log] { log->push_back("disappear"); })
            .onChange(model.identity.get(), [log = log](const int& old, const int& now) {
                log->push_back("change " + std::to_string(old) + "->" + std::to_string(now));
            })
            .observe(model);
    }
};

// The appearance is logged while the view is being built, before the loop runs. The first
// identity, 1, is no change; 1 to 2 is logged once, and the update for the names adds nothing
// because the identity is still 2.
TEST(LifeCycle, AppearDisappearAndChangeButNotForTheFirstValue) {
    VirtualRunLoop loop;
    StateModel model;
    std::vector<std::string> log;
    testing::LaidOutView view(Lifecycle { model, &log }, ProposedSize(100.0, 100.0), {}, nullptr, &loop.main());
    EXPECT_EQ(log, (std::vector<std::string> { "appear" }));
    model.identity = 2;
    loop.runUntilIdle();
    model.names = { "unrelated" };
    loop.runUntilIdle();
    model.showsSecond = false;
    loop.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string> { "appear", "change 1->2", "disappear" }));
}

// Combines what several children report into the widest: starting from 0, the values 10 and 20
// give 20. The next value is a function, called when it is needed.
struct WidthKey {
    using Value = double;
    static Value defaultValue() { return 0; }
    static void reduce(Value& value, const std::function<Value()>& next) { value = std::max(value, next()); }
};

TEST(Preferences, FlowUpReducedAndAnchorsResolveInAProxy) {
    VirtualRunLoop loop;
    std::vector<double> seen;
    // The handler sits outside the stack, so it is called once with the reduced 20 and never sees
    // the 10.
    auto row = HStack({ Text("ab").preference<WidthKey>(10), Text("abcd").preference<WidthKey>(20) })
                   .font(Font::system(10))
                   .onPreferenceChange<WidthKey>([&](const double& w) { seen.push_back(w); });
    testing::LaidOutView view(row, {}, {}, nullptr, &loop.main());
    EXPECT_EQ(seen, (std::vector<double> { 20 }));
    view.root().update();
    EXPECT_EQ(seen.size(), 1u);  // unchanged values are not announced again

    struct AnchorKey {
        using Value = std::optional<Anchor>;
        static Value defaultValue() { return std::nullopt; }
        // The last child that has an anchor wins, and one without leaves the value found so far
        // untouched.
        static void reduce(Value& value, const std::function<Value()>& next) {
            if (auto n = next()) value = n;
        }
    };
    // The red block is 10 high and the spacing is 0, so the target starts at 0,10 inside the
    // stack. The padding of 5 moves it to 5,15, which is the text expected in the end.
    auto marked = VStack(HorizontalAlignment::leading, 0, { Color::red.frame(size(30, 10)),
                                                            Text("target").anchorPreference<AnchorKey>(AnchorSource::bounds, [](const Anchor& a) {
                                                                return std::optional<Anchor>(a);
                                                            }) })
                      .font(Font::system(10))
                      .padding(5)
                      .overlayPreferenceValue<AnchorKey>([](const std::optional<Anchor>& anchor) {
                          return GeometryReader([anchor](const GeometryProxy& proxy) {
                              // The proxy turns the anchor into a rectangle in the reader's own
                              // coordinates. The anchor is optional, so the case where no child
                              // set one needs a value of its own.
                              const Rect r = anchor ? proxy[*anchor] : Rect {};
                              return Text(verbatim, "at " + std::to_string(int(r.minX())) + "," + std::to_string(int(r.minY())));
                          });
                      });
    testing::LaidOutView overlay(marked, {});
    EXPECT_TRUE(overlay.find(text("at 5,15")));
}

}
}

namespace tarnwick::ui {
namespace {

// Loops until a sleep reports that it was cut short, which is how cancelling ends the task. The
// line after the loop therefore runs on cancellation, and the log has to outlive the task.
Task<> countTicks(int id, std::vector<std::string>* log) {
    log->push_back("start " + std::to_string(id));
    for (;;) {
        const bool slept = co_await sleep(1);
        if (!slept) break;
        log->push_back("tick " + std::to_string(id));
    }
    log->push_back("cancelled " + std::to_string(id));
}

// The task is tied to the text and keyed by the identity: a new id replaces it, and the idle
// branch has no task at all.
struct Ticking {
    StateModel& model;
    std::vector<std::string>* log;
    View body(const Environment&) const {
        if (!model.showsSecond.get()) return Text("idle").observe(model);
        return Text("ticking").task(model.identity.get(), [log = log](int id) { return countTicks(id, log); }).observe(model);
    }
};

TEST(ViewTask, StartsAfterAppearingRestartsForANewIdAndStopsWhenTheViewLeaves) {
    VirtualRunLoop loop;
    StateModel model;
    std::vector<std::string> log;
    testing::LaidOutView view(Ticking { model, &log }, ProposedSize(100.0, 100.0), {}, nullptr, &loop.main());
    EXPECT_TRUE(log.empty());  // not inside the update
    // The task starts at once when time runs and ticks after one second. At 1.5 it is half way
    // through its second sleep, so there is a single tick.
    loop.advance(1.5);
    EXPECT_EQ(log, (std::vector<std::string> { "start 1", "tick 1" }));
    view.root().update();  // same id: the task goes on
    model.identity = 2;
    // Task 1 is stopped before the tick it had due at 2. Task 2 starts at 1.5 and ticks at 2.5,
    // and time stops at 2.7.
    loop.advance(1.2);
    model.showsSecond = false;
    // Three more seconds would be enough for further ticks, so their absence shows that the task
    // ended with its view.
    loop.advance(3);
    EXPECT_EQ(log, (std::vector<std::string> { "start 1", "tick 1", "cancelled 1", "start 2", "tick 2", "cancelled 2" }));
}

}
}

namespace tarnwick::ui {
namespace {

// The text measures 30 by 10 in a panel of 100 by 30, which leaves 35 on either side and 10 above
// and below.
TEST(RootPanelContent, CentresItsContentAndAsksForDisplayAfterAnUpdate) {
    VirtualRunLoop loop;
    StateModel model;
    platform::sim::FixedMetricTextShaper shaper;
    auto root = std::make_shared<Root>(Text("Locked").font(Font::system(10)).observe(model), shaper, &loop.main());
    // The same object seen through the panel's interface, so that layout, hit testing and drawing
    // go the way a panel would call them.
    std::shared_ptr<platform::PanelContent> content = root;
    int displays = 0;
    content->needsDisplay = [&] { ++displays; };
    content->layout({ 100, 30 });
    EXPECT_EQ(root->rootElement()->frame, (Rect { 35, 10, 30, 10 }));
    // The content spans 35 to 65 across and 10 to 20 down: 50,15 lies inside it, while 5,5 is in
    // the panel but beside the content.
    EXPECT_TRUE(content->hitTest({ 50, 15 }));
    EXPECT_FALSE(content->hitTest({ 5, 5 }));
    platform::sim::RecordingCanvas canvas;
    content->draw(canvas);
    EXPECT_EQ(canvas.texts("Locked").size(), 1u);
    model.identity = 3;
    loop.runUntilIdle();
    // Counts from before the layout on, so layout, hit tests and drawing asked for no display, and
    // the update asked once.
    EXPECT_EQ(displays, 1);
    EXPECT_EQ(root->rootElement()->frame, (Rect { 35, 10, 30, 10 }));  // laid out again at the panel's size
}


// A leaf under a button style (a value without ==) inside a view kept unevaluated but built again each
// update, since it animates: the leaf is told nothing changed, and is not evaluated again.
struct StyledLeaf {
    int* evaluations;
    // Equality without a condition: any evaluation after the first must come from something around
    // the leaf, here the environment.
    bool operator==(const StyledLeaf&) const { return true; }
    View body(const Environment&) const {
        ++*evaluations;
        return Text(verbatim, "leaf");
    }
};
struct StyledHolder {
    int* evaluations;
    bool operator==(const StyledHolder&) const { return true; }
    View body(const Environment&) const {
        // The animated value is a constant 0, so nothing ever moves; the animation is there for
        // its effect on how the holder is built. The button style is written to the environment
        // anew each time the body runs.
        return VStack({ View(StyledLeaf { evaluations }).environment<ButtonStyleKey>(buttonStyle::plain()),
                        View(Color::red).frame(size(10, 10)).animation(Animation::linear(1), 0) });
    }
};
// Changes its own text with the source and makes an equal holder next to it, so an update always
// has something real to do outside the holder.
struct StyledBeside {
    Source& source;
    int* evaluations;
    View body(const Environment&) const {
        return VStack({ Text(verbatim, "count " + std::to_string(source.value.get())), View(StyledHolder { evaluations }) }).observe(source);
    }
};

// Counts what it is asked to measure.
class CountingShaper final : public platform::FallbackTextShaper {
public:
    // Mutable because measuring is const in the interface. The key is the text alone, so measuring
    // it in two fonts adds to one count.
    mutable std::map<std::string, int> measured;
    double advance(std::string_view text, const platform::Font& font) const override {
        ++measured[std::string(text)];
        // Passes on the inherited result, so counting changes no layout.
        return FallbackTextShaper::advance(text, font);
    }
};

// Three updates change the text beside the holder. The leaf's body must stay at one evaluation and
// its text at the measurements of the first layout.
TEST(EnvironmentWrites, AViewUnderAnUnchangedWriteOfAValueWithoutEqualityIsNotEvaluatedAgainNorItsTextMeasured) {
    VirtualRunLoop loop;
    Source source;
    int evaluations = 0;
    CountingShaper shaper;
    testing::LaidOutView shown(StyledBeside { source, &evaluations }, ProposedSize(200.0, 200.0), {}, &shaper, &loop.main());
    loop.runUntilIdle();
    ASSERT_EQ(evaluations, 1);
    const int leafMeasured = shaper.measured["leaf"];
    // Reading a missing key with the index operator would yield 0, and the final comparison would
    // then hold for a text never measured. This rules that out.
    ASSERT_GT(leafMeasured, 0);
    for (int i = 1; i <= 3; ++i) {
        source.value = i;
        loop.runUntilIdle();
    }
    EXPECT_TRUE(shown.find(text("count 3")));
    EXPECT_TRUE(shown.find(text("leaf")));
    EXPECT_EQ(evaluations, 1);
    EXPECT_EQ(shaper.measured["leaf"], leafMeasured) << "its element is built again, its text laid out as before";
}

}
}
