// The disclosure group, the circular progress ring, text that can be copied, and a text field's first
// selection set by its host.
#include <gtest/gtest.h>

#include "Platform/Sim/SimMenus.hpp"
#include "Platform/Sim/SimPasteboard.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/Controls.hpp"
#include "UI/Presentation.hpp"
#include "UI/TextEditing.hpp"
#include "UI/UI.hpp"

namespace tarnwick::ui {
namespace {

using testing::Input;
namespace q = ui::testing;

// The content is looked up in the view tree, so a collapsed group must give the lookup nothing to
// find. The second click has to undo the first.
TEST(DisclosureGroup, StartsCollapsedAndAClickOnItsTitleShowsAndHidesItsContent) {
    Input in(DisclosureGroup { "Recorded locations", Text("Source") }, { 300, 100 });
    EXPECT_FALSE(in.find(q::text("Source")));
    in.click(q::text("Recorded locations"));
    // Queued work runs and the root updates before the lookup, so that it reads the tree as the
    // click left it.
    in.loop.runUntilIdle();
    in.root().update();
    EXPECT_TRUE(in.find(q::text("Source")));
    in.click(q::text("Recorded locations"));
    in.loop.runUntilIdle();
    in.root().update();
    EXPECT_FALSE(in.find(q::text("Source")));
}

TEST(ProgressViewRing, TheRingClampsItsValueIntoZeroToOne) {
    // One value below the range, one inside it and one above: -0.5 must read as 0 percent and 1.7
    // as 100 percent, while 0.4 passes through unchanged.
    for (const auto& [value, label] : std::vector<std::pair<double, std::string>> { { -0.5, "0 percent" }, { 0.4, "40 percent" }, { 1.7, "100 percent" } }) {
        q::LaidOutView ring(ProgressView { value, true });
        EXPECT_TRUE(ring.find(q::label(label))) << value;
        EXPECT_EQ(ring.size(), (Size { 16, 16 }));
    }
}

TEST(SelectableText, ASecondaryClickCopiesTheText) {
    auto pasteboard = std::make_shared<platform::sim::SimPasteboard>();
    Input in(SelectableText { "/home/me/Archive" }, { 300, 40 });
    // The simulated menus need the input's loop, so the environment can only be filled once the
    // input exists. It is then set on the root and settled before the click.
    auto menus = std::make_shared<platform::sim::SimMenus>(in.loop);
    Environment env;
    env.set<MenusKey>(menus);
    env.set<PasteboardKey>(pasteboard);
    in.root().setEnvironment(env);
    in.loop.runUntilIdle();
    in.root().update();
    // The answer is set before the click because the checks follow it directly, without another
    // turn of the loop.
    menus->answerNextPopUp({ { "Copy" } });
    in.rightClick(in.frameOf(q::text("/home/me/Archive")).center());
    ASSERT_EQ(menus->popUps().size(), 1u);
    EXPECT_EQ(pasteboard->string(), "/home/me/Archive");
}

TEST(TextField, TheHostsFirstSelectionIsAppliedOnceOnALaterTurnWithTheFocus) {
    std::string value = "report.pdf";
    Binding<std::string> text([&] { return value; }, [&](std::string v) { value = std::move(v); });
    TextField field { "Name", text };
    // Covers the six characters of "report" and leaves ".pdf" outside the selection.
    field.initialSelection = TextSelection { 0, 6 };
    Input in(field, { 200, 30 });
    EXPECT_FALSE(in.type("x")) << "not focused before the later turn";
    in.loop.runUntilIdle();
    in.root().update();
    in.type("memo");
    EXPECT_EQ(value, "memo.pdf") << "the stem was selected and focused";
    in.loop.runUntilIdle();
    in.root().update();
    // Were the selection applied again, it would cover "memo.p" and this key would leave "sdf".
    in.type("s");
    EXPECT_EQ(value, "memos.pdf") << "later turns leave the caret where typing put it";
}

}
}
