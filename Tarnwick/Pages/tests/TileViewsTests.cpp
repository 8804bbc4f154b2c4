/*
 * Checks the tile, card, stepper and dock views, from the plain functions that choose symbols,
 * sizes and colours to laid-out views that are clicked, hovered and animated. The views run on the
 * fixture's simulated loop, so tests advance time themselves and never wait. Animation is judged
 * by counting updates over a stretch of time or by reading the rotation from recorded drawing.
 * Content is often replaced in place, because a bounce or a restart answers a change in a view
 * already shown.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "Tarnwick/Pages/ActionCard.hpp"
#include "Tarnwick/Pages/IslandNavigationDockRow.hpp"
#include "Tarnwick/Pages/TileDragKit.hpp"
#include "Tarnwick/PagesCore/TileIconView.hpp"
#include "Tarnwick/PagesCore/TilePickerServices.hpp"
#include "Tarnwick/SettingsCore/SettingsSection.hpp"
#include "Tests/Support/Platform/SimFixture.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"

namespace tarnwick {
namespace {

using Kind = TileAction::Kind;
using Style = ActionIconStyle;
using ui::testing::LaidOutView;
using ui::testing::symbol;
using ui::testing::text;

class TileViews : public platform::test::SimFixture {
protected:
    // The 2 is the number of pixels per point. Only the layout factor and reduced motion vary
    // between tests.
    ui::Environment env(double factor = 1, bool reduceMotion = false) {
        return ui::Environment {}.with<IslandLayoutScaleKey>({ factor, 2 }).with<ui::ReduceMotionKey>(reduceMotion);
    }
    // Passing the loop's main queue ties the view to simulated time, so advancing the loop also
    // drives its animations.
    std::unique_ptr<LaidOutView> show(ui::View view, ui::Environment e = {}) {
        return std::make_unique<LaidOutView>(std::move(view), ui::ProposedSize {}, std::move(e), nullptr, &loop.main());
    }
    // Frames drawn over `seconds`: a bounce redraws every frame, a view at rest not at all.
    int updatesOver(LaidOutView& view, double seconds) {
        // Read first, so that updates made before the stretch do not count.
        const int before = view.root().updateCount();
        loop.advance(seconds);
        return view.root().updateCount() - before;
    }
    // Reads the angle in degrees from the transform of the first recorded fill. For a pure
    // rotation a is the cosine and b the sine, so atan2(b, a) gives the angle back.
    static double rotationOf(const LaidOutView& view) {
        const auto recorded = view.record();
        const auto fills = recorded.commands(platform::sim::RecordingCanvas::Kind::fill);
        // Nothing drawn gives NaN, which fails every EXPECT_NEAR, instead of a 0 that would pass
        // for a view at rest.
        if (fills.empty()) return NAN;
        const auto& t = fills.front()->transform;
        return std::atan2(t.b, t.a) * 180 / M_PI;
    }
};

TEST(ActionIconStyles, VariantsSizesWeightsAndColours) {
    // One style adds the filled variant, one removes it, and current keeps the name as stored.
    // wifi stays the same in all three.
    EXPECT_EQ(actionSymbolName("pin", Style::layeredGraphite), "pin.fill");
    EXPECT_EQ(actionSymbolName("lock.fill", Style::quietAccent), "lock");
    EXPECT_EQ(actionSymbolName("lock.fill", Style::current), "lock.fill");
    for (auto style : { Style::current, Style::layeredGraphite, Style::quietAccent }) EXPECT_EQ(actionSymbolName("wifi", style), "wifi");

    // The base is 20 * 0.9 = 18, which is also the result with the flag off. With it on, a factor
    // for the symbol follows: 1.1 for lock.fill gives 19.8 and 0.96 for wifi gives 17.28.
    EXPECT_DOUBLE_EQ(actionSymbolStyledSize("lock.fill", 20, true), 19.8);
    EXPECT_DOUBLE_EQ(actionSymbolStyledSize("wifi", 20, true), 17.28);
    EXPECT_DOUBLE_EQ(actionSymbolStyledSize("rectangle.3.group.fill", 20, true), 20 * 0.9 * 0.92);
    EXPECT_DOUBLE_EQ(actionSymbolStyledSize("lock.fill", 20, false), 18);
    EXPECT_EQ(actionSymbolStyledWeight("lock.fill", Style::quietAccent, true), ui::Weight::regular);
    EXPECT_EQ(actionSymbolStyledWeight("wifi", Style::layeredGraphite, true), ui::Weight::regular);
    EXPECT_EQ(actionSymbolStyledWeight("wifi", Style::layeredGraphite, false), ui::Weight::medium);

    const platform::Color tint = platform::Color::rgb(1, 0, 0);
    const auto dark = ui::ColorScheme::dark, light = ui::ColorScheme::light;
    // With the first flag set the tile's own tint is kept. Without it the style's colour applies,
    // which for quietAccent depends on the colour scheme. With both flags off the result is a
    // faint white.
    EXPECT_EQ(actionSymbolStyleColor(Style::quietAccent, tint, true, true, dark), tint);
    EXPECT_EQ(actionSymbolStyleColor(Style::quietAccent, tint, false, true, dark), platform::Color::rgb(0.36, 0.68, 1.0));
    EXPECT_EQ(actionSymbolStyleColor(Style::quietAccent, tint, false, true, light), platform::Color::rgb(0.16, 0.47, 0.82));
    EXPECT_EQ(actionSymbolStyleColor(Style::layeredGraphite, tint, false, true, dark), platform::Color::white(0.84));
    EXPECT_EQ(actionSymbolStyleColor(Style::quietAccent, tint, false, false, light), platform::Color::white(0.32));
}

TEST(ActionIconStyles, BadgeAndLowPowerTint) {
    EXPECT_EQ(tileBadgeText(0), std::nullopt);
    EXPECT_EQ(tileBadgeText(-3), std::nullopt);
    EXPECT_EQ(tileBadgeText(1), "1");
    // Capped at 99 with no plus sign.
    EXPECT_EQ(tileBadgeText(150), "99");
    EXPECT_EQ(tileBadgeMetrics(true, Style::quietAccent, 1), (TileBadgeMetrics { 8, 3, 14, 7, { 8, -6 } }));
    EXPECT_EQ(tileBadgeMetrics(true, Style::current, 1), tileBadgeMetrics(false, Style::current, 1)) << "current ignores balance";
    EXPECT_EQ(tileBadgeMetrics(false, Style::layeredGraphite, 1.25), (TileBadgeMetrics { 9.5 * 1.25, 5, 17 * 1.25, 8.5, { 9 * 1.25, -7 * 1.25 } }));

    const platform::Color tile = platform::Color::rgb(0.2, 0.2, 0.2), given = platform::Color::rgb(0, 0, 1);
    // With low power on, a given tint beats the yellow only in the current style, while
    // quietAccent stays yellow regardless. With it off, the tile's colour is used.
    EXPECT_EQ(tileLowPowerTint(tile, std::nullopt, true, Style::current), lowPowerYellow);
    EXPECT_EQ(tileLowPowerTint(tile, given, true, Style::current), given);
    EXPECT_EQ(tileLowPowerTint(tile, given, true, Style::quietAccent), lowPowerYellow);
    EXPECT_EQ(tileLowPowerTint(tile, std::nullopt, false, Style::quietAccent), tile);
}

TEST(ActionIconStyles, HairlinesSnapToPixelsAwayFromFactorOne) {
    // At factor 1 the width is returned as it is. Otherwise it is multiplied by factor and pixel
    // scale, rounded to whole pixels and divided by the scale again: 0.6 * 1.05 * 2 = 1.26, so one
    // pixel, or 0.5 points.
    EXPECT_EQ(islandHairline(0.6, { 1, 2 }), 0.6);
    EXPECT_EQ(islandHairline(0.6, { 1.05, 2 }), 0.5);
    EXPECT_EQ(islandHairline(0.5, { 1.25, 2 }), 0.5);
    EXPECT_EQ(islandHairline(0.5, { 1.5, 2 }), 1.0) << "1.5 pixels round up";
    EXPECT_EQ(islandHairline(0.1, { 1.25, 1 }), 1.0) << "at least one pixel";
}

TEST_F(TileViews, TileIconsFollowTheLiveStates) {
    // Builds a tile icon for one kind and stored symbol, lets the caller set live state on it, and
    // then shows it. The other tile fields come from a default tile.
    const auto iconFor = [&](Kind kind, std::string symbolName, auto adjust) {
        TileIconView view { .tile = Tile::defaultTiles().front() };
        view.tile.action = TileAction::of(kind);
        view.tile.systemImage = std::move(symbolName);
        adjust(view);
        return show(ui::View(view));
    };
    const auto same = [](TileIconView&) {};
    // The stored symbol is the placeholder x, so finding a speaker or a pin shows that the live
    // state replaces it. Muted shows the plain speaker and unmuted the slashed one, whereas pinned
    // shows the plain pin and unpinned the slashed one.
    EXPECT_TRUE(iconFor(Kind::toggleMute, "x", [](TileIconView& v) { v.isMuted = true; })->find(symbol("speaker.fill")));
    EXPECT_TRUE(iconFor(Kind::toggleMute, "x", same)->find(symbol("speaker.slash.fill")));
    EXPECT_TRUE(iconFor(Kind::togglePin, "x", [](TileIconView& v) { v.isPinned = true; })->find(symbol("pin.fill")));
    EXPECT_TRUE(iconFor(Kind::togglePin, "x", same)->find(symbol("pin.slash.fill")));
    EXPECT_TRUE(iconFor(Kind::openApp, "app.badge", same)->find(symbol("app.badge"))) << "no icon: its own symbol";
    EXPECT_TRUE(iconFor(Kind::openBluetoothPanel, "antenna", same)->find(symbol("antenna"))) << "a changed symbol, not the logo";
    EXPECT_FALSE(iconFor(Kind::openBluetoothPanel, "wave.3.forward", same)->find(symbol("wave.3.forward"))) << "the logo";
    // The stored pin comes out filled because the icon style is applied to the tile's symbol too.
    EXPECT_TRUE(iconFor(Kind::toggleLowPowerMode, "pin", [](TileIconView& v) { v.actionIconStyle = Style::layeredGraphite; })
                    ->find(symbol("pin.fill")));

    const auto badge = iconFor(Kind::openNotificationCenter, "bell.fill", [](TileIconView& v) { v.notificationBadgeCount = 150; });
    EXPECT_TRUE(badge->find(text("99")));
    // With no count set there must be no badge at all, not one reading 0.
    EXPECT_FALSE(iconFor(Kind::openNotificationCenter, "bell.fill", same)->find(text("0")));

    const auto lowPower = iconFor(Kind::toggleLowPowerMode, "battery.25", [](TileIconView& v) {
        v.isLowPowerMode = true;
        // A blue tint is given on purpose. In this style low power must still turn the symbol
        // yellow.
        v.symbolTint = platform::Color::rgb(0, 0, 1);
        v.actionIconStyle = Style::quietAccent;
    });
    EXPECT_EQ(lowPower->get(symbol("battery.25")).color(), ui::Color(lowPowerYellow));
}

TEST_F(TileViews, AShortcutTileWithoutAnIconAsksForTheListOnce) {
    // Declared before the view that points to it, so it is destroyed after it.
    ShortcutIconStore store;
    TileIconView view { .tile = Tile::defaultTiles().front(), .shortcuts = &store };
    view.tile.action = TileAction::runShortcut("Morning");
    view.tile.systemImage = "wand.and.stars";
    auto shown = show(ui::View(view));
    EXPECT_FALSE(store.loading());
    // Taken before the load publishes, so that any evaluation caused by the published list would
    // show as a difference.
    const int evaluated = shown->root().bodyEvaluations();
    ASSERT_TRUE(loop.runUntil([&] { return store.isLoaded.get(); }));
    loop.runUntilIdle();
    EXPECT_TRUE(shown->find(symbol("wand.and.stars")));
    EXPECT_EQ(sim.processes.runs().size(), 1u) << "the listing cannot start here: an empty list at once";
    EXPECT_EQ(shown->root().bodyEvaluations(), evaluated) << "a list as empty as the one shown evaluates nothing";
}

TEST_F(TileViews, ASymbolBouncesOnlyWhenAllowed) {
    const auto symbolView = [](bool hovered, bool enabled) {
        return ui::View(ActionSymbolView { .name = "lock.fill", .size = 18, .isHovered = hovered, .hoverAnimationEnabled = enabled });
    };
    // Each entry holds enabled, reduced motion and whether a bounce is expected. It takes both an
    // enabled animation and motion that is not reduced.
    for (const auto& [enabled, reduceMotion, bounces] : { std::tuple { true, false, true }, { false, false, false }, { true, true, false } }) {
        auto view = show(symbolView(false, enabled), env(1, reduceMotion));
        // The view is first shown without hover and then changed in place, so the symbol sees
        // hover begin.
        view->root().setContent(symbolView(true, enabled));
        // The new content alone costs an update or so. More than 10 within a second can only be an
        // animation redrawing.
        EXPECT_EQ(updatesOver(*view, 1) > 10, bounces) << enabled << reduceMotion;
        view->root().setContent(symbolView(false, enabled));
        // Fewer than 3 rather than none, because replacing the content may itself cause an update.
        EXPECT_LT(updatesOver(*view, 1), 3) << "leaving does nothing";
    }
}

TEST_F(TileViews, AnActionCardShowsItsKindAndTakesClicksAndHover) {
    int taps = 0;
    auto card = show(ui::View(ActionCard { .kind = Kind::togglePin, .onTap = [&] { ++taps; } }).frame(ui::width(140)), env());
    EXPECT_TRUE(card->find(text("Pin Island")));
    EXPECT_TRUE(card->find(symbol("pin.fill")));
    EXPECT_TRUE(card->click(text("Pin Island")));
    EXPECT_EQ(taps, 1);
    // Its edge takes the click too: the whole rounded card is the button.
    card->click({ 3, card->size().height / 2 });
    EXPECT_EQ(taps, 2);

    // Looks for the hover highlight among the recorded fills by its alpha of 0.06. A fill's paint
    // need not be a plain colour, so others are passed over.
    const auto hoverFill = [&] {
        const auto recorded = card->record();
        for (const auto* c : recorded.commands(platform::sim::RecordingCanvas::Kind::fill))
            if (const auto* color = std::get_if<platform::Color>(&*c->paint); color && std::abs(color->alpha - 0.06) < 0.005) return true;
        return false;
    };
    // Checked before the pointer moves in, so that the fill found later is known to come from the
    // hover.
    EXPECT_FALSE(hoverFill());
    card->move({ 70, card->size().height / 2 });
    // Gives the highlight time to fade in before the card is recorded again.
    loop.advance(0.2);
    EXPECT_TRUE(hoverFill());

    auto custom = show(ui::View(ActionCard { .kind = Kind::openBluetoothPanel, .customLabel = "Radio" }).frame(ui::width(140)));
    EXPECT_TRUE(custom->find(text("Radio")));
    EXPECT_FALSE(custom->find(symbol("wave.3.forward"))) << "the logo";
    // The chevron appears only on request, here on a card that keeps its default label.
    auto chevron = show(ui::View(ActionCard { .kind = Kind::openBluetoothPanel, .showsMenuChevron = true }).frame(ui::width(140)));
    EXPECT_TRUE(chevron->find(symbol("chevron.up.chevron.down")));
}

TEST_F(TileViews, TheStepperMovesByOneWithinItsRange) {
    std::int64_t minutes = 0;
    const auto stepper = [&](std::int64_t lower, std::int64_t upper) {
        // The binding reads and writes the test's own variable, so each press can be checked there
        // directly.
        return show(ui::View(DurationStepper { ui::Binding<std::int64_t>([&] { return minutes; }, [&](std::int64_t m) { minutes = m; }), lower, upper }));
    };
    const auto press = [&](LaidOutView& view, const char* name) {
        view.click(symbol(name));
        // Updates at once, so that the next press meets buttons enabled or disabled for the new
        // value.
        view.root().update();
    };
    minutes = 1;
    auto atLower = stepper(1, 3);
    EXPECT_TRUE(atLower->find(text("1 min")));
    press(*atLower, "minus");
    EXPECT_EQ(minutes, 1) << "disabled at the lower bound";
    press(*atLower, "plus");
    press(*atLower, "plus");
    // The value went 1, 2, 3 with the presses before. This one finds the button disabled.
    press(*atLower, "plus");
    EXPECT_EQ(minutes, 3) << "never past the upper bound";
    EXPECT_TRUE(atLower->find(text("3 min")));
    press(*atLower, "minus");
    EXPECT_EQ(minutes, 2);

    // A value already below the range is not pulled into it: minus is disabled, and plus moves by
    // one to -3, not straight to 1.
    minutes = -4;
    auto outside = stepper(1, 3);
    press(*outside, "minus");
    EXPECT_EQ(minutes, -4);
    press(*outside, "plus");
    EXPECT_EQ(minutes, -3);

    minutes = 5;
    // With equal bounds both buttons are disabled.
    auto single = stepper(5, 5);
    press(*single, "minus");
    press(*single, "plus");
    EXPECT_EQ(minutes, 5);
    // 0.25 of the primary colour, dimmed further by the plain style of a disabled button.
    EXPECT_LE(single->get(symbol("plus")).color()->rgba.alpha * single->get(symbol("plus")).opacity(), 0.25 + 1e-9);
    // This view was last updated with minutes at 2, inside its range, so its plus still has the
    // enabled look although minutes is 5 by now.
    EXPECT_NEAR(atLower->get(symbol("plus")).color()->rgba.alpha * atLower->get(symbol("plus")).opacity(), 0.75, 1e-9);
}

TEST(DockRows, MetricsFollowTheDockWidth) {
    // Values run evenly between a width of 58 and one of 164. At 111 the expansion is (111 - 58) /
    // 106 = 0.5, so the padding is 9, halfway between 8 and 10. The row is 22 narrower than the
    // dock in all three.
    EXPECT_EQ(DockRowMetrics::at(58, false), (DockRowMetrics { 0, 8, 0, 36 }));
    EXPECT_EQ(DockRowMetrics::at(164, false), (DockRowMetrics { 1, 10, 102, 142 }));
    EXPECT_EQ(DockRowMetrics::at(111, false), (DockRowMetrics { 0.5, 9, 51, 89 }));
    // Narrower than 58 still gives 0, never a negative expansion.
    EXPECT_EQ(DockRowMetrics::at(40, false).expansion, 0);
    // With the flag set, even a wide dock gets the narrow row's values.
    EXPECT_EQ(DockRowMetrics::at(164, true).rowWidth, 36);
    EXPECT_EQ(DockRowMetrics::at(164, true).padding, 8);
}

TEST_F(TileViews, AnIconOnlyRowBouncesOnEachEntryAndATitledRowNever) {
    // Lives outside the rows, which hold a pointer to it.
    SettingsNavigationDockState dock;
    int clicks = 0;
    const auto row = [&](bool iconOnly) {
        return ui::View(IslandNavigationDockRow { .title = "Home", .icon = ui::Image::system("house"), .isIconOnly = iconOnly,
                                                  .dockState = &dock, .action = [&] { ++clicks; } });
    };
    // Each entry holds icon only, reduced motion and whether a bounce is expected.
    for (const auto& [iconOnly, reduceMotion, bounces] : { std::tuple { true, false, true }, { true, true, false }, { false, false, false } }) {
        auto shown = show(row(iconOnly), env(1, reduceMotion));
        // Lets the first appearance settle, so that only updates from the pointer are counted.
        loop.advance(1);
        const Point middle { shown->size().width / 2, shown->size().height / 2 };
        shown->move(middle);
        EXPECT_EQ(updatesOver(*shown, 1) > 10, bounces) << iconOnly << reduceMotion;
        // The pointer must leave the row, or the next move would not be a new entry.
        shown->move({ -20, -20 });
        loop.advance(1);
        shown->move(middle);
        EXPECT_EQ(updatesOver(*shown, 1) > 10, bounces) << "again after leaving";
        shown->click(middle);
        EXPECT_EQ(shown->size().height, 36);
    }
    // One click for each of the three rows, so neither the missing title nor reduced motion
    // affects the action.
    EXPECT_EQ(clicks, 3);
}

TEST_F(TileViews, ADisabledRemoveBadgeIgnoresClicks) {
    int removals = 0;
    // The counter is shared by both rounds, so the final 1 comes from the enabled badge alone.
    for (bool enabled : { true, false }) {
        auto badge = show(ui::View(DockRemoveBadge { .help = "Remove", .isEnabled = enabled, .action = [&] { ++removals; } }).padding(10));
        badge->click(symbol("xmark"));
        if (enabled) EXPECT_EQ(badge->get(symbol("xmark")).opacity(), 1.0);
        else EXPECT_LE(badge->get(symbol("xmark")).opacity(), 0.35 + 1e-9);
    }
    EXPECT_EQ(removals, 1);
}

TEST_F(TileViews, TheJiggleSwingsFromItsStartSideAndRestsWhenOff) {
    // The last argument is the amplitude in degrees, so the tile swings between -2 and 2.
    const auto jiggling = [](bool on, std::int64_t seed, std::int64_t key) {
        return tileJiggle(ui::View(ui::Color::red).frame(ui::size(20, 20)), on, seed, key, 2);
    };
    auto view = show(jiggling(true, 2, 0));
    // Lets the jiggle start and then updates once by hand, so the angle is read at its start side
    // before any time has passed.
    loop.runUntilIdle();
    view->root().update();
    EXPECT_NEAR(rotationOf(*view), -2, 0.05) << "an even seed starts at -amplitude";
    loop.advance(0.3);
    EXPECT_NEAR(rotationOf(*view), 2, 0.05) << "and swings to +amplitude in 0.3 s";
    loop.advance(0.3);
    EXPECT_NEAR(rotationOf(*view), -2, 0.05) << "and back";

    view->root().setContent(jiggling(true, 2, 1));
    // Half a swing brings the tile near the middle. Without a restart the angle read below would
    // be close to 0, not -2.
    loop.advance(0.15);
    view->root().setContent(jiggling(true, 2, 2));
    loop.runUntilIdle();
    view->root().update();
    EXPECT_NEAR(rotationOf(*view), -2, 0.3) << "a new restart key brings it back to its start side";

    view->root().setContent(jiggling(false, 2, 2));
    // Turning the jiggle off brings the tile back to 0, and 0.2 s is enough for that.
    loop.advance(0.2);
    EXPECT_NEAR(rotationOf(*view), 0, 1e-9);
    // A swing that kept repeating behind a tile at rest would show here as updates over the five
    // seconds.
    EXPECT_EQ(updatesOver(*view, 5), 0) << "no animation left running";

    // Seed 7 is odd, so this tile starts on the plus side, opposite to the one above.
    auto odd = show(jiggling(true, 7, 0));
    loop.runUntilIdle();
    odd->root().update();
    EXPECT_NEAR(rotationOf(*odd), 2, 0.05);
}

}
}
