// The clipboard widget against the real history: its forms, copy again, the menu's remove and clear, the
// wide lengths, the labels and the equality that keeps the clock's ticks from redrawing it.
#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "Platform/Pasteboard.hpp"
#include "Platform/Sim/SimPasteboard.hpp"
#include "Tarnwick/Clipboard/ClipboardHistoryService.hpp"
#include "Tarnwick/Glances/ClipboardWidget.hpp"
#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Glances/tests/ContentWidgetFixture.hpp"

namespace tarnwick {
namespace {

using namespace ui::testing;
using test::ContentWidgets;

// The history is the model's own service, held by reference, so clips a test assigns here are the
// ones the widgets draw and the menu changes.
struct ClipboardWidgets : ContentWidgets {
    ClipboardHistoryService& history = *model->clipboard;
    // The age is subtracted from the model's clock, not the system's, so the age labels come out
    // the same in every run. The text also goes into the payload under the string type, whatever
    // the kind, because copying a clip again needs contents to put on the pasteboard.
    Clip clip(std::string text, double ageSeconds, Clip::Kind kind = Clip::Kind::text, std::optional<std::string> source = std::nullopt) {
        Clip c;
        c.kind = kind;
        c.preview = text;
        c.sourceName = std::move(source);
        c.date = model->clock.now.get().addingTimeInterval(-ageSeconds);
        c.payload.emplace(std::string(platform::pasteboardType::string), ClipBytes(Bytes(text.begin(), text.end())));
        return c;
    }
    // Shares ownership with the model while pointing at its clipboard service, so a widget holding
    // the result keeps the whole model alive and the service is not deleted a second time.
    std::shared_ptr<ClipboardHistoryService> service() { return { model, model->clipboard.get() }; }
};

TEST_F(ClipboardWidgets, AnEmptyHistorySaysSoAtEverySpan) {
    for (const int span : { 1, 2, 3 }) {
        auto view = widget(GlanceModule::clipboard, span);
        EXPECT_TRUE(view->find(text("NOTHING COPIED YET"))) << span;
        EXPECT_TRUE(view->find(symbol("doc.on.clipboard")));
        // The heading gives way to the status text when there is nothing to list.
        EXPECT_FALSE(view->find(text("CLIPBOARD")));
    }
}

TEST_F(ClipboardWidgets, ARowCopiesItsClipAgainAndMovesItToTheFront) {
    // The list runs from newest to oldest. A footer shows the source name in capitals or, without
    // one, the word for the kind. Ten seconds read as NOW, and 300 seconds are 5M.
    history.clips = std::vector<Clip> { clip("newest", 10, Clip::Kind::text, "Editor"), clip("https://example.org", 300, Clip::Kind::link) };
    auto view = widget(GlanceModule::clipboard, 1);
    EXPECT_TRUE(view->find(text("EDITOR \u00B7 NOW")));
    EXPECT_TRUE(view->find(text("LINK \u00B7 5M")));
    EXPECT_EQ(view->get(text("EDITOR \u00B7 NOW")).color(), std::optional<ui::Color>(glanceBlue)) << "the newest row's footer";
    ASSERT_TRUE(view->click(text("https://example.org")));
    loop.runUntilIdle();
    EXPECT_EQ(sim.pasteboard.string(), "https://example.org");
    // Copying again moves the clip and does not add another, so there are still two.
    ASSERT_EQ(history.clips.get().size(), 2u);
    EXPECT_EQ(history.clips.get().front().preview, "https://example.org");
}

TEST_F(ClipboardWidgets, TheWideFormShowsTheCardAndTheEarlierClips) {
    // The newest clip fills the card and does not count as an earlier one, so a history of one
    // leaves the tiles empty.
    history.clips = std::vector<Clip> { clip("only", 10) };
    auto one = widget(GlanceModule::clipboard, 2);
    EXPECT_TRUE(one->find(text("NOTHING EARLIER")));
    // 4,000 seconds are a little over 66 minutes, and the label rounds down to 1H.
    history.clips = std::vector<Clip> { clip("first", 10), clip("second", 4000) };
    auto two = widget(GlanceModule::clipboard, 3);
    EXPECT_FALSE(two->find(text("NOTHING EARLIER")));
    EXPECT_TRUE(two->find(text("1H")));
    EXPECT_TRUE(two->find(label("On the clipboard: first, TEXT \u00B7 NOW")));
}

// Of the 400 points, 89.28 go to the card and 266.72 to the tiles. Tiles stand 6 points apart:
// three have two gaps, (266.72 - 12) / 3, and two have one, (266.72 - 6) / 2 = 130.36.
TEST_F(ClipboardWidgets, TheWideLengths) {
    const auto three = ClipboardWidget::wideMetrics(400, 140, 3);
    EXPECT_NEAR(three.card, 89.28, 1e-9);
    EXPECT_NEAR(three.available, 266.72, 1e-9);
    EXPECT_NEAR(three.tileWidth, (266.72 - 12) / 3, 1e-9);
    EXPECT_NEAR(ClipboardWidget::wideMetrics(400, 140, 2).tileWidth, 130.36, 1e-9);
    // However wide the widget, the card stops growing at 150. In the narrow case it is 88, and the
    // remaining lengths stop at 1 so that none becomes zero or negative.
    EXPECT_DOUBLE_EQ(ClipboardWidget::wideMetrics(2000, 140, 3).card, 150);
    const auto narrow = ClipboardWidget::wideMetrics(100, 20, 3);
    EXPECT_DOUBLE_EQ(narrow.card, 88);
    EXPECT_DOUBLE_EQ(narrow.available, 1);
    EXPECT_DOUBLE_EQ(narrow.tileWidth, 1);
    EXPECT_DOUBLE_EQ(narrow.tileHeight, 1);
}

TEST_F(ClipboardWidgets, LabelsAndGlyphsByKind) {
    const struct {
        Clip::Kind kind;
        const char* word;
        const char* symbol;
    } cases[] = { { Clip::Kind::text, "TEXT", "text.alignleft" }, { Clip::Kind::link, "LINK", "link" },
                  { Clip::Kind::color, "COLOR", "circle.fill" },  { Clip::Kind::file, "FILE", "doc" },
                  { Clip::Kind::image, "IMAGE", "photo" } };
    for (const auto& c : cases) {
        EXPECT_EQ(ClipboardWidget::sourceLabel(clip("x", 0, c.kind)), c.word);
        // An empty source name is treated like a missing one; otherwise the footer would begin
        // with nothing.
        EXPECT_EQ(ClipboardWidget::sourceLabel(clip("x", 0, c.kind, "")), c.word) << "an empty source name";
        EXPECT_EQ(ClipboardWidget::kindSymbol(clip("x", 0, c.kind)), c.symbol);
    }
    EXPECT_EQ(ClipboardWidget::sourceLabel(clip("x", 0, Clip::Kind::text, "Text Editor")), "TEXT EDITOR");
    // Cutting in the middle keeps the end of a file name readable, and with it the extension.
    EXPECT_EQ(ClipboardWidget::previewTruncation(clip("x", 0, Clip::Kind::file)), ui::Truncation::middle);
    EXPECT_EQ(ClipboardWidget::previewTruncation(clip("x", 0, Clip::Kind::image)), ui::Truncation::tail);
}

// The newest clip is already at the front, so copying it moves nothing and needs no animation.
// Reduced motion turns the animation off for an older clip too.
TEST_F(ClipboardWidgets, CopyAgainAnimatesOnlyAnOlderClipWithoutReducedMotion) {
    const Clip newest = clip("a", 0), older = clip("b", 100);
    history.clips = std::vector<Clip> { newest, older };
    EXPECT_FALSE(ClipboardWidget::copyAgainAnimation(history, newest, false));
    EXPECT_FALSE(ClipboardWidget::copyAgainAnimation(history, older, true));
    const auto animated = ClipboardWidget::copyAgainAnimation(history, older, false);
    ASSERT_TRUE(animated);
    EXPECT_EQ(*animated, ui::Animation::easeInOut(0.18));
}

TEST_F(ClipboardWidgets, TheMenuRemovesOneClipOrClearsTheHistory) {
    history.clips = std::vector<Clip> { clip("a", 0), clip("b", 100), clip("c", 200) };
    const ClipboardWidget w { service(), 1, model->clock.now.get() };
    const auto menu = w.clipMenuItems(history.clips.get()[1], false);
    ASSERT_EQ(menu.size(), 4u);
    EXPECT_EQ(menu[0].title, "Copy Again");
    EXPECT_EQ(menu[2].kind, ui::MenuEntry::Kind::divider);
    // The menu was built for b, the second clip, so removing it brings c to index 1. Entry 3 comes
    // from the same menu and still clears the history after that clip has gone.
    menu[1].action();
    ASSERT_EQ(history.clips.get().size(), 2u);
    EXPECT_EQ(history.clips.get()[1].preview, "c");
    menu[3].action();
    EXPECT_TRUE(history.clips.get().empty());
}

TEST_F(ClipboardWidgets, EqualityFollowsTheAgeLabelsNotTheInstant) {
    const Date now = model->clock.now.get();
    history.clips = std::vector<Clip> { clip("a", 30) };
    const ClipboardWidget at { service(), 1, now };
    // The clip is 30 seconds old. 20 more make 50 and the label stays NOW; 31 more make 61 and it
    // becomes 1M.
    EXPECT_TRUE(at == (ClipboardWidget { service(), 1, now.addingTimeInterval(20) }));
    EXPECT_FALSE(at == (ClipboardWidget { service(), 1, now.addingTimeInterval(31) })) << "NOW turns 1M";
    // The widgets share one history, so emptying it empties both sides and leaves the span as the
    // only difference.
    history.clips = std::vector<Clip> {};
    EXPECT_FALSE(at == (ClipboardWidget { service(), 2, now })) << "another span, even when empty";
}

TEST_F(ClipboardWidgets, TheClocksTicksRedrawOnlyWhenALabelChanges) {
    history.clips = std::vector<Clip> { clip("a", 0) };
    auto view = widget(GlanceModule::clipboard, 1);
    const Date start = model->clock.now.get();
    // The counter keeps growing over the life of the view, so the test compares the growth between
    // ticks and not the totals.
    const int before = view->root().bodyEvaluations();
    model->clock.now = start.addingTimeInterval(20);
    refresh(*view);
    EXPECT_TRUE(view->find(text("TEXT \u00B7 NOW")));
    const int afterQuietTick = view->root().bodyEvaluations();
    // Counted from the start, not from the previous tick: at 61 seconds the clip has passed its
    // first minute.
    model->clock.now = start.addingTimeInterval(61);
    refresh(*view);
    EXPECT_TRUE(view->find(text("TEXT \u00B7 1M")));
    EXPECT_GT(view->root().bodyEvaluations(), afterQuietTick);
    // The quiet tick rebuilt the observers but not the widget's own body: fewer evaluations than the change.
    EXPECT_LT(afterQuietTick - before, view->root().bodyEvaluations() - afterQuietTick);
}

}
}
