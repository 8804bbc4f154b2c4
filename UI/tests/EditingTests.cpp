// Clicks, drags, vertical arrows and undo in the text fields; arrow keys on a slider.
#include <gtest/gtest.h>

#include "Platform/Sim/SimPasteboard.hpp"
#include "UI/Controls.hpp"
#include "UI/TextEditing.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/UI.hpp"

namespace tarnwick::ui {
namespace {

using testing::Input;

// Holds the string that a field edits through its binding, so a test can read the result directly.
// The binding captures this object's address: the object must stay in place and outlive the input
// that uses it, which is why each test declares it first.
struct EditedText {
    std::string value;
    Binding<std::string> binding() {
        return Binding<std::string>([this] { return value; }, [this](std::string v) { value = std::move(v); });
    }
};

// Fixed metrics: the default 13 point font advances 6.5 a character; the text starts 6 in and 3 down, and
// a line is 13 high.
Point gapAfter(std::size_t characters, int line = 0) { return { 6 + 6.5 * characters + 1, 3 + 13.0 * line + 6 }; }

// The steps share one field, and each starts from the text the previous one left, so changing an
// early edit shifts the character positions used further down.
TEST(TextField, ClicksPlaceTheCaretDoubleClicksSelectWordsAndDragsAndShiftExtend) {
    EditedText t { "Hello big world" };
    Input in(View(TextField { "Name", t.binding() }).frame(width(200)), { 200, 22 });
    in.click(gapAfter(3));
    in.type("X");
    EXPECT_EQ(t.value, "HelXlo big world") << "the caret went between the characters nearest the click";

    // The second argument is the click count, so a double click is sent as a first click and then
    // a second one at the same point. Gap 12 lies between the "w" and the "o" of "world".
    in.click(gapAfter(12), 1);
    in.click(gapAfter(12), 2);
    in.type("earth");
    EXPECT_EQ(t.value, "HelXlo big earth") << "a double click selected the word";

    // From gap 1 to gap 4 the drag crosses "elX", which the typed dash replaces.
    in.down(gapAfter(1));
    in.drag(gapAfter(4));
    in.up(gapAfter(4));
    in.type("-");
    EXPECT_EQ(t.value, "H-lo big earth") << "a drag selected what it crossed";

    // This plain click puts the caret at the start, the fixed end from which the shift click then
    // extends over "H-lo".
    in.click(gapAfter(0));
    // The press is built by hand so that it can carry the shift modifier.
    auto shiftClick = in.at(platform::EventType::leftMouseDown, gapAfter(4));
    shiftClick.modifierFlags = modifierFlag::shift;
    in.send(shiftClick);
    in.up(gapAfter(4));
    in.key(keyCode::deleteBackward);
    EXPECT_EQ(t.value, " big earth") << "shift extended from the caret";

    in.click(gapAfter(5), 1);
    in.click(gapAfter(5), 2);
    in.click(gapAfter(5), 3);
    in.type("!");
    EXPECT_EQ(t.value, "!") << "a triple click selected the line";
}

// The caret starts in column 5 and passes through "xy", which has only two columns. If the column
// were taken again from that line, the bar would land after "ab" instead of after "abcde".
TEST(TextEditor, UpAndDownMoveBetweenLinesKeepingTheColumn) {
    EditedText t { "abcdef\nxy\n123456" };
    Input in(View(TextEditor(t.binding())).frame(size(200, 60)), { 200, 60 });
    in.click(gapAfter(5, 2));  // after "12345"
    in.key(keyCode::upArrow);
    in.key(keyCode::upArrow);
    in.type("|");
    EXPECT_EQ(t.value, "abcde|f\nxy\n123456") << "the column survived the short line";
    // The caret is in column 6 after the typed bar. The first press stops at the end of "xy"; the
    // second, with shift, selects from there to the end of "123456", so the delete also removes
    // the line break.
    in.key(keyCode::downArrow);
    in.key(keyCode::downArrow, {}, modifierFlag::shift);
    in.key(keyCode::deleteBackward);
    EXPECT_EQ(t.value, "abcde|f\nxy") << "the second press extended the selection down to the same column";
    // One press reaches the first line, the next goes to its start, and the third shows that a
    // further press leaves the caret there.
    in.key(keyCode::upArrow);
    in.key(keyCode::upArrow);
    in.key(keyCode::upArrow);
    in.type("^");
    EXPECT_EQ(t.value, "^abcde|f\nxy") << "up on the first line goes to its start";
    in.root().update();
    in.click(gapAfter(1, 1));
    in.key(keyCode::downArrow);
    in.type("$");
    EXPECT_EQ(t.value, "^abcde|f\nxy$") << "down on the last line goes to its end";
}

// Undo works on steps, not on keys: the run "Ana", the paste, the run "!!", the two deletes
// together and the final "x" make five steps, which the list below takes back in reverse.
TEST(TextField, UndoTakesBackTypedRunsAndPastesStepByStepAndRedoRestoresThem) {
    EditedText t;
    auto pasteboard = std::make_shared<platform::sim::SimPasteboard>();
    pasteboard->copyFromOtherApplication({ platform::PasteboardItem::text(" Lee") });
    Environment env;
    env.set<PasteboardKey>(pasteboard);
    Input in(View(TextField { "Name", t.binding() }).frame(width(200)), { 200, 22 }, env);
    in.click(gapAfter(0));
    in.type("Ana");
    in.key(0, "v", modifierFlag::command);
    in.type("!!");
    in.key(keyCode::deleteBackward);
    in.key(keyCode::deleteBackward);
    in.key(keyCode::leftArrow);
    in.type("x");
    EXPECT_EQ(t.value, "Ana Lexe");

    const std::vector<std::string> steps { "Ana Lee", "Ana Lee!!", "Ana Lee", "Ana", "" };
    for (const auto& expected : steps) {
        in.key(0, "z", modifierFlag::command);
        EXPECT_EQ(t.value, expected);
    }
    in.key(0, "z", modifierFlag::command);
    EXPECT_EQ(t.value, "") << "nothing more to undo";
    // Control stands for command on this desktop, and arrives as the control character.
    in.key(0, "\x1a", modifierFlag::control | modifierFlag::shift);
    // Two redos in a row, one sent in each form of the shortcut: the first brings back "Ana" and
    // the second the pasted " Lee".
    in.key(0, "Z", modifierFlag::command | modifierFlag::shift);
    EXPECT_EQ(t.value, "Ana Lee");
    // At this point the typed "!!" could still be redone. The new character discards it, so the
    // redo that follows must change nothing.
    in.type("?");
    in.key(0, "z", modifierFlag::command | modifierFlag::shift);
    EXPECT_EQ(t.value, "Ana Lee?") << "an edit after undoing drops what could be redone";
}

TEST(SecureField, SelectsAllOnADoubleClickAndNeverCopiesCutsOrUndoes) {
    EditedText secret { "pass word" };
    auto pasteboard = std::make_shared<platform::sim::SimPasteboard>();
    Environment env;
    env.set<PasteboardKey>(pasteboard);
    Input in(View(SecureField("Password", secret.binding())).frame(width(200)), { 200, 22 }, env);
    in.click(gapAfter(2), 1);
    in.click(gapAfter(2), 2);
    // With the whole secret selected, a cut would empty the field and either shortcut would write
    // to the pasteboard. The unchanged text and the change count of zero rule out both.
    in.key(0, "x", modifierFlag::command);
    in.key(0, "c", modifierFlag::control);
    EXPECT_EQ(secret.value, "pass word");
    EXPECT_EQ(pasteboard->changeCount(), 0);
    // Had only the word been selected, the result would be "new word".
    in.type("new");
    EXPECT_EQ(secret.value, "new") << "the double click took the whole secret, not a word of it";
    in.key(0, "z", modifierFlag::command);
    EXPECT_EQ(secret.value, "new") << "no earlier secret is kept to come back";
}

TEST(TextField, ALineLongerThanTheFieldScrollsToKeepTheCaretInViewAndClicksLandThroughTheScroll) {
    // 100 wide: the text shows between x 6 and 94, 88 points or 13.5 characters of the 26.
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyz";
    struct Case {
        const char* name;
        TextField::Kind kind;
        std::string afterClick;  // what a click near the left edge of the scrolled line and an "X" make
    };
    const Case cases[] {
        { "plain", TextField::Kind::plain, "abcdefghijklmnoXpqrstuvwxyz" },
        { "secure", TextField::Kind::secure, "abcdefghijklmnoXpqrstuvwxyz" },
    };
    for (const auto& c : cases) {
        EditedText t;
        Input in(View(TextField { "Name", t.binding(), c.kind }).frame(width(100)), { 100, 22 });
        // Looks the caret up afresh on each call, since its frame moves with the edits and the
        // scroll.
        auto caret = [&] { return testing::findAll(in.root(), testing::identifier("caret")).at(0).frame(); };
        auto inView = [&](const Rect& r) { return r.minX() >= 6 && r.maxX() <= 94; };
        in.click(gapAfter(0));
        in.type(alphabet);
        EXPECT_TRUE(inView(caret())) << c.name << ": typing carried the line along";
        EXPECT_NEAR(caret().maxX(), 94, 1) << c.name << ": the end of the line stands at the field's right edge";

        // Scrolled by 170 - 88 = 82: a click at 14 points into the line lands at 96, after the fifteenth letter.
        in.click(gapAfter(2));
        in.type("X");
        EXPECT_EQ(t.value, c.afterClick) << c.name;
        EXPECT_TRUE(inView(caret())) << c.name;

        // The caret stands after the typed "X", at position 16, so sixteen presses bring it
        // exactly to the start.
        for (std::size_t i = 0; i < 16; ++i) in.key(keyCode::leftArrow);
        EXPECT_DOUBLE_EQ(caret().minX(), 6) << c.name << ": back at the start, the line is back too";
        for (std::size_t i = 0; i < 20; ++i) in.key(keyCode::rightArrow, {}, modifierFlag::shift);
        const auto selection = testing::findAll(in.root(), testing::identifier("selection"));
        ASSERT_EQ(selection.size(), 1u) << c.name;
        // Twenty characters end 130 points into the line. With the caret's one point after them,
        // 131 - 88 = 43 is scrolled away, so the selection ends at 6 + 130 - 43 = 93.
        EXPECT_NEAR(selection[0].frame().maxX(), 93, 1e-6) << c.name << ": the moving end of the selection stays in view";

        // A right arrow on a full selection drops it and puts the caret at its end, so the line
        // must scroll to its far end again.
        in.key(0, "a", modifierFlag::command);
        in.key(keyCode::rightArrow);
        EXPECT_NEAR(caret().maxX(), 94, 1) << c.name;
        if (c.kind == TextField::Kind::secure) {
            EXPECT_TRUE(testing::findAll(in.root(), testing::text("abc")).empty() && testing::findAll(in.root(), testing::text(alphabet)).empty()) << "only bullets are shown";
        }
    }
}

TEST(Slider, ArrowKeysStepItOnceFocusedWithinTheRangeAndReportEditing) {
    // The edits field counts the presses that change the value, not all presses. In the second
    // case 5 goes to 2.5 and then 0, and the third press changes nothing, so three keys make two
    // edits.
    struct Case {
        std::optional<double> step;
        double start;
        std::vector<std::uint16_t> keys;
        double expected;
        int edits;
    };
    const std::vector<Case> cases {
        { std::nullopt, 5, { keyCode::rightArrow, keyCode::upArrow }, 6, 2 },  // a twentieth of 0...10
        { 2.5, 5, { keyCode::leftArrow, keyCode::downArrow, keyCode::leftArrow }, 0, 2 },  // stops at the minimum
        { 2.5, 10, { keyCode::rightArrow }, 10, 0 },  // nothing to change, nothing reported
    };
    for (const auto& c : cases) {
        double value = c.start;
        std::vector<bool> editing;
        Binding<double> b([&] { return value; }, [&](double v) { value = v; });
        Input in(View(Slider { b, 0, 10, c.step, [&](bool e) { editing.push_back(e); } }).frame(width(200)), { 200, 40 });
        // Sent before the click, to show that an arrow key does nothing until the slider has the
        // focus.
        in.key(keyCode::rightArrow);
        EXPECT_EQ(value, c.start) << "not focused yet";
        // The thumb's centre: a click there focuses without moving the value.
        const Point thumb { 10 + 180 * c.start / 10, 20 };
        // The thumb's centre travels 180 points, inset by 10 at both ends: a start of 5 puts it at
        // x 100, a start of 10 at x 190.
        in.click(thumb);
        // Drops whatever the click itself reported, so that only the keys are counted.
        editing.clear();
        for (auto k : c.keys) in.key(k);
        EXPECT_DOUBLE_EQ(value, c.expected);
        // Each changing press reports twice, true and then false, so the even entries must be
        // true.
        EXPECT_EQ(editing.size(), std::size_t(2 * c.edits));
        for (std::size_t i = 0; i < editing.size(); ++i) EXPECT_EQ(editing[i], i % 2 == 0) << "began, then ended, around each step";
    }
}

}
}
