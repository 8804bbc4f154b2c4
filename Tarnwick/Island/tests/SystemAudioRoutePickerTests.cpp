/*
 * Checks the control that lets the user choose the audio output, from its glyph's colours to the
 * menu it opens. A click on the laid-out view leads to a simulated pop-up menu once the loop has
 * run, and the prepared answer becomes the default device. Hiding makes the glyph clear but leaves
 * the click and the tip working over the whole frame.
 */
#include <gtest/gtest.h>

#include "Tarnwick/Island/SystemAudioRoutePicker.hpp"
#include "Tests/Support/Platform/SimFixture.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/HitTesting.hpp"

namespace tarnwick {
namespace {

using namespace ui::testing;

class RoutePicker : public platform::test::SimFixture {
protected:
    // Speakers go in first and are the default output the tests start from.
    RoutePicker() {
        speakers = sim.audioOutputs.add("Speakers");
        headphones = sim.audioOutputs.add("Headphones");
        loop.runUntilIdle();
    }
    std::unique_ptr<LaidOutView> show(SystemAudioRoutePicker picker) {
        return std::make_unique<LaidOutView>(ui::View(picker).frame(ui::size(28, 28)), ui::ProposedSize(28.0, 28.0),
                                             ui::Environment {}, nullptr, &loop.main());
    }
    platform::AudioOutputDevice speakers, headphones;
};

TEST_F(RoutePicker, GlyphColoursFollowTheStateAndHidingClearsThemAll) {
    const ui::Color white = ui::Color::gray(1);
    const ui::Color accent { 0.2, 0.4, 0.9 };
    sim.appearance.setAccentColor(accent);
    loop.runUntilIdle();
    SystemAudioRoutePicker shown { false, white };
    SystemAudioRoutePicker hidden { true, white };
    EXPECT_EQ(shown.glyphColor(false), white) << "normal and pressed";
    EXPECT_EQ(shown.glyphColor(true), accent) << "active and active pressed";
    EXPECT_EQ(hidden.glyphColor(false).rgba.alpha, 0);
    EXPECT_EQ(hidden.glyphColor(true).rgba.alpha, 0);
}

TEST_F(RoutePicker, ShowsTheGlyphWithItsLabelAndAClickChoosesTheDefaultOutput) {
    auto view = show({ false, ui::Color::gray(1) });
    ASSERT_TRUE(view->find(symbol("airplayaudio")));
    EXPECT_TRUE(view->find(label("Choose audio output")));
    // The answer is queued before the click, so that it is ready when the menu opens.
    sim.menus.answerNextPopUp({ { "Headphones" } });
    EXPECT_TRUE(view->click({ 14, 14 }));
    loop.runUntilIdle();
    ASSERT_EQ(sim.menus.popUps().size(), 1u);
    const auto& menu = *sim.menus.popUps()[0].menu;
    ASSERT_EQ(menu.items().size(), 2u);
    EXPECT_EQ(menu.items()[0].title, "Speakers");
    // This is the state from when the menu was built: by now the default is Headphones, as the
    // last check shows.
    EXPECT_EQ(menu.items()[0].state, platform::MenuItem::State::on) << "the default one is checked";
    EXPECT_EQ(menu.items()[1].state, platform::MenuItem::State::off);
    EXPECT_EQ(sim.audioOutputs.defaultDevice(), headphones.identifier);
}

// The help the pointer's tip would show at `p`: the deepest one under it, as the router picks it.
std::string routePickerHelpAt(const LaidOutView& view, Point p) {
    // hitPath() takes an element it may change, but a const view gives out a const one, hence the
    // cast.
    auto& root = const_cast<ui::detail::Element&>(*view.root().rootElement());
    const auto path = ui::detail::hitPath(root, p, true);
    // The path runs from the root inwards, so going backwards meets the deepest element first.
    // Elements without help are passed over, and an empty string means none had any.
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        if (auto* e = dynamic_cast<ui::detail::InteractionElement*>(*it); e && !e->interaction->help.empty())
            return e->interaction->help;
    return {};
}

TEST_F(RoutePicker, ItsTipSaysWhatItChooses) {
    auto shown = show({ false, ui::Color::gray(1) });
    EXPECT_EQ(routePickerHelpAt(*shown, { 14, 14 }), "Choose audio output");
    // The point (3, 25) is near a corner of the 28 by 28 frame, well away from its middle at (14,
    // 14).
    auto hidden = show({ true, ui::Color::gray(1) });
    EXPECT_EQ(routePickerHelpAt(*hidden, { 3, 25 }), "Choose audio output") << "anywhere on the frame, glyph hidden";
}

TEST_F(RoutePicker, AHiddenGlyphStillTakesTheClick) {
    auto view = show({ true, ui::Color::gray(1) });
    const auto glyph = view->find(symbol("airplayaudio"));
    ASSERT_TRUE(glyph);
    // The glyph stays in the view tree with alpha 0 instead of being taken out, so find() still
    // meets it.
    EXPECT_EQ(glyph->color()->rgba.alpha, 0) << "drawn clear";
    sim.menus.answerNextPopUp({ { "Headphones" } });
    EXPECT_TRUE(view->click({ 3, 25 })) << "the whole frame takes it, not only the glyph";
    loop.runUntilIdle();
    EXPECT_EQ(sim.menus.popUps().size(), 1u);
    EXPECT_EQ(sim.audioOutputs.defaultDevice(), headphones.identifier);
}

TEST_F(RoutePicker, ADismissedMenuChangesNothing) {
    auto view = show({ false, ui::Color::gray(1) });
    // No answer is queued, so the menu closes without a choice.
    view->click({ 14, 14 });
    loop.runUntilIdle();
    EXPECT_EQ(sim.menus.popUps().size(), 1u);
    // Speakers is the default already, so asking for it again would not show in defaultDevice().
    // The empty request list rules that out.
    EXPECT_TRUE(sim.audioOutputs.defaultRequests.empty());
    EXPECT_EQ(sim.audioOutputs.defaultDevice(), speakers.identifier);
}

}
}
