#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Uuid.hpp"
#include "Platform/PanelContent.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Sim/RecordingCanvas.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWindowShelfHook.hpp"
#include "Tarnwick/Apps/RecentAppsDock.hpp"
#include "Tarnwick/Apps/LaunchpadWindowController.hpp"
#include "Tarnwick/EdgeDock/EdgeDockOuterHooks.hpp"
#include "Tarnwick/EdgeDock/tests/EdgeDockTestSupport.hpp"

namespace tarnwick {
namespace {

using test::L;

// Records the targets the dock hands its sampler.
class RecordingDockSampler final : public EdgeDockOpacitySampler {
public:
    // The last target handed over; empty means that sampling has stopped, and isSampling reads
    // nothing else.
    std::optional<Target> current;
    int stops { 0 };
    void sample(std::optional<Target> target) override {
        if (!target) ++stops;
        current = std::move(target);
    }
    bool isSampling() const override { return current.has_value(); }
    // Set by a test to stand for the sampled progress. surfaces() below does not apply it, so a
    // raised baseline could only come from the dock itself.
    double level { 0 };
    double progress() const override { return level; }
    // What the dock's surfaces drew through this sampler: their baselines, and a mark over each.
    std::set<double> drawnBaselines;
    static constexpr platform::Color mark { 0.25, 0.5, 0.75, 1 };
    DockSurfaceAdaptiveOpacityKey::Value surfaces() override {
        // The wrapper captures this, so the sampler must outlive the views drawn through it. It
        // notes the baseline, passes it on unchanged and lays a small mark over the content, which
        // marksDrawn can count later.
        return [this](double baseline, bool, std::function<ui::View(double)> content) {
            drawnBaselines.insert(baseline);
            return content(baseline).overlay(ui::View(ui::Color(mark.red, mark.green, mark.blue)).frame(ui::size(2, 2)));
        };
    }
};

// A window shelf that keeps what the dock hands it.
class RecordingDockShelf final : public EdgeDockWindowShelfHandle {
public:
    // The list belongs to the test and is held by reference, because the dock owns this shelf and
    // the test has no other way to see what it was given.
    explicit RecordingDockShelf(std::vector<DockSurfaceAdaptiveOpacityKey::Value>& shown) : m_shown(shown) {}
    void show(const Tile&, const platform::Screen&, IslandViewModel*, DockSurfaceAdaptiveOpacityKey::Value adaptiveOpacity,
              EdgeDockWindowShelfActions, double, double) override {
        // An empty function is recorded too, so a shelf shown without adaptive opacity still adds
        // an entry, one that converts to false.
        m_shown.push_back(std::move(adaptiveOpacity));
    }
    void dismiss(bool) override {}
    std::optional<Rect> panelFrame() const override { return std::nullopt; }
    bool containsPointer(double, double, double) override { return false; }
    void trackMouse(bool, double, double) override {}
    bool hasPanel() const override { return false; }
    bool holdsPress() const override { return false; }
    bool ownsWindow(const std::shared_ptr<platform::Panel>&) const override { return false; }
    RecentAppsDockWindowCounts windowCounts() const override { return {}; }
    ui::View countBadge(int, bool, bool) const override { return ui::View(ui::Color::clear); }

private:
    std::vector<DockSurfaceAdaptiveOpacityKey::Value>& m_shown;
};

// How many surfaces a panel drew through the recording sampler, laid out as its window would.
int marksDrawn(const std::shared_ptr<platform::Panel>& panel) {
    platform::sim::RecordingCanvas canvas;
    // Nothing else lays the content out here, so it is given the panel's size before it is drawn.
    panel->content()->layout(panel->frame().size);
    panel->content()->draw(canvas);
    int marks = 0;
    for (const auto* fill : canvas.commands(platform::sim::RecordingCanvas::Kind::fill)) {
        // Fills without a paint, or with a paint that is not a plain colour, give a null pointer
        // and are passed over.
        const auto* color = fill->paint ? std::get_if<platform::Color>(&*fill->paint) : nullptr;
        // Red and blue within 0.001 are taken as enough to know the mark; green is not compared.
        if (color && std::abs(color->red - RecordingDockSampler::mark.red) < 1e-3 && std::abs(color->blue - RecordingDockSampler::mark.blue) < 1e-3) ++marks;
    }
    return marks;
}

// Puts the test's own hooks in for the fixture's life.
struct OuterHooksFixture : test::DockFixture {
    std::vector<std::shared_ptr<RecordingDockSampler>> samplers;
    std::vector<std::pair<AppDockEdge, bool>> sampleWindowSwitches;
    std::vector<std::pair<std::string, Rect>> practiceWindows;

