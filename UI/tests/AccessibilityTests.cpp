/*
 * Lays out small view trees, derives the accessibility tree from each and checks what its nodes
 * say and do. The fixture builds one sample afresh for each of its tests, and the sample's actions
 * append words to a Log, so a test can compare both the text of a node and the exact sequence of
 * closures that ran. The button test lays out views of its own with the same kind of log. The
 * announcement test needs no view and checks how long a listener stays connected.
 */
#include <gtest/gtest.h>

#include "UI/Accessibility.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/UI.hpp"

namespace tarnwick::ui {
namespace {

using Children = AccessibilityChildBehavior;
using Traits = AccessibilityTraits;

struct Log {
    std::vector<std::string> calls;
};

// Each child of the stack stands for one case: added traits, ignored, combined or contained
// children, named and default actions, hidden content and an unlabelled image. The closures keep a
// reference to the log, so it must outlive the views built here.
View accessibilitySample(Log& log) {
    return VStack({
        Text("Now Playing").accessibilityAddTraits(Traits::isHeader()),
        HStack({ Image::system("speaker.wave.2.fill"), Text("40%") })
            .accessibilityElement(Children::ignore)
            .accessibilityLabel("Volume")
            .accessibilityValue("40 percent")
            .accessibilityHint("Swipe up or down to adjust")
            .accessibilityAdjustableAction([&log](AccessibilityAdjustmentDirection d) {
                log.calls.push_back(d == AccessibilityAdjustmentDirection::increment ? "louder" : "quieter");
            }),
        Image::system("play.fill")
            .accessibilityLabel("Play")
            .accessibilityAddTraits(Traits::isButton())
            .accessibilityAction([&log] { log.calls.push_back("play"); })
            .accessibilityAction("Next Track", [&log] { log.calls.push_back("next"); })
            .accessibilityAction("Previous Track", [&log] { log.calls.push_back("previous"); })
            .accessibilityIdentifier("playButton"),
        Text("internal").accessibilityHidden(true),
        HStack({ Text("Song"), Text("Artist").accessibilityAction("Show Artist", [&log] { log.calls.push_back("artist"); }) })
            .accessibilityElement(Children::combine),
        VStack({ Text("One"), Text("Two") }).accessibilityElement(Children::contain).accessibilityLabel("Queue"),
        Image::system("lock.fill"),  // no label: not an element
    });
}

class AccessibilityTest : public ::testing::Test {
protected:
    // The order of these three members matters: the view's actions refer to the log, and the tree
    // is made from the view once it is laid out.
    Log log;
    testing::LaidOutView view { accessibilitySample(log), ProposedSize(300.0, 400.0) };
    AccessibilityNode tree = accessibilityTree(view.root());

