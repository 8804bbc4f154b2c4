/*
 * Checks the dock widgets at two levels: the widget view, which turns clicks and face actions into
 * changes of the island's model, and the parts below it, which turn plain values into drag data,
 * texts and colours. The view tests share a fixture with a virtual loop, a simulated machine and
 * one open-popover slot, so time moves when a test moves it, and opened links and revealed files
 * can be read back. They put state straight into the model's services, perform an action and look
 * at the model or the machine. The later tests build clips, values and faces by hand and need no
 * fixture.
 */
#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/FileOpening.hpp"
#include "Platform/Sim/SimFileOpening.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Clipboard/ClipboardHistoryService.hpp"
#include "Tarnwick/EdgeDock/DockDownloadsService.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidgetFace.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidgetView.hpp"
#include "Tarnwick/Home/HomeGlanceService.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"

namespace tarnwick {
namespace {

using W = EdgeDockWidget;
using A = EdgeDockFaceAction;

// Member order matters: the loop comes first because the machine is built on it, and the model,
// the downloads and the popover slot follow, so they are destroyed while loop and machine still
// exist.
struct WidgetViewFixture : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    std::unique_ptr<IslandViewModel> owned = std::make_unique<IslandViewModel>();
    IslandViewModel& model = *owned;
    DockDownloadsService downloads { UserDefaults::standard(), std::filesystem::path("/nonexistent/Downloads"), true };
    // One slot for all views of a test, so two widgets compete for the same popover. The binding's
    // lambdas hold copies of the shared pointer, which keeps the slot alive as long as a view
    // does.
    std::shared_ptr<std::optional<W>> detail = std::make_shared<std::optional<W>>();
    Date now;