    // The hooks go in while the fixture is built, ahead of start(), so the docks get the recording
    // sampler from the beginning. The closures capture this, so the fixture must stay in place.
    OuterHooksFixture() {
        auto& hooks = edgeDockOuterHooks();
        hooks.makeOpacitySampler = [this]() -> std::shared_ptr<EdgeDockOpacitySampler> {
            samplers.push_back(std::make_shared<RecordingDockSampler>());
            return samplers.back();
        };
        hooks.showSampleWindows = [this](AppDockEdge edge, bool on) { sampleWindowSwitches.emplace_back(edge, on); };
        hooks.showPracticeWindows = [this](const Tile& tile, const Rect& screen) {
            practiceWindows.emplace_back(tile.action.payload, screen);
            return true;
        };
        // Adaptive opacity on and a background of 0.6 are the state in which a revealed dock
        // samples; the tests then take one condition away.
        model->samplesAdaptiveOpacity = true;
        model->backgroundOpacity = 0.6;
    }
    ~OuterHooksFixture() {
        // The manager goes first, while the hooks can still be called; clearing them afterwards
        // drops the closures that point into this fixture before the next test runs.
        manager.reset();
        edgeDockOuterHooks() = {};
    }
    // The downcast holds because the hook above makes the docks' samplers. It needs a started dock
    // that has one.
    RecordingDockSampler& sampler(AppDockEdge edge) { return static_cast<RecordingDockSampler&>(*dock(edge).adaptiveOpacity); }
    // The ASSERT leaves only this helper, so a test carries on after a failed reveal.
    void revealLeft() {
        moveTo({ 1, 400 });
        ASSERT_TRUE(dock(L).isRevealed.get());
    }
};

Tile practiceDockApp(const std::string& bundleID) {
    Tile t;
    // Each call gives a new id even for the same bundle, so tests keep one tile when they need the
    // same one twice.
    t.id = Uuid::random();
    t.label = bundleID;
    t.action = TileAction::openApp(bundleID);
    t.dynamicRole = TileDynamicRole::app;
    return t;
}

TEST(EdgeDockAdaptiveOpacity, SamplesTheRevealedSurfaceAndStopsWhenAConditionFails) {
    struct Case {
        const char* name;
        std::function<void(OuterHooksFixture&)> change;
    };
    // A change to the opacity fields is followed by appearance.emit() to tell the dock; the other
    // rows go through calls of their own. The hidden row also moves the clock 0.2 s on so that the
    // hide can take place.
    const Case cases[] = {
        { "background near opaque", [](OuterHooksFixture& f) { f.model->backgroundOpacity = 0.92; f.model->appearance.emit(); } },
        { "adaptive opacity off", [](OuterHooksFixture& f) { f.model->samplesAdaptiveOpacity = false; f.model->appearance.emit(); } },
        { "reduce transparency", [](OuterHooksFixture& f) { f.machine.workspace.setReduceTransparency(true); } },
        { "dormant", [](OuterHooksFixture& f) { f.model->setDormant(true); } },
        { "hidden", [](OuterHooksFixture& f) { f.moveTo({ 700, 400 }); f.loop.advance(0.2); } },
        { "taken down", [](OuterHooksFixture& f) { f.manager->setEnabled(false, L); } },
    };
    for (const auto& c : cases) {
        OuterHooksFixture f;
        f.start();
        EXPECT_FALSE(f.sampler(L).isSampling()) << c.name;
        f.revealLeft();
        // A reference to the sampler's live target, so it is read only before the change below
        // empties it.
        const auto& target = f.sampler(L).current;
        ASSERT_TRUE(target) << c.name;
        EXPECT_EQ(target->displayID, 1u);
        EXPECT_EQ(target->surface, *f.dock(L).dockSurfaceFrame());
        EXPECT_EQ(target->screenFrame, Rect(0, 0, 1440, 900));
        EXPECT_EQ(target->baseline, 0.6);
        c.change(f);
        // The dock may react through the run loop, so pending work is finished before the sampler
        // is looked at.
        f.loop.runUntilIdle();
        EXPECT_FALSE(f.sampler(L).isSampling()) << c.name;
    }
}

TEST(EdgeDockAdaptiveOpacity, ResizingLeavesTheSamplerAloneAndWakingResumesIt) {
    OuterHooksFixture f;
    f.start();
    f.revealLeft();
    auto& dock = f.dock(L);
    // The setting that would end the sampling is switched off during a resize, and the target must
    // still be there after the loop has run.
    dock.isResizing = true;
    f.model->samplesAdaptiveOpacity = false;
    f.model->appearance.emit();
    f.loop.runUntilIdle();
    EXPECT_TRUE(f.sampler(L).isSampling());
    dock.isResizing = false;
    // The setting is put back first, so that dormancy is the one reason left for the stop that
    // follows. Going dormant stops the sampler at once, while waking is checked after the loop has
    // run.
    f.model->samplesAdaptiveOpacity = true;
    f.model->setDormant(true);
    EXPECT_FALSE(f.sampler(L).isSampling());
    f.model->setDormant(false);
    f.loop.runUntilIdle();
    EXPECT_TRUE(f.sampler(L).isSampling());
}

TEST(EdgeDockAdaptiveOpacity, TheSurfaceTheTileMenuAndTheShelfDrawThroughTheSamplerOnlyWhileTheSettingsAdapt) {
    for (const bool adapts : { true, false }) {
        OuterHooksFixture f;
        std::vector<DockSurfaceAdaptiveOpacityKey::Value> shelves;
        // The factory is set before start() and holds the local list by reference.
        edgeDockWindowShelfFactory() = [&shelves](AppDockEdge) { return std::make_unique<RecordingDockShelf>(shelves); };
        f.model->samplesAdaptiveOpacity = adapts;
        f.start();
        f.revealLeft();
        auto& dock = f.dock(L);
        auto& sampler = f.sampler(L);
        // With progress at 0.8, a dock that fed the sampled opacity back in as its baseline would
        // leave a second value beside 0.6 in drawnBaselines.
        sampler.level = 0.8;
        f.loop.runUntilIdle();
        EXPECT_EQ(marksDrawn(dock.panel()) > 0, adapts);
        const Tile editor = practiceDockApp("org.example.Editor");
        ASSERT_TRUE(dock.requestTileMenu(editor));
        f.loop.advance(1);
        // The tile menu counts as one surface, so its panel carries a single mark when the
        // settings adapt and none otherwise.
        EXPECT_EQ(marksDrawn(dock.menuPanel()), adapts ? 1 : 0);
        // From the user's opacity: the sampler raises it, nothing takes the sampled one in twice.
        EXPECT_EQ(sampler.drawnBaselines, adapts ? std::set { 0.6 } : std::set<double> {});

        dock.showWindows(editor);
        ASSERT_EQ(shelves.size(), 1u);
        EXPECT_EQ(bool(shelves[0]), adapts);
        // shelves is declared after the fixture and so destroyed before it. Taking the manager
        // down here ends the shelf while the list it refers to still exists.
        f.manager.reset();
        edgeDockWindowShelfFactory() = nullptr;
    }
}

// The widest shadow the revealed dock's panel draws: the glass surface casts a softer one than the solid.
double widestDockShadow(const std::shared_ptr<platform::Panel>& panel) {
    platform::sim::RecordingCanvas canvas;
    panel->content()->layout(panel->frame().size);
    panel->content()->draw(canvas);
    // Stays 0 when no layer has a shadow, which is why the test also checks that the glass value
    // is above 0.
    double widest = 0;
    for (const auto* layer : canvas.commands(platform::sim::RecordingCanvas::Kind::beginLayer))
        if (layer->layer.shadow) widest = std::max(widest, layer->layer.shadow->radius);
    return widest;
}

TEST(EdgeDockSurfaceSettings, TheUsersGlassSwitchReachesTheDockSurface) {
    // Indexed by the glass flag: false is element 0, true is element 1.
    double widest[2] {};
    for (const bool glass : { true, false }) {
        OuterHooksFixture f;
        f.model->samplesAdaptiveOpacity = false;
        f.model->settings = IslandSurfaceSettings { .glassEffectEnabled = glass, .usesNativeGlass = false };
        f.start();
        f.revealLeft();
        f.loop.runUntilIdle();
        widest[glass] = widestDockShadow(f.dock(L).panel());
    }
    EXPECT_GT(widest[true], 0);
    // Without glass the solid surface casts the wider shadow of the flat dock.
    EXPECT_GT(widest[false], widest[true]);
}

TEST(EdgeDockKeyboardFocus, ThePanelIsKeyOnlyWhileTheWidgetsAreShownWholeEditedOrReordered) {
    test::DockFixture f;
    f.start();
    f.moveTo({ 1, 400 });
    auto& dock = f.dock(L);
    const auto panel = dock.panel();
    ASSERT_TRUE(dock.isRevealed.get());
    EXPECT_FALSE(panel->isKeyWindow());
    dock.switchWidgetView(true);
    EXPECT_TRUE(panel->isKeyWindow());
    dock.switchWidgetView(false);
    EXPECT_FALSE(panel->isKeyWindow());
    // Leaving the view does more than give up the keyboard: the panel can then not become key at
    // all.
    EXPECT_FALSE(panel->canBecomeKeyWindow());
    dock.setReorderingWidgets(true);
    EXPECT_TRUE(panel->isKeyWindow());
    dock.setReorderingWidgets(false);
    EXPECT_FALSE(panel->isKeyWindow());
    // Editing brings the all-widgets view with it, although that view had been left above, and so
    // the panel keeps the keyboard after endWidgetEditing.
    dock.beginWidgetEditing();
    EXPECT_TRUE(panel->isKeyWindow());
    dock.endWidgetEditing();
    // Still in the all-widgets view; the hide lets go of the keyboard.
    EXPECT_TRUE(panel->isKeyWindow());
    f.moveTo({ 700, 400 });
    f.loop.advance(0.2);
    ASSERT_FALSE(dock.isRevealed.get());
    EXPECT_FALSE(panel->isKeyWindow());
    EXPECT_FALSE(dock.acceptsWidgetKeyboardFocus);
}

TEST(EdgeDockPractice, ThePracticeDockShowsSampleWindowsAndReportsToThePractice) {
    OuterHooksFixture f;
    auto& manager = f.start();
    using Switches = std::vector<std::pair<AppDockEdge, bool>>;
    manager.startPractice(true);
    EXPECT_EQ(f.sampleWindowSwitches, (Switches { { L, true } }));
    // The test sets the model's flag itself, after startPractice and again after endPractice; the
    // hook calls are checked separately.
    f.model->practicing = true;
    f.revealLeft();
    auto& dock = f.dock(L);
    const Tile editor = practiceDockApp("org.example.Editor");

    dock.openApp(editor);
    EXPECT_EQ(f.model->practiceAppsOpened, 1);
    ASSERT_TRUE(dock.requestTileMenu(editor));
    // Asking twice for the same tile's menu succeeds both times but counts as one action shown.
    ASSERT_TRUE(dock.requestTileMenu(editor));
    EXPECT_EQ(f.model->practiceActionsShown, 1);
    dock.showWindows(editor);
    ASSERT_EQ(f.practiceWindows.size(), 1u);
    EXPECT_EQ(f.practiceWindows[0], std::make_pair(std::string("org.example.Editor"), Rect(0, 0, 1440, 900)));

    manager.endPractice();
    f.model->practicing = false;
    EXPECT_EQ(f.sampleWindowSwitches, (Switches { { L, true }, { L, false } }));
    // With the practice over, the same request no longer reaches the practice hook, so the count
    // stays at 1.
    dock.showWindows(editor);
    EXPECT_EQ(f.practiceWindows.size(), 1u);

    // Outside a practice the launcher tile, which names the system's launcher, opens the launchpad.
    dock.openApp(practiceDockApp(launcherBundleIdentifier));
    EXPECT_TRUE(LaunchpadWindowController::shared().isWindowVisible());
    // The controller is shared, so the window is hidden again and does not stay visible for later
    // tests.
    LaunchpadWindowController::shared().hide();
}

TEST(EdgeDockRailOrder, TakesOnlyAnOrderOfTheWidgetsInView) {
    using W = EdgeDockWidget;
    test::DockFixture f;
    auto& manager = f.start();
    auto& dock = f.dock(L);
    // The apps view shows the two pinned widgets; the timer is listed but not in view.
    ASSERT_EQ(dock.visibleWidgets(), (std::vector { W::nowPlaying, W::clipboard }));
    const auto listed = manager.widgets.get();
    // The right number of widgets, but the timer is not in view. The next call names too few. Both
    // must leave the list as it was.
    dock.applyRailOrder({ W::timer, W::nowPlaying });
    dock.applyRailOrder({ W::clipboard });
    EXPECT_EQ(manager.widgets.get(), listed);
    dock.applyRailOrder({ W::clipboard, W::nowPlaying });
    // The two widgets in view swap places, while the timer, which the given order does not
    // mention, keeps its third place and is not lost.
    EXPECT_EQ(manager.widgets.get(), (std::vector { W::clipboard, W::nowPlaying, W::timer }));
}

}
}
