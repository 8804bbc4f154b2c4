/*
 * Lays out small view trees and checks what code that writes views relies on: modifiers called
 * straight on a custom struct, which texts are localized, what a control keeps once its label is
 * hidden, and how stacks space their items. A LaidOutView takes a view, an offered size and an
 * environment; the tests then look up frames by text or identifier, record the drawing, or send
 * hits and clicks to the same root. The expected sizes rest on simple text metrics: a character is
 * half the font size wide, and a line is as tall as the font size.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/Accessibility.hpp"
#include "UI/UI.hpp"

namespace tarnwick::ui {
namespace {

using testing::LaidOutView;
using testing::text;

const Font tenPoint = Font::system(10);

// Modifiers such as padding are called on the struct itself, without first turning it into a View.
struct Badge {
    std::string title;
    View body(const Environment&) const { return Text(title).font(tenPoint); }
    TARNWICK_VIEW_MODIFIERS
};

TEST(CustomViews, TakeModifiersWithoutBeingWrapped) {
    LaidOutView v(VStack(0, {
                      Badge { "New" }.padding(8).accessibilityIdentifier("padded"),
                      Badge { "Menu" }.contextMenu({}).padding({ 1, 2, 3, 4 }),
                      Badge { "Key" }.environment<LabelsHiddenKey>(true).frame(width(40), Alignment::leading),
                  }),
                  {});
    // Three characters at 5 points plus 8 on both sides give 15 + 16 = 31; the line of 10 plus 16
    // gives 26.
    EXPECT_EQ(v.frameOf(testing::identifier("padded")).size, (Size { 31, 26 }));
    // The column is as wide as its widest row, the 40 point frame around "Key", so the 31 wide
    // badge starts at 4.5 and its text at 12.5.
    EXPECT_EQ(v.frameOf(text("New")).origin, (Point { 8 + (40 - 31) / 2.0, 8 }));
    // The second row starts at 26, below the first; the 1 shows that the first of the four insets
    // is the top one.
    EXPECT_EQ(v.frameOf(text("Menu")).origin.y, 26 + 1);
    EXPECT_EQ(v.frameOf(text("Key")).minX(), 0);
}

TEST(TextViews, OnlyAStringLiteralIsLookedUp) {
    // The brackets mark a string that went through the localizer, so a text drawn without them was
    // not looked up.
    const Environment env = Environment {}.with<LocalizerKey>([](const std::string& key) { return "<" + key + ">"; });
    const std::string title = "Track";
    const char* pointer = "Pointer";
    LaidOutView v(VStack({ Text("Files"), Text(title), Text(std::string_view("View")), Text(pointer), Text(verbatim, "Kept") }).font(tenPoint), {}, env);
    const auto canvas = v.record();
    EXPECT_EQ(canvas.texts("<Files>").size(), 1u) << "a literal is a key";
    for (const char* shown : { "Track", "View", "Pointer", "Kept" }) EXPECT_EQ(canvas.texts(shown).size(), 1u) << shown;
    // Both words have five letters, so the two added brackets make the whole difference: 35
    // against 25 points.
    EXPECT_EQ(v.frameOf(text("Files")).width(), v.frameOf(text("Track")).width() + 2 * 5) << "measured as shown";
}

// Fills as much width as it is offered, as a form row does.
View row(View control) { return control.frame(width(300), Alignment::leading); }

TEST(Labels, HiddenLabelsLeaveTheControlAloneAndStillNameIt) {
    struct Case {
        const char* name;
        View control;
    };
    const auto on = Binding<bool>::constant(true);
    const auto level = Binding<double>::constant(0.5);
    const auto mode = Binding<std::string>::constant("a");
    const Case cases[] = {
        { "switch", Toggle { "Wi-Fi", on } },
        { "checkbox", Toggle { "Wi-Fi", on, ToggleStyle::checkbox } },
        { "slider", Slider { level, 0, 1, {}, {}, "Wi-Fi" } },
        { "segmented picker", Picker { "Wi-Fi", mode, { { "a", "A" } }, PickerStyle::segmented } },
        { "menu picker", Picker { "Wi-Fi", mode, { { "a", "A" } } } },
    };
    for (const Case& c : cases) {
        LaidOutView shown(row(c.control).font(tenPoint), {});
        EXPECT_TRUE(shown.find(text("Wi-Fi"))) << c.name;
        LaidOutView hidden(row(c.control).labelsHidden().font(tenPoint), {});
        EXPECT_FALSE(hidden.find(text("Wi-Fi"))) << c.name;
        const AccessibilityNode tree = accessibilityTree(hidden.root());
        bool named = false;
        // The walk is held in a std::function because a lambda cannot name itself; capturing it by
        // reference lets it call itself for the children.
        std::function<void(const AccessibilityNode&)> walk = [&](const AccessibilityNode& n) {
            // A prefix is enough, so a label that carries more text after the title still counts.
            named |= n.label.starts_with("Wi-Fi");
            for (const auto& k : n.children) walk(k);
        };
        walk(tree);
        EXPECT_TRUE(named) << c.name << " keeps its title for accessibility:\n" << tree.description();
    }
}

TEST(Toggles, WithoutATitleTheyAreAsWideAsTheirSwitchAndTakeTheLabelAroundThem) {
    auto on = Binding<bool>::constant(true);
    for (const ToggleStyle style : { ToggleStyle::switchStyle, ToggleStyle::checkbox }) {
        // The expected width of the bare control in points; a gap kept for the missing title would
        // make it wider.
        const double wide = style == ToggleStyle::switchStyle ? 32 : 14;
        // The spacer takes up the rest of the 300 points, so the toggle is measured at its own
        // width.
        LaidOutView untitled(HStack(0, { Toggle { "", on, style }.accessibilityLabel("Bluetooth"), Spacer() }).frame(size(300, 20)), {});
        const AccessibilityNode tree = accessibilityTree(untitled.root());
        const AccessibilityNode* node = tree.find("Bluetooth");
        ASSERT_TRUE(node) << tree.description();
        EXPECT_EQ(node->value, "on");
        EXPECT_EQ(node->frame.width(), wide);
        LaidOutView hidden(Toggle { "Bluetooth", on, style }.labelsHidden().frame(width(300), Alignment::leading), {});
        // The control sits at the leading edge: for the switch, x 31 is its last point inside and
        // x 52 lies in the empty part of the frame.
        EXPECT_TRUE(hidden.hitTest({ wide - 1, 9 }));
        EXPECT_FALSE(hidden.hitTest({ wide + 20, 9 })) << "nothing takes clicks beside the switch";
    }
}

TEST(Stacks, SpacingAloneCentresAsTheDefaultAlignmentDoes) {
    const Views items = { Text("One").font(tenPoint), Text("Three").font(Font::system(20)) };
    LaidOutView row(HStack(4, items), {});
    LaidOutView spelled(HStack(VerticalAlignment::center, 4, items), {});
    LaidOutView column(VStack(4, items), {});
    EXPECT_EQ(row.frameOf(text("One")), spelled.frameOf(text("One")));
    // "One" is three characters at 5 points, so the second text starts after 15 points and the
    // spacing of 4.
    EXPECT_EQ(row.frameOf(text("Three")).minX(), 15 + 4);
    EXPECT_EQ(column.frameOf(text("Three")).minY(), 10 + 4);
    EXPECT_EQ(column.frameOf(text("One")).midX(), column.frameOf(text("Three")).midX());
}

TEST(ViewHarness, QueriesAndInputShareOneRoot) {
    VirtualRunLoop loop;
    struct Counter {
        State<int> taps { 0 };
        View body(const Environment&) const {
            // The tap action holds its own copy of the state, yet a write through it shows in the
            // next body: copies of a State refer to one value.
            return Text(std::to_string(taps.get()) + " taps").font(tenPoint).padding(5).onTapGesture([taps = taps] { taps.set(taps.get() + 1); });
        }
    };
    LaidOutView v(Counter {}, ProposedSize(100.0, 40.0), {}, nullptr, &loop.main());
    EXPECT_TRUE(v.hitTest(v.frameOf(text("0 taps")).origin));
    v.click(text("0 taps"));
    // This text exists only once the first click has rebuilt the body, so the lookup itself
    // depends on that update.
    v.click(text("1 taps"));
    EXPECT_TRUE(v.find(text("2 taps"))) << "each click is laid out before the next query";
}

TEST(ViewHarness, GeometryAndColoursPrintAsTheValuesTheyAre) {
    EXPECT_EQ(::testing::PrintToString(Point { 1.5, -2 }), "Point(1.5, -2)");
    EXPECT_EQ(::testing::PrintToString(Size { 0.1, 30 }), "Size(0.1, 30)");
    EXPECT_EQ(::testing::PrintToString(Rect(1, 2, 3, 4)), "Rect(1, 2, 3, 4)");
    EXPECT_EQ(::testing::PrintToString(Color(1, 0.25, 0, 0.5)), "Color(1, 0.25, 0, 0.5)");
    // GoogleTest puts parentheses around the value of an optional, hence the outer pair.
    EXPECT_EQ(::testing::PrintToString(std::optional<Color>(Color::gray(1))), "(Color(1, 1, 1, 1))");
}

}
}
