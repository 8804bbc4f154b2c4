/*
 * Checks the Wi-Fi menu from its height arithmetic up to clicks on the laid-out views. Menu and
 * Groups play the host: they own the flags that the views bind to and record what the callbacks
 * deliver, so a test clicks and then reads the host's state. The heights form a loop in which the
 * layout measures its content, reports a height and settles over several passes. Signal levels,
 * row colours, hover and the fading of scroll edges are checked by value.
 */
#include <gtest/gtest.h>

#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tarnwick/SettingsCore/ScrollEdgeFade.hpp"
#include "Tarnwick/SystemServicesViews/WiFiMenuViews.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/Accessibility.hpp"

namespace tarnwick {
namespace {

using namespace ui;
using testing::LaidOutView;

// Environment shared by the views here; a test that needs another key adds it to the result.
Environment at(double factor, bool reduceMotion = false) {
    return Environment {}.with<IslandLayoutScaleKey>({ factor, 2 }).with<ReduceMotionKey>(reduceMotion);
}

TEST(WiFiMenuLayoutHeights, TheListAreaStaysBetweenItsFloorAndTheCapLessTheStatus) {
    struct Case { double content; double status; double list; double reported; };
    // The reported height is list + status block + 82, and it tops out at 425, which leaves 343
    // for the list. A status block is the status plus 8: with 40 it takes 48, so the list gets 343
    // - 48 = 295. With 300 it takes 308 and leaves 35, less than the usual floor of 64.
    for (const Case c : std::initializer_list<Case> {
             { 20, 0, 64, 146 },         // a short list still gets 64
             { 1000, 0, 343, 425 },      // a long one is capped and scrolls
             { 100.2, 0, 101, 183 },     // rounded up to a whole point
             { 1000, 40, 295, 425 },     // a 40 status block takes 48 from the cap
             { 100, 40, 100, 230 },
             { 20, 300, 35, 425 },       // below the floor the cap wins
         }) {
        EXPECT_EQ(WiFiMenuLayout::contentHeight(c.content, c.status), c.list) << c.content << " " << c.status;
        EXPECT_EQ(WiFiMenuLayout::reportedHeight(c.content, c.status), c.reported) << c.content << " " << c.status;
    }
    // No status means no block, so the extra 8 is dropped as well.
    EXPECT_EQ(WiFiMenuLayout::statusBlockHeight(0), 0);
    // Measured heights are divided by the factor, 100 / 1.25 = 80, and then rounded up to a whole
    // point, as 100.5 shows.
    EXPECT_EQ(WiFiMenuLayout::measuredHeight(100, 1.25), 80);
    EXPECT_EQ(WiFiMenuLayout::measuredHeight(100.5, 1), 101);
}

TEST(WiFiMenuMotion, TheCurveIsOffUnderReduceMotion) {
    // Under reduced motion there is no animation value at all, rather than a very short one.
    EXPECT_FALSE(wifiMenuAnimation(true));
    const auto a = wifiMenuAnimation(false);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->duration(), 0.34);
}

TEST(WiFiNetworkRowLevel, TheGlyphIsLitFromTheSignalWithAFloor) {
    struct Case { int rssi; double level; };
    // The level is (rssi + 90) / 60, held between 0.34 and 1. So -45 gives 45 / 60 = 0.75, while
    // -85 would give about 0.08 and is raised to the floor.
    for (const Case c : std::initializer_list<Case> { { -29, 1 }, { -30, 1.0 / 1 }, { -60, 0.5 }, { -85, 0.34 }, { -100, 0.34 }, { -45, 0.75 } })
        EXPECT_DOUBLE_EQ(WiFiNetworkRow::signalLevel(c.rssi), c.level) << c.rssi;
}

// The layout hosting a block of a given height and a status of another, reporting what it says.
struct Menu {
    // Declared before the view, so it is destroyed after it; the view is given a pointer to this
    // loop.
    VirtualRunLoop loop;
    // Keeps the reported heights in order, so a test can tell the first reservation from the final
    // value and notice a repeat.
    std::vector<double> reports;
    bool powered { true };
    int settingsOpened { 0 };
    std::unique_ptr<LaidOutView> view;