    WidgetViewFixture() {
        // The wall date is set before the clock is read, so `now` and the model's clock start from
        // the same fixed instant. Tests that depend on event times then move the model's clock
        // themselves.
        loop.setWallDate(Date::fromTimeIntervalSince1970(1'800'000'000));
        now = Date::now();
        model.clock.now = now;
    }
    // The view holds plain pointers to the fixture's model and downloads, so it must not outlive
    // the fixture. Fields not set here keep their defaults.
    EdgeDockWidgetView view(W widget, bool sample = false) {
        EdgeDockWidgetView v;
        v.widget = widget;
        v.model = &model;
        v.downloads = &downloads;
        v.isSample = sample;
        v.detail = ui::Binding<std::optional<W>>([d = detail] { return *d; }, [d = detail](std::optional<W> w) { *d = w; });
        return v;
    }
    // The cast is unchecked and relies on the simulated service being the installed one.
    platform::sim::SimFileOpening& opening() { return static_cast<platform::sim::SimFileOpening&>(*platform::FileOpening::installed()); }
    // Replaces the whole snapshot with one thermostat at a 20 °C target. Pending targets are left
    // alone, so a step made before a second call still counts.
    void thermostat(bool reachable) {
        HomeAccessorySnapshot t;
        t.id = "t";
        t.name = "Hall";
        t.kind = HomeAccessorySnapshot::Kind::thermostat;
        t.isReachable = reachable;
        t.targetTemperatureC = 20;
        model.homeGlance->state = HomeGlanceService::State::connected;
        model.homeGlance->snapshot = HomeSnapshot { "Home", { t }, {}, now };
    }
};

TEST_F(WidgetViewFixture, AClickOpensASecondClosesAndADismissalGuardsTheReopen) {
    const auto timer = view(W::timer);
    // The argument tells whether the keyboard opened the popover; it is kept in
    // openedWithKeyboard. It plays no part in closing: the second call closes although its
    // argument differs.
    timer.open(false);
    EXPECT_EQ(*detail, W::timer);
    EXPECT_FALSE(timer.openedWithKeyboard.get());
    timer.open(true);
    EXPECT_EQ(*detail, std::nullopt) << "a second click closes";

    // No time has passed since the click that closed the popover, yet it opens again. The waiting
    // time below starts from a dismissal, not from a closing click.
    timer.open(true);
    EXPECT_TRUE(timer.openedWithKeyboard.get());
    timer.popoverDismissed();
    EXPECT_EQ(*detail, std::nullopt);
    // The limit belongs to the refused side: at 0.3 s the click is still ignored, at 0.31 s it
    // opens. Without this wait, a click that both dismisses the popover and reaches the widget
    // would open it again at once.
    loop.advance(0.3);
    timer.open(false);
    EXPECT_EQ(*detail, std::nullopt) << "0.3 s after the system dismissed it";
    loop.advance(0.01);
    timer.open(false);
    EXPECT_EQ(*detail, W::timer);
}

TEST_F(WidgetViewFixture, OpeningAnotherWidgetSwitchesOnTheNextTurn) {
    const auto timer = view(W::timer);
    const auto weather = view(W::weather);
    timer.open(false);
    weather.open(false);
    EXPECT_EQ(*detail, std::nullopt) << "the open popover closes at once";
    // Switching takes two steps: the slot is emptied during the click, and the new widget is
    // written on a later turn of the loop. Without running the loop the slot would stay empty.
    loop.runUntilIdle();
    EXPECT_EQ(*detail, W::weather);
    weather.popoverDismissed();
    // The timer's popover has already given way to the weather's, so its late dismissal finds an
    // empty slot and must leave it empty.
    timer.popoverDismissed();
    EXPECT_EQ(*detail, std::nullopt);
}

// A sample ignores opening and actions, offers no drag and takes its value from the fixed sample
// instead of the model, although it holds the same model pointer as a live view.
TEST_F(WidgetViewFixture, ASampleIsInert) {
    const auto sample = view(W::timer, true);
    sample.open(false);
    EXPECT_EQ(*detail, std::nullopt);
    sample.perform(A::startTimer(5));
    EXPECT_FALSE(model.timerActivity);
    EXPECT_FALSE(sample.dragItem());
    EXPECT_EQ(sample.value().title, EdgeDockWidgetValue::sample(W::timer).title);
}

TEST_F(WidgetViewFixture, TimerActionsReachTheModelOnce) {
    const auto timer = view(W::timer);
    timer.perform(A::startTimer(10));
    ASSERT_TRUE(model.timerActivity);
    // The action counts in minutes and the model in seconds: 10 × 60 = 600.
    EXPECT_EQ(model.timerActivity->totalDuration, 600);
    // A toggle shows double delivery: if one action reached the model twice, the timer would be
    // running again and the check for paused would fail.
    timer.perform(A::make(A::Kind::toggleTimer));
    EXPECT_TRUE(model.timerActivity->paused);
    timer.perform(A::make(A::Kind::toggleTimer));
    EXPECT_FALSE(model.timerActivity->paused);

    model.startTimerRinging();
    timer.perform(A::make(A::Kind::stopChime));
    EXPECT_FALSE(model.timerRinging.get());
    EXPECT_TRUE(model.timerActivity) << "stopping the chime keeps the timer";

    // Ringing is started again because the chime was just stopped. Cancelling has to end three
    // things together: the ringing, the timer and its entry among the activities.
    model.startTimerRinging();
    timer.perform(A::make(A::Kind::cancelTimer));
    EXPECT_FALSE(model.timerRinging.get());
    EXPECT_FALSE(model.timerActivity);
    EXPECT_TRUE(model.activities->empty());
}

TEST_F(WidgetViewFixture, JoinOpensTheLinkFromTenMinutesBeforeTheStart) {
    CalendarGlanceService::GlanceEvent e;
    e.title = "Call";
    // One second outside the window: 601 s before the start, joining does nothing. With the clock
    // moved on by 1 s, exactly 600 s remain and the link opens, so the limit itself is included.
    e.start = now.addingTimeInterval(601);
    e.end = e.start.addingTimeInterval(1800);
    e.joinURL = Url::parse("https://meet.example.com/x");
    model.calendarGlance->accessState = CalendarGlanceService::AccessState::authorized;
    model.calendarGlance->todaysEvents = std::vector { e };
    const auto next = view(W::nextEvent);
    next.perform(A::make(A::Kind::join));
    EXPECT_TRUE(sim.workspace.openedURLs().empty());
    // The model's clock decides, not the loop's wall date, which stays where it was.
    model.clock.now = now.addingTimeInterval(1);
    next.perform(A::make(A::Kind::join));
    // Comparing the whole list also proves that the refused first attempt left nothing behind and
    // that the second opened the link once.
    EXPECT_EQ(sim.workspace.openedURLs(), std::vector<std::string> { "https://meet.example.com/x" });
    EXPECT_FALSE(view(W::timer).joinURL()) << "only the next-event widget joins";
}

TEST_F(WidgetViewFixture, OpenLinkOpensOnlyALinkClip) {
    Clip text;
    // The preview reads like a link, but the clip keeps its default kind. The kind decides, not
    // the text.
    text.preview = "https://example.com/text";
    model.clipboard->clips = { text };
    const auto clipboard = view(W::clipboard);
    clipboard.perform(A::make(A::Kind::openLink));
    EXPECT_TRUE(sim.workspace.openedURLs().empty()) << "a text clip is not opened";
    Clip link = text;
    link.kind = Clip::Kind::link;
    link.preview = "https://example.com/a";
    model.clipboard->clips = { link };
    clipboard.perform(A::make(A::Kind::openLink));
    EXPECT_EQ(sim.workspace.openedURLs(), std::vector<std::string> { "https://example.com/a" });
}

TEST_F(WidgetViewFixture, RevealShowsOnlyAFinishedDownload) {
    const auto view_ = view(W::downloads);
    // The last field marks a download still in progress. The items are set directly, so the folder
    // given to the service need not exist.
    downloads.items = { DockDownload { "/d/part.iso", "part.iso", 1, now, true } };
    view_.perform(A::make(A::Kind::revealDownload));
    EXPECT_FALSE(view_.dragItem()) << "a download in progress offers nothing to drag";
    downloads.items = { DockDownload { "/d/done.pdf", "done.pdf", 1, now, false } };
    view_.perform(A::make(A::Kind::revealDownload));
    // One call with one path: the reveal tried during the download added no entry.
    EXPECT_EQ(opening().revealed, (std::vector<std::vector<std::filesystem::path>> { { "/d/done.pdf" } }));
    const auto drag = view_.dragItem();
    ASSERT_TRUE(drag);
    // dragItem() returns a function or nothing, and the item is made when that function is called.
    const auto item = (*drag)();
    EXPECT_EQ(item.kind, EdgeDockDragItem::Kind::file);
    EXPECT_EQ(item.mimeData().front().first, "text/uri-list");
    // The format is a list of URIs, each line ended by CR LF. The third slash is the start of the
    // absolute path.
    EXPECT_EQ(stringOf(item.mimeData().front().second), "file:///d/done.pdf\r\n");

    // The download is still finished here, so the missing drag comes from the collapsed state
    // alone.
    auto collapsed = view_;
    collapsed.isCollapsed = true;
    EXPECT_FALSE(collapsed.dragItem());
}

TEST_F(WidgetViewFixture, TargetButtonsStepByTheUnitAndSkipUnreachableAccessories) {
    const auto home = view(W::home);
    model.weather->unit = WeatherGlanceService::Unit::celsius;
    thermostat(false);
    home.perform(A::make(A::Kind::raiseTarget));
    EXPECT_TRUE(model.homeGlance->pendingTargets->empty());
    thermostat(true);
    home.perform(A::make(A::Kind::raiseTarget));
    // In Celsius a step is half a degree: 20 + 0.5 = 20.5.
    EXPECT_DOUBLE_EQ(model.homeGlance->pendingTargets->at("t"), 20.5);
    model.weather->unit = WeatherGlanceService::Unit::fahrenheit;
    home.perform(A::make(A::Kind::lowerTarget));
    // In Fahrenheit a step is one degree, which is 5/9 °C, while the target stays stored in
    // Celsius. It starts from the pending 20.5, not from the snapshot's 20, and gives about 19.94,
    // so quick presses add up.
    EXPECT_DOUBLE_EQ(model.homeGlance->pendingTargets->at("t"), 20.5 - 5.0 / 9.0);
}

// The clip grows step by step, and each addition outranks what was there: payload data over the
// preview text, a link over the payload, files over the link.
TEST(WidgetDragItems, AClipDragsItsFileItsLinkItsDataOrItsText) {
    Clip clip;
    clip.preview = "hello";
    EXPECT_EQ(EdgeDockDragItem::forClip(clip).mimeData(),
              (std::vector<std::pair<std::string, Bytes>> { { "text/plain;charset=utf-8", bytesOf("hello") } }));

    clip.payload.emplace("public.html", ClipBytes(bytesOf("<b>hi</b>")));
    clip.payload.emplace("com.example.private", ClipBytes(bytesOf("x")));
    const auto data = EdgeDockDragItem::forClip(clip).mimeData();
    ASSERT_EQ(data.size(), 1u) << "a type without a MIME type is left out";
    EXPECT_EQ(data[0].first, "text/html");

    clip.kind = Clip::Kind::link;
    clip.preview = "https://example.com/";
    EXPECT_EQ(EdgeDockDragItem::forClip(clip).kind, EdgeDockDragItem::Kind::url);
    clip.fileURLs = { "/tmp/a b.txt", "/tmp/c.txt" };
    const auto file = EdgeDockDragItem::forClip(clip);
    EXPECT_EQ(file.kind, EdgeDockDragItem::Kind::file) << "files win over everything";
    // Of two files, the first one is dragged.
    EXPECT_EQ(file.file, "/tmp/a b.txt");
    // The space in the path is percent-encoded, as a URI may not contain one.
    EXPECT_EQ(stringOf(file.mimeData().front().second), "file:///tmp/a%20b.txt\r\n");
}

// ---- The face's texts

EdgeDockWidgetValue faceValue(std::string title, std::string subtitle, EdgeDockWidgetPresence presence) {
    EdgeDockWidgetValue v;
    v.title = std::move(title);
    v.subtitle = std::move(subtitle);
    v.presence = presence;
    return v;
}

TEST(WidgetFaceTexts, FaceTitlesByKindAndPresence) {
    using P = EdgeDockWidgetPresence;
    struct Case {
        W widget;
        EdgeDockWidgetValue value;
        const char* title;
    };
    auto timer = faceValue("12:00", "Timer", P::live);
    timer.compactTitle = "12:00";
    // Rows of one widget may differ in the subtitle alone, as the three for downloads do, so the
    // short title is chosen by the subtitle's text. Rewording such a subtitle can change the face.
    // A line break in a clip becomes a space, and system activity joins its two readings with a
    // dot.
    const Case cases[] = {
        { W::downloads, faceValue("Downloads", "Connect folder", P::idle), "Connect" },
        { W::downloads, faceValue("Downloads", "No recent downloads", P::idle), "No files" },
        { W::downloads, faceValue("Downloads", "Folder unavailable", P::idle), "Unavailable" },
        { W::clipboard, faceValue("a\nb", "Notes", P::steady), "a b" },
        { W::clipboard, faceValue("Clipboard", "Nothing copied yet", P::idle), "Empty" },
        { W::systemActivity, faceValue("—", "—", P::idle), "Waiting" },
        { W::systemActivity, faceValue("20%", "40%", P::steady), "20% · 40%" },
        { W::nextEvent, faceValue("All clear", "", P::idle), "No events" },
        { W::nextEvent, faceValue("Next event", "Connect Calendar", P::idle), "Connect" },
        { W::home, faceValue("Home", "Helper unavailable", P::idle), "Unavailable" },
        { W::home, faceValue("Home", "Set up Home", P::idle), "Set up Home" },
        { W::weather, faceValue("Weather", "Set location", P::idle), "Set location" },
        { W::timer, faceValue("Timer", "Start a timer", P::idle), "Ready to start" },
        { W::timer, timer, "12:00" },
    };
    for (const auto& c : cases) EXPECT_EQ(EdgeDockWidgetFace::faceTitle(c.widget, c.value), c.title) << c.title;
}

TEST(WidgetFaceTexts, SummaryHintAndTooltip) {
    EdgeDockWidgetFace face;
    face.widget = W::downloads;
    face.value = faceValue("Downloads", "", EdgeDockWidgetPresence::idle);
    // An empty subtitle adds no comma to the title.
    EXPECT_EQ(face.spokenSummary(), "Downloads");
    EXPECT_EQ(face.accessibilityHint(), "");
    EXPECT_EQ(face.tooltip(), "Downloads");

    face.widget = W::systemActivity;
    face.value = faceValue("—", "—", EdgeDockWidgetPresence::idle);
    EXPECT_EQ(face.spokenSummary(), "System activity, CPU —, memory —");
    // Collapsing drops the words CPU and memory but keeps both readings, also when they are
    // dashes.
    face.isCollapsed = true;
    EXPECT_EQ(face.spokenSummary(), "System activity, —, —");

    face.value = EdgeDockWidgetValue::sample(W::systemActivity);
    face.isCollapsed = false;
    EXPECT_EQ(face.spokenSummary(), "System activity, CPU 28%, memory 63%");
    face.isCollapsed = true;
    EXPECT_EQ(face.spokenSummary(), "System activity, 28%, 63%");

    // Each callback adds its own sentence to the hint. The face is still collapsed here and still
    // speaks of dragging: withholding the drag item when collapsed is the view's work.
    face.onHold = [] {};
    face.dragItem = [] { return EdgeDockDragItem {}; };
    EXPECT_EQ(face.accessibilityHint(), "Hold to rearrange dock widgets. Drag the content to copy it elsewhere.");
    EXPECT_EQ(face.tooltip(), face.spokenSummary() + "\nHold or right-click to rearrange");
    // Both callbacks are still set, but arranging replaces their two sentences with one and
    // changes the tooltip's second line.
    face.isArranging = true;
    EXPECT_EQ(face.accessibilityHint(), "Drag to rearrange dock widgets.");
    EXPECT_EQ(face.tooltip(), face.spokenSummary() + "\nDrag to reorder");
}

TEST(WidgetFaceTexts, AClickDuringArrangingOpensNothing) {
    int opened = 0;
    EdgeDockWidgetFace face;
    face.onOpen = [&] { ++opened; };
    face.click();
    face.isArranging = true;
    face.click();
    EXPECT_EQ(opened, 1);
}

TEST(WidgetFaceInks, PixelAlignedWidthsAndSchemes) {
    // The first two arguments are multiplied, turned into pixels by the third, rounded, and
    // divided by the third again: 2.5 × 1 × 2 = 5 pixels, or 2.5 points.
    EXPECT_EQ(edgeDockPixelAlignedWidth(2.5, 1, 2), 2.5);
    EXPECT_EQ(edgeDockPixelAlignedWidth(2.5, 1.25, 2), 3.0) << "round(6.25) = 6 pixels";
    // 1 × 1.25 × 2 = 2.5 pixels rounds up to 3, so 1.5 points. Rounding halves to even would give
    // 1.
    EXPECT_EQ(edgeDockPixelAlignedWidth(1, 1.25, 2), 1.5);
    EXPECT_EQ(edgeDockPixelAlignedWidth(0.1, 0.5, 1), 1.0) << "never below one pixel";
    EXPECT_NE(edgeDockFaceInk(true), edgeDockFaceInk(false));
    EXPECT_EQ(edgeDockUrgentInk(true), platform::Color::rgb(0.302, 0.639, 1.0));
    EXPECT_EQ(edgeDockUrgentInk(false), platform::Color::rgb(0.0, 0.251, 0.867));
    // The last argument makes no difference here, nor for the tertiary tier below; it changes the
    // secondary ink when the first argument is false.
    EXPECT_EQ(edgeDockQuietInk(true, EdgeDockQuietTier::secondary, true), edgeDockQuietInk(true, EdgeDockQuietTier::secondary, false));
    EXPECT_NE(edgeDockQuietInk(false, EdgeDockQuietTier::secondary, true), edgeDockQuietInk(false, EdgeDockQuietTier::secondary, false));
    EXPECT_EQ(edgeDockQuietInk(false, EdgeDockQuietTier::tertiary, true), edgeDockQuietInk(false, EdgeDockQuietTier::tertiary, false));
}

TEST(WidgetWeatherSymbol, TheLightPaletteFollowsTheSymbolName) {
    const auto orange = EdgeDockColor::orange().resolved(false);
    const auto blue = EdgeDockColor::blue().resolved(false);
    using Palette = std::vector<platform::Color>;
    // "cloud" in the name puts a grey first, darker when the flag is set, and "sun" then makes the
    // second colour orange. A name without "cloud" starts with orange.
    EXPECT_EQ(EdgeDockWeatherSymbol::lightPalette("cloud.sun.fill", false), (Palette { platform::Color::white(0.38), orange, blue }));
    EXPECT_EQ(EdgeDockWeatherSymbol::lightPalette("cloud.sun.fill", true), (Palette { platform::Color::white(0.26), orange, blue }));
    EXPECT_EQ(EdgeDockWeatherSymbol::lightPalette("cloud.rain.fill", false), (Palette { platform::Color::white(0.38), blue, blue }));
    EXPECT_EQ(EdgeDockWeatherSymbol::lightPalette("moon.stars.fill", false), (Palette { orange, blue, blue }));
    EXPECT_EQ(EdgeDockWeatherSymbol::lightPalette("Cloud.Sun", false), (Palette { orange, blue, blue })) << "case-sensitive";
}

}
}
