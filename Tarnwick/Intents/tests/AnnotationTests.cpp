// The on-screen entity labels: the switch rule through nested scopes, and the lazy form.
#include <gtest/gtest.h>

#include "Tarnwick/Intents/IslandSiriContext.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

// Lays the view out with the context switch set to `root` and returns the identifiers it reports.
// The callback replaces the list instead of adding to it, so the result is the last report, or
// empty if there was none.
std::vector<std::string> announced(ui::View view, bool root) {
    std::vector<std::string> seen;
    ui::testing::LaidOutView v(ui::View(std::move(view)).onPreferenceChange<IslandSiriEntitiesKey>([&](const std::vector<std::string>& ids) { seen = ids; }),
                           {}, ui::Environment {}.with<IslandSiriContextEnabledKey>(root));
    v.root().update();
    return seen;
}

// A label is announced only when the root, every scope and its own switch are all on. In { true, {
// false, true }, true } the inner scope is on, yet it cannot undo the outer one.
TEST(SiriAnnotations, AScopeOnlyNarrowsTheSwitch) {
    struct Case {
        bool root;
        std::vector<bool> scopes;  // outermost first
        bool own;
        bool announces;
    } cases[] = {
        { false, {}, true, false },           { true, {}, true, true },           { true, {}, false, false },
        { false, { true }, true, false },     { true, { false, true }, true, false }, { true, { true, false }, true, false },
        { true, { true, true }, true, true },
    };
    for (const auto& c : cases) {
        ui::View view = islandSiriEntity(ui::Text("Song"), "track-1", c.own);
        // Wrapping works from the inside out, so the list is walked backwards: for { false, true }
        // the true scope goes round the label first and the false one ends up outermost.
        for (auto it = c.scopes.rbegin(); it != c.scopes.rend(); ++it) view = islandSiriContextScope(std::move(view), *it);
        EXPECT_EQ(!announced(std::move(view), c.root).empty(), c.announces)
            << "root " << c.root << ", " << c.scopes.size() << " scopes, own " << c.own;
    }
}

// The scope wraps B alone, so its siblings before and after it must still be reported, in their
// order in the stack.
TEST(SiriAnnotations, AnOffScopeSilencesOnlyItsSubtree) {
    ui::View view = ui::VStack({ islandSiriEntity(ui::Text("A"), "a"), islandSiriContextScope(islandSiriEntity(ui::Text("B"), "b"), false),
                                 islandSiriEntity(ui::Text("C"), "c") });
    EXPECT_EQ(announced(std::move(view), true), (std::vector<std::string> { "a", "c" }));
    EXPECT_TRUE(announced(islandSiriEntity(ui::Text("None"), ""), true).empty()) << "no entity, no label";
}

// The counter shows whether the builder ran, which an empty result alone cannot. Root, scope and
// own switch are each turned off once, and the count must still be 0 after all three.
TEST(SiriAnnotations, TheLazyFormBuildsItsEntityOnlyWhileTheSwitchIsOn) {
    int made = 0;
    auto lazy = [&](bool own, std::optional<std::string> entity) {
        return islandSiriEntity(ui::Text("Vitals"), own, [&made, entity] {
            ++made;
            return entity;
        });
    };
    EXPECT_TRUE(announced(lazy(true, "mac-vitals"), false).empty());
    EXPECT_TRUE(announced(islandSiriContextScope(lazy(true, "mac-vitals"), false), true).empty());
    EXPECT_TRUE(announced(lazy(false, "mac-vitals"), true).empty());
    EXPECT_EQ(made, 0);
    // Here the builder does run, but a missing entity gives no label.
    EXPECT_TRUE(announced(lazy(true, std::nullopt), true).empty());
    EXPECT_EQ(announced(lazy(true, "mac-vitals"), true), std::vector<std::string> { "mac-vitals" });
    // A lower bound, since the two views with the switch on need one run each and a layout may ask
    // more than once.
    EXPECT_GE(made, 2);
}

}
}