    // The callbacks capture this, so a Menu has to stay where it was built. An absent status
    // height puts an EmptyView in the slot, while 0 puts in a real view that is 0 high.
    Menu(double contentHeight, std::optional<double> statusHeight, double factor = 1, bool powerEnabled = true) {
        WiFiMenuLayout layout { "Wi-Fi", "Wi-Fi Settings…", Binding<bool>([this] { return powered; }, [this](bool v) { powered = v; }),
                                powerEnabled, [this] { ++settingsOpened; }, [this](double h) { reports.push_back(h); },
                                Color::red.frame(ui::height(contentHeight)),
                                statusHeight ? View(Color::green.frame(ui::height(*statusHeight))) : View(EmptyView()) };
        // The width is fixed and the height left open, so the layout decides how tall it gets.
        view = std::make_unique<LaidOutView>(View(std::move(layout)), ProposedSize(360.0, std::nullopt), at(factor), nullptr, &loop.main());
        settle();
    }
    // A measured height reaches the layout after the pass that measured it, so one pass is not
    // enough. The fixed number of rounds lets the reports come to rest without waiting on a
    // condition.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            loop.runUntilIdle();
            view->root().update();
        }
    }
};

TEST(WiFiMenuLayoutView, ReportsOnAppearingThenTheMeasuredHeight) {
    Menu small(8, std::nullopt);  // 8 + 2 × 6 padding = 20
    // With a single report the front and back would be the same entry and the next two checks
    // could not both hold.
    ASSERT_GE(small.reports.size(), 2u);
    EXPECT_EQ(small.reports.front(), 425) << "the first pass reserves the whole list";
    EXPECT_EQ(small.reports.back(), 146);

    Menu tall(1000, std::nullopt);
    // The content of 1012 exceeds the cap, so the measured result equals the 425 reserved at first
    // and no second report follows.
    EXPECT_EQ(tall.reports, (std::vector<double> { 425 })) << "capped: nothing changed";

    Menu withStatus(88, 40);
    // The list is 88 + 12 padding = 100 and the status block 40 + 8 = 48, which makes 230 in all.
    EXPECT_EQ(withStatus.reports.back(), 100 + 48 + 82);

    // This status view exists but has no height; it must not add the gap of 8.
    Menu silent(88, 0);
    EXPECT_EQ(silent.reports.back(), 100 + 82) << "a status that draws nothing takes no room";
}

TEST(WiFiMenuLayoutView, HeightsAreStoredAtFactorOne) {
    // The padding scales too: 6 × 1.25 above and below is 15, so the content is 85 and the whole
    // 100. Divided by 1.25 that is stored as 80, hence 162 with the fixed part.
    Menu scaled(100 - 2 * 6 * 1.25, std::nullopt, 1.25);  // lays out 100 points high
    EXPECT_EQ(scaled.reports.back(), 80 + 82);
}

TEST(WiFiMenuLayoutView, TheSwitchAndTheSettingsRowAct) {
    Menu menu(20, std::nullopt);
    auto tree = accessibilityTree(menu.view->root());
    const Rect settings = menu.view->frameOf(testing::text("Wi-Fi Settings…"));
    menu.view->click({ settings.maxX() + 200, settings.midY() });  // far right of the text, still the row
    EXPECT_EQ(menu.settingsOpened, 1) << "the whole row is the button";

    const auto* toggle = tree.find("Wi-Fi");
    ASSERT_NE(toggle, nullptr) << tree.description();
    const Rect header = menu.view->frameOf(testing::text("Wi-Fi"));
    // The point x = 330 lies near the trailing edge, away from the title, where the switch is.
    menu.view->click({ 360 - 20 - 10, header.midY() });
    EXPECT_FALSE(menu.powered) << "the switch writes the binding";

    Menu locked(20, std::nullopt, 1, false);
    // Reuses the header position of the first menu, which has the same content and width.
    locked.view->click({ 360 - 20 - 10, header.midY() });
    EXPECT_TRUE(locked.powered) << "a disabled switch does nothing";
}

