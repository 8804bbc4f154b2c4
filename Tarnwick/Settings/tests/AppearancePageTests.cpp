/*
 * Checks the appearance and compact island settings at two levels: plain functions that turn
 * numbers into percentages, labels and warnings, and a laid-out settings page driven by simulated
 * clicks and drags. The page tests share a fixture that clears the stored settings, then builds a
 * fresh model and a presentation on top of it. An action goes through the view to the model and,
 * for the persisted values, on to the defaults. Pending work runs when a test drives the virtual
 * loop, so a view must be settled after a change before it is read again.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Settings/GeneralSettingsPanel.hpp"
#include "Tarnwick/SettingsCore/SettingsSection.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/Accessibility.hpp"

namespace tarnwick {
namespace {

using ui::testing::LaidOutView;
using ui::testing::text;
using Availability = AdaptiveIslandOpacity::Availability;
using Mode = IslandAppearanceMode;

TEST(AppearancePageValues, ShownIslandSizeFollowsTheDraftAndNormalizes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::optional<double> draft;
        double value;
        long long percent;
    };
    // A draft wins over the stored value, and the result is rounded to steps of 5 within 75 to
    // 125: 1.124 is 22.48 steps, so 22 and 110, while the draft 0.875 is 17.5 steps, so 18 and 90.
    // Zero, negative and NaN values are not clamped to 75 but give the default 105.
    const Case cases[] = {
        { std::nullopt, 0, 105 },     { std::nullopt, nan, 105 },  { std::nullopt, -1, 105 }, { std::nullopt, 1.0, 100 },
        { 1.2, 1.0, 120 },            { std::nullopt, 1.23, 125 }, { std::nullopt, 3, 125 },  { std::nullopt, 0.5, 75 },
        { std::nullopt, 1.124, 110 }, { 0.875, 1.0, 90 },
    };
    for (const auto& c : cases) EXPECT_EQ(GeneralSettingsPanel::shownIslandPercent(c.draft, c.value), c.percent) << c.value;
}

TEST(AppearancePageValues, OpacityValueText) {
    struct Case {
        double opacity;
        bool adaptive;
        std::optional<std::string> text;
    };
    // Without adaptive opacity the text is left out at both ends, judged after rounding to a whole
    // percent: 0.004 becomes 0 and 0.995 becomes 100, so neither has a text, while 0.006 shows 1%.
    // With adaptive opacity the ends are shown too, since the number is then a minimum. NaN falls
    // back to 95%.
    const Case cases[] = {
        { 1.0, false, std::nullopt },     { 0.0, false, std::nullopt }, { 0.5, false, "50%" },   { 1.0, true, "100% minimum" },
        { 0.004, false, std::nullopt },   { 0.006, false, "1%" },       { 0.995, false, std::nullopt },
        { 0.0, true, "0% minimum" },      { std::nan(""), false, "95%" },
    };
    for (const auto& c : cases) {
        IslandSurfaceSettings s;
        s.backgroundOpacity = c.opacity;
        s.adaptiveOpacityEnabled = c.adaptive;
        EXPECT_EQ(SurfaceAppearanceSettingsControls::opacityValueText(s), c.text) << c.opacity << " " << c.adaptive;
    }
}

TEST(AppearancePageValues, AdaptiveOpacityWarnings) {
    struct Case {
        const char* name;
        bool enabled, allowed, shows;
        Availability availability;
        std::optional<std::string> label;
        std::vector<std::string> ids;
    };
    // The first row combines missing permission with unavailable sampling, so it proves that the
    // switch outranks both. The second has the same availability as the third, but permission
    // comes first and offers its own single action instead of retry and relaunch.
    const Case cases[] = {
        { "off: nothing, whatever else", false, false, true, Availability::unavailable, std::nullopt, {} },
        { "no permission", true, false, true, Availability::unavailable, "Needs access", { "adaptive-opacity-screen-recording" } },
        { "allowed, sampling failed", true, true, true, Availability::unavailable, "Unavailable",
          { "adaptive-opacity-retry", "adaptive-opacity-relaunch" } },
        { "the other appearance's settings", true, true, false, Availability::unavailable, std::nullopt, {} },
        { "sampling", true, true, true, Availability::sampling, std::nullopt, {} },
        { "inactive", true, true, true, Availability::inactive, std::nullopt, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh counters for each case: running every offered action once must bring their sum to
        // the number of actions, for example 2 when sampling failed.
        int requested = 0, retried = 0, relaunched = 0;
        const auto w = AdaptiveOpacitySettingsRow::warning(c.enabled, c.allowed, c.shows, c.availability, [&] { ++requested; },
                                                           [&] { ++retried; }, [&] { ++relaunched; });
        ASSERT_EQ(w.has_value(), c.label.has_value());
        if (!w) continue;
        EXPECT_EQ(w->label, *c.label);
        EXPECT_EQ(w->context, "Adaptive opacity");
        std::vector<std::string> ids;
        for (const auto& a : w->actions) {
            ids.push_back(a.id);
            EXPECT_EQ(a.tone, SettingsRowTone::attention);
            a.action();
        }
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(requested + retried + relaunched, int(ids.size())) << "each action runs its own callback";
    }
}

TEST(AppearancePageValues, PreviewHairlineCoversADevicePixel) {
    // A base of 0.7 is multiplied by the first argument, then rounded to whole pixels with the
    // second as pixels per point, and held to at least one pixel. A factor of 1 skips the
    // rounding: 0.7 at 2 pixels per point is 1.4 pixels, which would otherwise come back as 0.5.
    EXPECT_DOUBLE_EQ(CompactSettingsPreview::hairline(1, 2), 0.7);
    EXPECT_DOUBLE_EQ(CompactSettingsPreview::hairline(1.2, 2), 1.0) << "round(1.68) / 2";
    EXPECT_DOUBLE_EQ(CompactSettingsPreview::hairline(1.25, 1), 1.0) << "never under one pixel";
    EXPECT_DOUBLE_EQ(CompactSettingsPreview::hairline(1.25, 3), 1.0 / 3 * 3) << "round(2.625) = 3 pixels";
    EXPECT_EQ(CompactSettingsPreview::earWidth(false), 83);
    EXPECT_EQ(CompactSettingsPreview::earWidth(true), 93);
}

// The last element of that label, depth first: the control after its row's title.
const ui::AccessibilityNode* control(const ui::AccessibilityNode& node, const std::string& label) {
    // Visits the node before its children and lets later matches replace earlier ones, so a
    // matching descendant beats its parent. The result points into the tree passed in, which the
    // caller must keep alive while using it; null means no element has the label.
    const ui::AccessibilityNode* found = node.label == label ? &node : nullptr;
    for (const auto& child : node.children)
        if (const auto* inner = control(child, label)) found = inner;
    return found;
}

// Member order matters: the simulated machine is built on the loop and the presentation on the
// model, and destruction in reverse order lets each go before what it was built on.
struct AppearancePage : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    UserDefaults& defaults = UserDefaults::standard();
    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;
    void SetUp() override {
        // Emptied before the model is created, so that no value stored by an earlier test is there
        // to be picked up as a starting setting.
        for (const auto& [key, value] : defaults.dictionaryRepresentation()) defaults.removeObject(key);
        model = std::make_shared<IslandViewModel>();
        presentation = std::make_shared<IslandPresentation>(*model);
    }
    void TearDown() override { (void)defaults.synchronize(); }
    // The section is opened before the view is built, and the tall proposal of 2000 leaves room to
    // lay out the opened rows where a press can reach them.
    std::unique_ptr<LaidOutView> show(const std::string& section) {
        SettingsSectionDisclosure::shared().expand(section);
        loop.runUntilIdle();
        return std::make_unique<LaidOutView>(GeneralSettingsPanel { model, presentation }, ui::ProposedSize(640, 2000),
                                             ui::Environment {}, nullptr, &loop.main());
    }
    // Clicks the middle of the element that accessibility names `label`.
    void press(LaidOutView& view, const std::string& label) {
        // The tree is read anew for each press because an earlier one may have added, removed or
        // moved rows. A fatal assertion leaves only this helper, so the calling test goes on with
        // its next statement.
        const auto tree = ui::accessibilityTree(view.root());
        const auto* node = control(tree, label);
        ASSERT_TRUE(node) << label << "\n" << tree.description();
        view.click({ node->frame.midX(), node->frame.midY() });
        settle(view);
    }
    // The loop delivers pending changes first, then the root is updated; in the other order the
    // view could still show the state before the change.
    void settle(LaidOutView& view) {
        loop.runUntilIdle();
        view.root().update();
    }
    SurfaceAppearanceSettingsControls controls() { return { .model = model, .adaptiveOpacity = &presentation->adaptiveOpacity }; }
};

TEST_F(AppearancePage, SharedEditsGoToTheSharedSettingsWhateverTheTheme) {
    for (const auto theme : { IslandViewModel::AppearancePreference::light, IslandViewModel::AppearancePreference::dark }) {
        model->appearancePreference = theme;
        controls().write([](IslandSurfaceSettings& s) { s.glassEffectEnabled = false; }, false);
        EXPECT_FALSE(model->surfacePreferences->shared.glassEffectEnabled);
        EXPECT_FALSE(model->surfacePreferences->light);
        EXPECT_FALSE(model->surfacePreferences->dark);
        // Puts the shared value back to true, so that the second theme's expectation of false
        // again needs a write of its own.
        controls().write([](IslandSurfaceSettings& s) { s.glassEffectEnabled = true; }, false);
    }
}

TEST_F(AppearancePage, SeparateModesEditTheChosenEntryAndTheEditedModeFollowsTheTheme) {
    model->appearancePreference = IslandViewModel::AppearancePreference::dark;
    auto view = show(GeneralSettingsPanel::appearanceTitle);
    EXPECT_FALSE(view->find(text("Customize")));
    press(*view, "Separate light and dark modes");
    ASSERT_TRUE(model->surfacePreferences->separatesModes);
    ASSERT_TRUE(model->surfacePreferences->light && model->surfacePreferences->dark) << "both entries filled from shared";
    ASSERT_TRUE(view->find(text("Customize")));

    // The edited mode is the effective one (dark); choose Light and change the opacity there.
    view->click(text("Light"));
    settle(*view);
    // With modes separate, this switch acts on the chosen entry. Both entries began as copies of
    // the shared settings, so light being off while dark stays on proves that one entry alone was
    // changed.
    press(*view, "Glass effect");
    EXPECT_FALSE(model->surfacePreferences->light->glassEffectEnabled) << "the light entry took the edit";
    EXPECT_TRUE(model->surfacePreferences->dark->glassEffectEnabled);
    EXPECT_FALSE(view->find(text("Background opacity"))) << "glass off hides the opacity rows";

    // A theme change moves the edited mode back to the new effective mode: light shows its glass off.
    model->appearancePreference = IslandViewModel::AppearancePreference::dark;
    settle(*view);
    settle(*view);
    EXPECT_TRUE(view->find(text("Background opacity"))) << "dark is edited again, its glass is on";

    // Turning separation off keeps both entries, and copies the current (dark) one to shared.
    press(*view, "Separate light and dark modes");
    EXPECT_FALSE(model->surfacePreferences->separatesModes);
    // The light entry is off at this point, so a shared value of true cannot have come from it.
    EXPECT_TRUE(model->surfacePreferences->shared.glassEffectEnabled);
    EXPECT_FALSE(model->surfacePreferences->light->glassEffectEnabled) << "the separate choice is kept";
    EXPECT_FALSE(view->find(text("Customize")));
}

TEST_F(AppearancePage, TheOpacityIsPublishedAtOnceAndStoredOnce300msAfterTheLastMove) {
    const auto c = controls();
    // The moves are 0.2 s apart, so a save timer left over from the first would fire at 0.3 s,
    // during the second wait. Nothing is stored even 0.6 s after the first move, because each
    // write restarts the 300 ms.
    for (const double v : { 0.6, 0.5, 0.4 }) {
        c.write([v](IslandSurfaceSettings& s) { s.backgroundOpacity = v; }, true);
        EXPECT_DOUBLE_EQ(model->surfacePreferences->shared.backgroundOpacity, v) << "the island follows every move";
        loop.advance(0.2);
    }
    EXPECT_FALSE(defaults.object("tarnwick.islandTint.v1")) << "each move put the save off";
    // The last move was 0.2 s ago; 0.11 more makes 0.31, just beyond the limit, and the final 0.4
    // is what gets stored.
    loop.advance(0.11);
    ASSERT_TRUE(defaults.object("tarnwick.islandTint.v1"));
    EXPECT_DOUBLE_EQ(defaults.doubleForKey("tarnwick.islandTint.v1"), 0.4);
}

TEST_F(AppearancePage, IslandSizeDraftMovesOnlyTheRowUntilRelease) {
    model->islandScale = 1.0;
    auto view = show(GeneralSettingsPanel::appearanceTitle);
    EXPECT_TRUE(view->find(text("100%")));
    const auto tree = ui::accessibilityTree(view->root());
    const auto* slider = control(tree, "Open island size");
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->value, "100 percent");
    const Rect r = slider->frame;
    // Scale 1.0 is the middle of the 0.75 to 1.25 range, so pressing the middle of the slider
    // takes hold of it without asking for another value.
    view->down({ r.midX(), r.midY() });
    for (double x = r.midX() + 10; x < r.maxX(); x += 10) view->drag({ x, r.midY() });
    // The loop stops short of the right end; this last move reaches it exactly, which gives the
    // upper limit 1.25.
    view->drag({ r.maxX(), r.midY() });
    settle(*view);
    EXPECT_DOUBLE_EQ(model->islandScale.get(), 1.0) << "the open island does not resize under the pointer";
    const auto dragged = view->find(text("125%"));
    EXPECT_TRUE(dragged) << "the row follows the draft";
    view->up({ r.maxX(), r.midY() });
    settle(*view);
    EXPECT_DOUBLE_EQ(model->islandScale.get(), 1.25);
    EXPECT_TRUE(view->find(text("125%")));
}

TEST_F(AppearancePage, CompactRowsFollowTheLayoutAndHiddenStoresThePill) {
    struct Case {
        EarSlot left, right;
        bool battery, seconds;
    };
    // The battery row needs battery in either ear and the seconds row needs time in either ear, so
    // time with battery shows both, and weather with cpu shows neither.
    const Case cases[] = {
        { EarSlot::weather, EarSlot::cpu, false, false },
        { EarSlot::time, EarSlot::battery, true, true },
        { EarSlot::battery, EarSlot::none, true, false },
        { EarSlot::none, EarSlot::time, false, true },
    };
    for (const auto& c : cases) {
        model->compactDisplayLayout = CompactDisplayLayout { c.left, c.right };
        auto view = show(GeneralSettingsPanel::compactTitle);
        EXPECT_EQ(bool(view->find(text("Battery percentage"))), c.battery);
        EXPECT_EQ(bool(view->find(text("Show seconds"))), c.seconds);
        if (c.battery && c.seconds)
            EXPECT_LT(view->frameOf(text("Battery percentage")).minY(), view->frameOf(text("Show seconds")).minY());
        EXPECT_TRUE(view->find(text("Compact preview")));
        EXPECT_TRUE(view->find(text("Style")));
    }
    auto view = show(GeneralSettingsPanel::compactTitle);
    view->click(text("Hidden"));
    settle(*view);
    EXPECT_EQ(model->compactIslandMode.get(), IslandViewModel::CompactIslandMode::off);
    // Checked for presence first, so that the false below is a stored choice and not the answer
    // for a missing key.
    ASSERT_TRUE(defaults.object("tarnwick.alwaysShowCompactPill.v1"));
    EXPECT_FALSE(defaults.boolForKey("tarnwick.alwaysShowCompactPill.v1"));
    EXPECT_TRUE(view->find(text("Hidden while idle")));
    view->click(text("Clear"));
    settle(*view);
    EXPECT_TRUE(defaults.boolForKey("tarnwick.alwaysShowCompactPill.v1"));
    EXPECT_TRUE(view->find(text("Compact preview")));
}

TEST_F(AppearancePage, ThePreviewNamesEachSideAndItsReadout) {
    model->compactDisplayLayout = CompactDisplayLayout { EarSlot::time, EarSlot::battery };
    auto view = show(GeneralSettingsPanel::compactTitle);
    const auto tree = ui::accessibilityTree(view->root());
    const auto* left = tree.find("Left compact content");
    ASSERT_TRUE(left);
    // Accessibility gives the full title, whereas the visible text puts the side in front of the
    // short one.
    EXPECT_EQ(left->value, std::string(title(EarSlot::time)));
    EXPECT_TRUE(view->find(text("Left: " + std::string(shortTitle(EarSlot::time)))));
    EXPECT_TRUE(view->find(text("Right: " + std::string(shortTitle(EarSlot::battery)))));
    EXPECT_TRUE(tree.find("Compact island preview"));
}

}
}