    // Throws when nothing matches, so a missing node fails the test with a dump of the tree
    // instead of dereferencing null. The reference points into the fixture's tree and stays valid
    // for the whole test.
    const AccessibilityNode& get(const std::string& text) {
        const auto* n = tree.find(text);
        if (!n) throw std::out_of_range(text + " not in\n" + tree.description());
        return *n;
    }
};

TEST_F(AccessibilityTest, TheTreeHoldsLabelsValuesAndHintsInOrder) {
    std::vector<std::string> labels;
    for (const auto& c : tree.children) labels.push_back(c.label);
    // Five nodes come from seven children: the hidden text and the unlabelled lock drop out, and
    // the combined stack joins its two texts with a comma.
    EXPECT_EQ(labels, (std::vector<std::string> { "Now Playing", "Volume", "Play", "Song, Artist", "Queue" })) << tree.description();

    // The sample adds just the header trait; the static text trait has to come from Text itself.
    EXPECT_TRUE(get("Now Playing").traits.contains(Traits::isHeader() | Traits::isStaticText()));
    const auto& volume = get("Volume");
    EXPECT_EQ(volume.value, "40 percent");
    EXPECT_EQ(volume.hint, "Swipe up or down to adjust");
    EXPECT_TRUE(volume.children.empty());  // ignored: the "40%" text is not read twice
    EXPECT_TRUE(volume.traits.contains(Traits::isAdjustable()));
    EXPECT_EQ(volume.frame, view.frameOf(testing::label("Volume")));
    EXPECT_EQ(get("Play").identifier, "playButton");
}

TEST_F(AccessibilityTest, HiddenAndUnlabelledContentIsLeftOut) {
    EXPECT_EQ(tree.find("internal"), nullptr);
    EXPECT_EQ(tree.find("40%"), nullptr);
    // An image is allowed here if it has a label, as "Play" does; an image trait with an empty
    // label is what fails.
    for (const auto& c : tree.children) EXPECT_FALSE(c.traits.contains(Traits::isImage()) && c.label.empty()) << tree.description();
}

TEST_F(AccessibilityTest, ChildrenAreCombinedOrContained) {
    const auto& combined = get("Song, Artist");
    EXPECT_TRUE(combined.children.empty());
    EXPECT_EQ(combined.actionNames(), (std::vector<std::string> { "Show Artist" }));  // actions fold in too
    EXPECT_TRUE(combined.perform("Show Artist"));

    const auto& queue = get("Queue");
    // Asserted rather than expected, since the indexing below would run past the end of a shorter
    // list.
    ASSERT_EQ(queue.children.size(), 2u);
    EXPECT_EQ(queue.children[0].label, "One");
    EXPECT_EQ(queue.children[1].label, "Two");
    // The single entry comes from the perform call above, which shows that the combined node runs
    // its child's own closure.
    EXPECT_EQ(log.calls, (std::vector<std::string> { "artist" }));
}

TEST_F(AccessibilityTest, ActionsRunByNameDefaultAndAdjustment) {
    const auto& play = get("Play");
    EXPECT_TRUE(play.traits.contains(Traits::isButton()));
    // The action given without a name is not listed; activate runs it instead.
    EXPECT_EQ(play.actionNames(), (std::vector<std::string> { "Next Track", "Previous Track" }));
    EXPECT_TRUE(play.activate());
    EXPECT_TRUE(play.perform("Next Track"));
    EXPECT_FALSE(play.perform("Rewind"));
    EXPECT_FALSE(play.increment());

    const auto& volume = get("Volume");
    // Volume has an adjustable action but no default one, the reverse of Play, so each refuses
    // what the other accepts.
    EXPECT_FALSE(volume.activate());
    EXPECT_TRUE(volume.increment());
    EXPECT_TRUE(volume.decrement());
    // Comparing the whole list also shows that the three refused calls, "Rewind", Play's increment
    // and Volume's activate, logged nothing.
    EXPECT_EQ(log.calls, (std::vector<std::string> { "play", "next", "louder", "quieter" }));
}

// A button is read by the label given to it, as a button that activates, and a hint written for it wins over the
// one its tooltip implies, wherever each was written; a tooltip alone gives the hint.
TEST(AccessibilityButtons, AButtonSpeaksItsOwnLabelAndAWrittenHintWinsOverItsTooltip) {
    Log log;
    // The name is captured by value because the action runs after this call has returned; the log
    // is captured by reference and outlives the view.
    const auto button = [&](const std::string& name) { return View(Button(Image::system("gear"), [&log, name] { log.calls.push_back(name); })); };
    testing::LaidOutView view { VStack({
                                    button("inner").accessibilityLabel("Inner").help("Tip").accessibilityHint("Written outside"),
                                    button("outer").help("Tip").accessibilityLabel("Outer"),
                                    button("tip").accessibilityLabel("Tipped").help("Only a tip"),
                                    View(Button("Titled", [&log] { log.calls.push_back("titled"); })).help("A titled tip").accessibilityHint("Written"),
                                }),
                                ProposedSize(300.0, 400.0) };
    const AccessibilityNode tree = accessibilityTree(view.root());
    const struct {
        const char* label;
        const char* hint;
    } cases[] = { { "Inner", "Written outside" }, { "Outer", "Tip" }, { "Tipped", "Only a tip" }, { "Titled", "Written" } };
    for (const auto& c : cases) {
        const auto* n = tree.find(c.label);
        // Stops the test on a missing node, as the checks below dereference it.
        ASSERT_TRUE(n) << c.label << " in\n" << tree.description();
        EXPECT_EQ(n->hint, c.hint) << c.label;
        EXPECT_TRUE(n->traits.contains(Traits::isButton())) << c.label;
        EXPECT_TRUE(n->activate()) << c.label;
    }
    EXPECT_EQ(tree.find("button"), nullptr) << "no button is read as the word";
    // The logged names differ from the spoken labels, "tip" against "Tipped" for example, so this
    // checks that each label leads to its own button's action, run once and in the order of the
    // cases.
    EXPECT_EQ(log.calls, (std::vector<std::string> { "inner", "outer", "tip", "titled" }));
}

TEST(AccessibilityNotification, AnnouncementsReachListeners) {
    std::vector<std::string> heard;
    {
        // The connection lasts as long as this object, so the inner scope's end disconnects the
        // listener and the second announcement adds nothing to the list.
        auto listening = AccessibilityNotification::announcements().connect([&](const std::string& m) { heard.push_back(m); });
        AccessibilityNotification::announce("Copied to clipboard");
    }
    AccessibilityNotification::announce("nobody hears this");
    EXPECT_EQ(heard, (std::vector<std::string> { "Copied to clipboard" }));
}

}
}
