/*
 * Checks the brightness display menu in two ways: by its contents and by its effect on windows.
 * The content tests build a menu from the listed displays, a map of routes from one display to
 * another and the id of the display it is opened on, flatten it with rows and compare the result
 * with an expected list. Item actions are then called by index to see which id reaches the
 * callback. The last test shows the menu on a simulated screen and samples window levels from
 * inside the tracking signal, because they are back to normal once show returns.
 */
#include <gtest/gtest.h>

#include "Platform/Menus.hpp"
#include "Platform/Panels.hpp"
#include "Tarnwick/Island/IslandPanel.hpp"
#include "Tarnwick/SystemServicesViews/BrightnessDisplayMenu.hpp"
#include "Tarnwick/SystemServices/DisplayDimmingPanel.hpp"
#include "Tests/Support/Platform/SimFixture.hpp"

namespace tarnwick {
namespace {

using Control = BrightnessDisplay::Control;
using State = platform::MenuItem::State;

const BrightnessDisplay builtIn { 1, "Built-in Display", true, Control::hardware };
const BrightnessDisplay studio { 2, "Studio Display", false, Control::software };
const BrightnessDisplay projector { 3, "Projector", false, Control::unavailable };

struct Row {
    std::string title, subtitle, symbol;
    State state;
    bool enabled, separator, header;
    bool operator==(const Row&) const = default;
};

// Copies the comparable part of each item, leaving out the action. The menu is dereferenced
// unchecked, so a null result of makeMenu has to be tested before it gets here.
std::vector<Row> rows(const std::shared_ptr<platform::Menu>& menu) {
    std::vector<Row> out;
    for (const auto& i : menu->items())
        out.push_back({ i.title, i.subtitle, i.symbolName, i.state, i.isEnabled, i.isSeparator, i.isSectionHeader });
    return out;
}

const Row header { "Control Display", "", "", State::off, false, false, true };
const Row separator { "", "", "", State::off, false, true, false };
// Expected as the last row, after its own separator, when a software display is listed. It is
// disabled, so it is text and not a choice.
const Row softwareNote { "Software dimming leaves the backlight unchanged.", "", "", State::off, false, false, false };

TEST(BrightnessDisplayMenu, OneDisplayOffersOnlyItself) {
    const auto noop = [](std::optional<std::uint32_t>) {};
    EXPECT_EQ(rows(BrightnessDisplayMenu::makeMenu({ builtIn }, {}, 1, noop)),
              (std::vector<Row> { header, { "This display", "Built-in Display · Brightness", "laptopcomputer", State::on, true, false, false },
                                  separator }));
    // With no other display to list, the separator that opens the list and the one before the note
    // end up next to each other.
    EXPECT_EQ(rows(BrightnessDisplayMenu::makeMenu({ studio }, {}, 2, noop)),
              (std::vector<Row> { header, { "This display", "Studio Display · Software dimming", "display", State::on, true, false, false },
                                  separator, separator, softwareNote }));
    EXPECT_FALSE(BrightnessDisplayMenu::makeMenu({ studio }, {}, 9, noop)) << "a display not listed shows no menu";
}

TEST(BrightnessDisplayMenu, SeveralDisplaysCheckTheRouteAndDisableTheUnadjustable) {
    std::vector<std::optional<std::uint32_t>> chosen;
    // The route 3 → 1 sends the projector's control to the built-in display, so the check mark
    // belongs on that row and not on "This display".
    const auto menu = BrightnessDisplayMenu::makeMenu({ builtIn, studio, projector }, { { 3, 1 } }, 3,
                                                      [&](std::optional<std::uint32_t> id) { chosen.push_back(id); });
    EXPECT_EQ(rows(menu), (std::vector<Row> {
                              header,
                              { "This display", "Projector · Not adjustable", "display", State::off, true, false, false },
                              separator,
                              { "Built-in Display", "Brightness", "laptopcomputer", State::on, true, false, false },
                              { "Studio Display", "Software dimming", "display", State::off, true, false, false },
                              separator,
                              softwareNote,
                          }));
    // Indexes count the header and separators: 1 is "This display" and 4 is the studio display.
    // Choosing the display itself yields nullopt, meaning no route, while another display yields
    // its id.
    menu->items()[1].action();
    menu->items()[4].action();
    EXPECT_EQ(chosen, (std::vector<std::optional<std::uint32_t>> { std::nullopt, 2u }));

    const auto plain = BrightnessDisplayMenu::makeMenu({ builtIn, projector }, {}, 1, [](auto) {});
    EXPECT_FALSE(plain->items()[3].isEnabled) << "the projector is listed but cannot be chosen";
    EXPECT_EQ(plain->items().size(), 4u) << "no software display: no note";
}

using BrightnessDisplayMenuOnScreen = platform::test::SimFixture;

TEST_F(BrightnessDisplayMenuOnScreen, TheMenuLowersIslandAndDimmingPanelsWhileItTracks) {
    IslandPanel island(sim.panels);
    const int islandLevel = island.window().level();
    DisplayDimmingPanel shade(sim.panels, sim.screens.screens()[0].frame);
    auto other = sim.panels.makePanel({});
    other->setLevel(5);
    std::vector<int> during;
    // The levels are read while the signal runs, since that is the one moment when they are
    // lowered.
    auto watch = sim.menus.didBeginTracking.connect([&](const auto&) {
        during = { island.window().level(), shade.window().level(), other->level() };
    });
    // Starts as 0 and not empty, so that nullopt afterwards proves the callback ran.
    std::optional<std::uint32_t> picked = 0u;
    // Has to be queued before show, which delivers the choice before it returns.
    sim.menus.answerNextPopUp({ { "This display" } });
    BrightnessDisplayMenu::show({ builtIn, studio }, { { 1, 2 } }, 1, [&](std::optional<std::uint32_t> id) { picked = id; });
    // The dimming panel stays one level below the island, and the unrelated panel keeps its 5.
    EXPECT_EQ(during, (std::vector<int> { 100, 99, 5 }));
    EXPECT_EQ(island.window().level(), islandLevel);
    EXPECT_EQ(shade.window().level(), DisplayDimmingPanel::windowLevel);
    EXPECT_EQ(picked, std::nullopt);
    ASSERT_EQ(sim.menus.popUps().size(), 1u);
    EXPECT_EQ(sim.menus.popUps()[0].location, sim.events.mouseLocation());
}

}
}