// The groups with their rows, and what they ask.
struct Groups {
    VirtualRunLoop loop;
    bool shows { false };
    std::vector<std::string> joined;
    std::unique_ptr<LaidOutView> view;

    Groups(std::vector<WiFiNetwork> known, std::vector<WiFiNetwork> other, std::optional<std::string> current,
           std::optional<std::string> connecting, bool expanded, bool reduceMotion = false) {
        // Set before the view is built, because the binding reads this flag for the first layout.
        shows = expanded;
        WiFiNetworkGroups g { std::move(known), std::move(other), std::move(current), std::move(connecting),
                              Binding<bool>([this] { return shows; }, [this](bool v) { shows = v; }),
                              [this](const WiFiNetwork& n) { joined.push_back(n.ssid); } };
        view = std::make_unique<LaidOutView>(View(std::move(g)), ProposedSize(320.0, std::nullopt), at(1, reduceMotion), nullptr, &loop.main());
    }
    // Builds a new accessibility tree on each call, so the value is the current one. For an
    // unknown label it records a failure with the tree and returns a placeholder, so the caller's
    // comparison fails too and no null is followed.
    std::string valueOf(const std::string& label) const {
        const auto tree = accessibilityTree(view->root());
        const auto* node = tree.find(label);
        if (!node) ADD_FAILURE() << tree.description();
        return node ? node->value : "(none)";
    }
};

const WiFiNetwork home { "Home", "h1", -50, true };
const WiFiNetwork cafe { "Cafe", "c1", -70, false };
// Has no BSSID, so a row must also work for a network known by its name alone.
const WiFiNetwork office { "Office", std::nullopt, -60, true };

TEST(WiFiNetworkGroupsView, ShowsTheGroupsAsTheyComeAndTheHeaderFolds) {
    Groups none({}, { cafe }, std::nullopt, std::nullopt, false);
    EXPECT_FALSE(none.view->find(testing::text("Known Networks"))) << "no heading without known networks";
    EXPECT_TRUE(none.view->find(testing::symbol("chevron.right")));
    EXPECT_EQ(none.valueOf("Other Networks"), "Collapsed");
    EXPECT_FALSE(none.view->find(testing::text("Cafe")));
    none.view->click(testing::text("Other Networks"));
    EXPECT_TRUE(none.shows) << "the header toggles the host's flag";

    Groups open({ home }, {}, std::nullopt, std::nullopt, true);
    EXPECT_TRUE(open.view->find(testing::text("Known Networks")));
    EXPECT_TRUE(open.view->find(testing::text("No other networks found")));
    EXPECT_TRUE(open.view->find(testing::symbol("chevron.down")));
    EXPECT_EQ(open.valueOf("Other Networks"), "Expanded");

    Groups both({ home, office }, { cafe }, std::nullopt, std::nullopt, true);
    const double y1 = both.view->frameOf(testing::text("Home")).minY();
    const double y2 = both.view->frameOf(testing::text("Office")).minY();
    const double y3 = both.view->frameOf(testing::text("Cafe")).minY();
    EXPECT_LT(y1, y2);
    EXPECT_LT(y2, y3) << "in the order given, known first";
    // Home and Office are secured and Cafe is open, hence two locks for three rows.
    EXPECT_EQ(both.view->findAll(testing::symbol("lock.fill")).size(), 2u) << "a lock on the secured ones";
}

TEST(WiFiNetworkGroupsView, AClickJoinsItsNetworkUnlessAJoinRuns) {
    Groups idle({ home }, { cafe }, "Home", std::nullopt, true);
    idle.view->click(testing::text("Cafe"));
    EXPECT_EQ(idle.joined, (std::vector<std::string> { "Cafe" }));
    EXPECT_EQ(idle.valueOf("Home"), "Connected");

    // Home is the current network while Cafe is being joined, so both states must show at once,
    // each on its own row.
    Groups busy({ home }, { cafe }, "Home", "Cafe", true);
    busy.view->click(testing::text("Home"));
    busy.view->click(testing::text("Cafe"));
    EXPECT_TRUE(busy.joined.empty()) << "every row is disabled while a join runs";
    EXPECT_EQ(busy.valueOf("Cafe"), "Connecting");
    EXPECT_EQ(busy.valueOf("Home"), "Connected");
}

TEST(WiFiNetworkRowView, TheCurrentNetworkHasABlueCircleBehindAWhiteGlyph) {
    VirtualRunLoop loop;
    const auto row = [&](bool current, bool glass) {
        // The same network is used for both rows, so a different circle colour comes from the
        // current flag.
        return std::make_unique<LaidOutView>(View(WiFiNetworkRow { home, current, false, [] {} }),
                                             ProposedSize(320.0, std::nullopt),
                                             at(1).with<GlassEffectEnabledEnvironmentKey>(glass), nullptr, &loop.main());
    };
    auto current = row(true, false);
    EXPECT_EQ(current->get(testing::identifier("wifi.circle")).color(), Color::blue);
    auto other = row(false, false);
    EXPECT_NE(other->get(testing::identifier("wifi.circle")).color(), Color::blue);
    EXPECT_EQ(current->frameOf(testing::identifier("wifi.signal")).width(), 26);
    EXPECT_EQ(current->frameOf(testing::identifier("wifi.signal")).height(), 26);
    EXPECT_EQ(current->size().height, 34);
}

TEST(WiFiNetworkRowView, HoverLightsTheRowAtOnce) {
    VirtualRunLoop loop;
    LaidOutView row(View(WiFiNetworkRow { cafe, false, false, [] {} }), ProposedSize(320.0, std::nullopt), at(1), nullptr, &loop.main());
    // Reads the alpha of the highlight; a view without a colour counts as clear, which is 0.
    const auto highlight = [&] { return row.get(testing::identifier("wifi.row.highlight")).color().value_or(Color::clear).rgba.alpha; };
    EXPECT_EQ(highlight(), 0);
    // The loop is not run between the move and the check, so a fade would still be near its start
    // here.
    row.move({ 200, 17 });
    EXPECT_NEAR(highlight(), 0.07, 0.01) << "no animation: the highlight is there on the same turn";
    // The row is 34 high, so y = 60 is outside it and the pointer has left.
    row.move({ 200, 60 });
    EXPECT_EQ(highlight(), 0);
}

TEST(ScrollEdgeFade, FadesOnlyAnEdgeThatHidesContent) {
    using E = ScrollEdgeFadeModifier::ClippedEdges;
    struct Case { double offset; double content; double inset; E edges; };
    // What lies past the end is content - 100 - offset: 300 - 100 - 199 = 1, too little to fade.
    // At the start the inset counts, so an offset of -10 with an inset of 10 is a distance of 0.
    for (const Case c : std::initializer_list<Case> { { 0, 101, 0, { false, false } },   // overflows by 1: never
                                                      { 0, 300, 0, { false, true } },    // at the start
                                                      { 100, 300, 0, { true, true } },   // in the middle
                                                      { 199, 300, 0, { true, false } },  // within 2 of the end
                                                      { -10, 300, 10, { false, true } } })  // an inset at the start
    {
        // The container is 100 high in all cases; the content and the offset vary.
        ScrollGeometry g { { 0, c.offset }, { 100, c.content }, { 100, 100 }, { c.inset, 0, 0, 0 } };
        EXPECT_EQ(ScrollEdgeFadeModifier::edges(g, Axis::vertical), c.edges) << c.offset << " " << c.content;
    }
}

}
}
