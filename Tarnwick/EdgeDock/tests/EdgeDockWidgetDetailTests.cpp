// The widget detail's frame (onward menu, appearing and closing, thumbnails) and the assembly of each kind's
// records from the services.
#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Clipboard/ClipboardHistoryService.hpp"
#include "Tarnwick/EdgeDock/DockDownloadsService.hpp"
#include "Tarnwick/EdgeDock/EdgeDockHomeCard.hpp"
#include "Tarnwick/EdgeDock/EdgeDockThermostatDetail.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidgetDetail.hpp"
#include "Tarnwick/Home/HomeGlanceService.hpp"
#include "Tarnwick/Island/IslandClock.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/SystemServices/NowPlayingState.hpp"
#include "Tarnwick/SystemServices/SystemStatsService.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"

namespace tarnwick {
namespace {

using W = EdgeDockWidget;
namespace assembly = edgedockdetail;

// The members depend on their declaration order, because C++ initialises them in it: the loop
// comes before the simulated machine that takes it, and the owned model comes before the reference
// bound to it.
struct DetailFixture : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    std::unique_ptr<IslandViewModel> owned = std::make_unique<IslandViewModel>();
    IslandViewModel& model = *owned;
    DockDownloadsService downloads { UserDefaults::standard(), std::filesystem::path("/nonexistent/Downloads"), false };
    // An ordered log shared by the callbacks of the views built below, so a test can check which
    // callbacks ran and in which order.
    std::vector<std::string> calls;
    Date now;

    // The wall date is set before now is read, and the model's clock gets the same instant, so
    // ages and countdowns in these tests are measured from one fixed moment.
    DetailFixture() {
        loop.setWallDate(Date::fromTimeIntervalSince1970(1'800'000'000));
        now = Date::now();
        model.clock.now = now;
    }
    // Builds a fresh view on each call, but the views share the fixture's model and downloads
    // service through pointers. A change a test makes to the model therefore shows in a view made
    // earlier. The callbacks capture the fixture, so a view must not outlive it.
    EdgeDockWidgetDetail detail(W widget) {
        EdgeDockWidgetDetail v;
        v.widget = widget;
        v.model = &model;
        v.downloads = &downloads;
        v.close = [this] { calls.push_back("close"); };
        v.openPanel = [this](EarSlot slot) { calls.push_back(panel(slot)); };
        v.openWeatherSettings = [this] { calls.push_back("weather settings"); };
        return v;
    }
    // Names a slot by its enum number. The callback and the expected lists both go through here,
    // so renumbering the slots does not break the tests.
    static std::string panel(EarSlot slot) { return "panel " + std::to_string(static_cast<int>(slot)); }
    // The id doubles as the name, so titles built from the name can be compared with the id. State
    // such as isOn or isLocked stays at its default until a test sets it.
    static HomeAccessorySnapshot accessory(std::string id, HomeAccessorySnapshot::Kind kind, bool reachable = true) {
        HomeAccessorySnapshot a;
        a.id = id;
        a.name = id;
        a.kind = kind;
        a.isReachable = reachable;
        return a;
    }
    // Replaces the whole snapshot and marks the service connected, but leaves access alone. Tests
    // that need restricted access set it themselves.
    void home(std::vector<HomeAccessorySnapshot> accessories, std::vector<HomeSceneSnapshot> scenes = {}) {
        model.homeGlance->state = HomeGlanceService::State::connected;
        model.homeGlance->snapshot = HomeSnapshot { "Home", std::move(accessories), std::move(scenes), now };
    }
};

// ---- The frame

TEST_F(DetailFixture, EachOnwardEntryClosesTheDetailBeforeItOpensItsPanel) {
    // Without this the downloads detail offers no onward entry, and its row in the table below
    // would fail on the titles.
    downloads.connect();
    const struct {
        W widget;
        std::vector<std::string> titles;
        std::vector<std::string> calls;
    } cases[] = {
        { W::nowPlaying, {}, {} },
        { W::clipboard, {}, {} },
        { W::nextEvent, { "Open Calendar" }, { "close", panel(EarSlot::date) } },
        { W::systemActivity, { "Open System Activity" }, { "close", panel(EarSlot::systemStats) } },
        { W::downloads, { "Open Downloads" }, { "close" } },
        { W::deviceBatteries, { "Open Battery" }, { "close", panel(EarSlot::battery) } },
        { W::weather, { "Weather settings" }, { "close", "weather settings" } },
        { W::timer, { "More timer options" }, { "close", panel(EarSlot::timer) } },
        { W::home, { "Show in dock", "Open Home" }, { "close" } },
    };
    for (const auto& c : cases) {
        // The log belongs to the fixture and outlives a round, so it is emptied before the next
        // widget is tried.
        calls.clear();
        // The menu is taken from a temporary view that is gone after this statement, so the
        // entries' actions have to work without the view that built them.
        const auto menu = detail(c.widget).onwardMenu();
        std::vector<std::string> titles;
        for (const auto& e : menu) titles.push_back(e.title);
        EXPECT_EQ(titles, c.titles) << rawValue(c.widget);
        // Runs the last entry alone. For home that is Open Home, since the first entry is the
        // chooser for what the dock shows. Kinds with an empty menu run nothing and must leave the
        // log empty.
        if (!menu.empty() && menu.back().action) menu.back().action();
        EXPECT_EQ(calls, c.calls) << rawValue(c.widget);
    }
    // The downloads entry logs just the close, as it calls no panel callback. Its effect is looked
    // for in the simulated workspace instead.
    EXPECT_FALSE(sim.workspace.openedURLs().empty()) << "the Downloads folder opened";
    EXPECT_EQ(EdgeDockWidgetDetail::contentWidth(W::weather), 304);
    EXPECT_EQ(EdgeDockWidgetDetail::contentWidth(W::timer), 292);
}

// The fixture's service starts unconnected and nothing here connects it, so the menu has to come
// back empty rather than hold a disabled entry.
TEST_F(DetailFixture, DownloadsOfferTheirFolderOnlyOnceConnected) {
    EXPECT_TRUE(detail(W::downloads).onwardMenu().empty());
}

TEST_F(DetailFixture, TheHomeChooserWaitsForASnapshotAndAccessAndListsDevicesThenScenes) {
    EXPECT_TRUE(detail(W::home).homeChooser().disabled) << "no snapshot";
    auto lamp = accessory("lamp", HomeAccessorySnapshot::Kind::light);
    lamp.room = "Hall";
    home({ lamp }, { HomeSceneSnapshot { "night", "Night", std::nullopt } });
    // The chooser is built anew after each change to the model, because a menu already built is a
    // value and would still show the earlier state.
    auto chooser = detail(W::home).homeChooser();
    EXPECT_FALSE(chooser.disabled);
    std::vector<std::string> titles;
    // Separators and other kinds of entry are filtered out. The headings Devices and Scenes are
    // items too, so they stay in the list and prove the grouping. The tick goes to Automatic
    // because no selection has been made.
    for (const auto& e : chooser.children)
        if (e.kind == ui::MenuEntry::Kind::item) titles.push_back(e.title + (e.checked ? " ✓" : ""));
    EXPECT_EQ(titles, (std::vector<std::string> { "Automatic ✓", "Devices", "lamp · Hall", "Scenes", "Night" }));
    // The snapshot from above is still in place, so what disables the chooser here is the access
    // alone.
    model.homeGlance->access = HomeBridgeMessage::Access::restricted;
    EXPECT_TRUE(detail(W::home).homeChooser().disabled);
}

TEST_F(DetailFixture, TheActivityDetailDemandsProcessesOnlyWhileItShows) {
    // A visible dock with this widget is enough to ask for the cheap statistics. The process sweep
    // is a separate demand that must stay off until the detail itself appears.
    model.edgeDockWidgets = { W::systemActivity };
    model.edgeDockIsVisible = true;
    model.refreshSamplingDemand();
    ASSERT_TRUE(model.systemStats->cadence()) << "the dock's widget keeps the statistics sampled";
    EXPECT_FALSE(model.systemStats->processSweepsEnabled());
    const auto activity = detail(W::systemActivity);
    activity.handleAppear();
    // Appearing twice must count once: the single disappearance below has to end the demand, which
    // a counter of appearances would not do.
    activity.handleAppear();
    EXPECT_TRUE(model.edgeDockActivityDetailIsOpen);
    EXPECT_TRUE(model.systemStats->processSweepsEnabled());
    activity.handleDisappear();
    EXPECT_FALSE(model.edgeDockActivityDetailIsOpen);
    EXPECT_FALSE(model.systemStats->processSweepsEnabled());
    // The flag belongs to the system activity detail, so another kind's appearance must leave it
    // and the sampling demand untouched.
    detail(W::timer).handleAppear();
    EXPECT_FALSE(model.edgeDockActivityDetailIsOpen);
}

TEST_F(DetailFixture, ThumbnailsWalkTheFirstSixArrivedFilesOneAtATimeAndStopWithTheDetail) {
    std::vector<DockDownload> items;
    // Eight files, of which f1 is still arriving. The first six are f0 to f5, and f1 uses up a
    // place without getting a picture, so five pictures result and f6 does not move up to fill the
    // gap.
    for (int i = 0; i < 8; ++i) items.push_back({ "/d/f" + std::to_string(i) + ".png", "f", 10, now, i == 1 });
    // Pictures exist for all eight files, so one that is absent later was left out by the walk and
    // not by the simulated thumbnailer.
    for (const auto& item : items) sim.thumbnails.setThumbnail(item.url, platform::Bitmap(2, 2, std::vector<std::uint8_t>(16, 255)));
    // The delay keeps a request in flight after restart returns, which makes it visible that the
    // walk waits for one answer before it asks again. Five requests of 0.1 seconds fit well into
    // the second advanced below.
    sim.thumbnails.setDelay(0.1);
    EdgeDockThumbnailWalk walk;
    int changes = 0;
    // Counts notifications. The walk is expected to report once per picture it stores, not once
    // per entry it passes.
    walk.changed = [&] { ++changes; };
    walk.restart(items);
    EXPECT_EQ(sim.thumbnails.requests().size(), 1u) << "one request at a time";
    loop.advance(1);
    EXPECT_EQ(walk.images.size(), 5u) << "six entries, less the one still arriving";
    EXPECT_FALSE(walk.images.contains("/d/f6.png"));
    EXPECT_EQ(changes, 5);
    EXPECT_EQ(sim.thumbnails.requests().front().size.width, 56);
    EXPECT_EQ(sim.thumbnails.requests().front().scale, 2);

    const auto before = sim.thumbnails.requests().size();
    walk.restart(items);
    EXPECT_EQ(sim.thumbnails.requests().size(), before) << "the same six: the walk goes on";
    // The new file pushes f5 out of the first six, which are now new, f0, f1, f2, f3 and f4.
    // Pictures already fetched are kept and f1 is still arriving, so a single request is added.
    items.insert(items.begin(), DockDownload { "/d/new.png", "new", 10, now, false });
    sim.thumbnails.setThumbnail("/d/new.png", platform::Bitmap(2, 2, std::vector<std::uint8_t>(16, 255)));
    walk.restart(items);
    loop.advance(1);
    EXPECT_EQ(sim.thumbnails.requests().size(), before + 1) << "only the missing picture";

    items.insert(items.begin(), DockDownload { "/d/late.png", "late", 10, now, false });
    sim.thumbnails.setThumbnail("/d/late.png", platform::Bitmap(2, 2, std::vector<std::uint8_t>(16, 255)));
    walk.restart(items);
    // Stopping comes before the 0.1 second delay has passed, so the answer for late.png would
    // arrive during the advance below. It must not be stored by then.
    walk.stop();
    loop.advance(1);
    EXPECT_FALSE(walk.images.contains("/d/late.png")) << "stopped with the detail";
    EXPECT_FALSE(walk.isWalking());
}

// A clip record is a copy made for display. Copying and dragging look the clip up again in a list
// of clips, so a record that outlived its clip has to lead to nothing.
TEST_F(DetailFixture, CopyingAgainRestoresTheCurrentClipAndIgnoresOneThatWasRemoved) {
    Clip clip;
    clip.preview = "hello";
    clip.date = now;
    model.clipboard->clips = std::vector<Clip> { clip };
    const auto view = detail(W::clipboard);
    const auto item = assembly::clipItem(clip, now, {});
    view.copyClip(item);
    EXPECT_EQ(view.session.get()->copied.current(), clip.id);
    // The copied mark expires on the run loop. It has to be gone before the second copy, or the
    // check after that could not tell a new mark from the old one.
    loop.advance(1.5);
    EXPECT_FALSE(view.session.get()->copied.current());
    model.clipboard->clips = std::vector<Clip> {};
    view.copyClip(item);
    EXPECT_FALSE(view.session.get()->copied.current()) << "gone from the history: nothing";
    // The drag looks in the list passed to it and not in the model's history: the history is empty
    // in both calls, yet the second one finds the clip and yields text.
    EXPECT_EQ(view.clipDragItem(item, {}).kind, EdgeDockDragItem::Kind::empty);
    EXPECT_EQ(view.clipDragItem(item, { clip }).kind, EdgeDockDragItem::Kind::text);
}

// The file is looked up before the detail closes. If closing came first, the log would hold a
// close although nothing could be revealed.
TEST_F(DetailFixture, RevealingAFileThatLeftTheFolderKeepsTheDetailOpen) {
    const EdgeDockDownloadItem gone { Url::fileUrl("/d/gone.pdf", false) };
    detail(W::downloads).revealDownload(gone);
    EXPECT_TRUE(calls.empty());
}

// ---- Clipboard and downloads

TEST(DetailAssembly, ClipAgesAndCounts) {
    const Date now = Date::fromTimeIntervalSince1970(1'800'000'000);
    // Ages are cut down to the whole unit and never rounded up: 23 hours and 59 minutes read 23h.
    // The unit changes exactly at 60 seconds, 3600 seconds and 86400 seconds.
    const struct {
        double ago;
        const char* text;
    } ages[] = { { 59, "now" }, { 60, "1m" }, { 59 * 60, "59m" }, { 3600, "1h" }, { 23 * 3600 + 59 * 60, "23h" },
                 { 86'400, "1d" }, { 2 * 86'400 + 5, "2d" }, { -30, "now" }, { std::nan(""), "now" } };
    // The age is subtracted from now, so -30 stands for a clip dated half a minute ahead. That and
    // a date that is not a number both read as now instead of giving a negative or garbled age.
    for (const auto& a : ages) EXPECT_EQ(assembly::clipAge(now.addingTimeInterval(-a.ago), now), a.text) << a.ago;
    // No clips gives no text at all, so the caller can leave the label out, and one clip takes the
    // singular.
    EXPECT_EQ(assembly::clipCountText(0), std::nullopt);
    EXPECT_EQ(assembly::clipCountText(1), "1 clip");
    EXPECT_EQ(assembly::clipCountText(20), "20 clips");
}

TEST(DetailAssembly, ClipPicturesByKind) {
    const Date now = Date::fromTimeIntervalSince1970(1'800'000'000);
    const platform::Bitmap pic(1, 1, std::vector<std::uint8_t>(4, 9));
    // The two loaders return pictures of different widths, 2 for a bundle identifier and 3 for a
    // path, so the width tells which of them supplied an icon.
    assembly::Icons icons { [](const std::string&) { return std::optional(platform::Bitmap(2, 2, std::vector<std::uint8_t>(16, 1))); },
                     [](const std::filesystem::path&) { return std::optional(platform::Bitmap(3, 3, std::vector<std::uint8_t>(36, 2))); } };
    Clip file;
    file.kind = Clip::Kind::file;
    file.fileURLs = { "/d/a.txt" };
    file.date = now;
    auto item = assembly::clipItem(file, now, icons);
    EXPECT_FALSE(item.thumbnail);
    ASSERT_TRUE(item.icon);
    EXPECT_EQ(item.icon->width(), 3) << "a file without a thumbnail shows its first file's icon";
    EXPECT_FALSE(item.sourceIcon) << "no bundle identifier";
    // A thumbnail takes the place of the file's icon. The source application's icon is independent
    // of both and appears as soon as the clip has a bundle identifier.
    file.thumbnailBitmap = pic;
    file.sourceBundleID = "org.example.App";
    item = assembly::clipItem(file, now, icons);
    EXPECT_TRUE(item.thumbnail);
    EXPECT_FALSE(item.icon);
    EXPECT_TRUE(item.sourceIcon);
    Clip image;
    image.kind = Clip::Kind::image;
    // The image has a file and the path loader would answer for it, so the absent icon shows that
    // the fallback to the first file's icon does not extend to images.
    image.fileURLs = { "/d/a.png" };
    item = assembly::clipItem(image, now, icons);
    EXPECT_FALSE(item.thumbnail);
    EXPECT_FALSE(item.icon) << "an image without thumbnail shows neither";
    Clip colour;
    colour.kind = Clip::Kind::color;
    colour.colorHex = "#FF0000";
    // Colour channels run from 0 to 1, so a hex FF becomes 1 and not 255.
    EXPECT_EQ(assembly::clipItem(colour, now, icons).color->red, 1);
}

TEST_F(DetailFixture, DownloadItemsDescribeSizeTypeAndTheFirstAge) {
    // Only the pdf type gets a description, which leaves the .qqz file below as the unknown type.
    sim.workspace.describeType(".pdf", "PDF document");
    const std::map<std::filesystem::path, platform::Bitmap> thumbs { { "/d/b.pdf", platform::Bitmap(1, 1, std::vector<std::uint8_t>(4, 0)) } };
    // Downloads take their icon from the path, so the application loader can stay empty.
    const assembly::Icons icons { {}, [](const std::filesystem::path&) { return std::optional(platform::Bitmap(1, 1, std::vector<std::uint8_t>(4, 0))); } };
    // Sizes use decimal units: 48,200,000 bytes read 48.2 MB. The type is left out while a file
    // arrives, because its detail says how much was received.
    const DockDownload arriving { "/d/a.iso", "a.iso", 48'200'000, now.addingTimeInterval(-30), true };
    const DockDownload pdf { "/d/b.pdf", "b.pdf", 2'100'000, now.addingTimeInterval(-300), false };
    const DockDownload plain { "/d/c.qqz", "c.qqz", 999, now.addingTimeInterval(-300), false };
    // The second argument says whether this is the first entry. It is true here, so the absent age
    // comes from the arriving flag alone.
    auto a = assembly::downloadItem(arriving, true, now, thumbs, icons);
    EXPECT_EQ(a.detail, "48.2 MB received");
    EXPECT_FALSE(a.age) << "no age while the top entry arrives";
    EXPECT_FALSE(a.icon);
    auto b = assembly::downloadItem(pdf, true, now, thumbs, icons);
    EXPECT_EQ(b.detail, "2.1 MB · PDF document");
    EXPECT_EQ(b.age, "5m ago");
    // Unlike a clip, a download keeps its icon next to its thumbnail.
    EXPECT_TRUE(b.icon);
    EXPECT_TRUE(b.thumbnail);
    EXPECT_EQ(b.id, Url::fileUrl("/d/b.pdf", false));
    // This file is as old as the pdf, 300 seconds, so the absent age is due to its place in the
    // list.
    auto c = assembly::downloadItem(plain, false, now, thumbs, icons);
    EXPECT_EQ(c.detail, "999 bytes") << "no description for a type the workspace does not know";
    EXPECT_FALSE(c.age) << "only the first entry shows an age";
}

// The states are tested in order of precedence: consent while unconnected, then an error, then
// whether there are entries. The steps build on each other, so their order matters.
TEST_F(DetailFixture, TheDownloadsStateComesBeforeTheList) {
    EXPECT_EQ(assembly::downloadsState(downloads), assembly::DownloadsState::consent);
    downloads.isConnected = true;
    EXPECT_EQ(assembly::downloadsState(downloads), assembly::DownloadsState::empty);
    downloads.items = std::vector<DockDownload> { { "/d/a", "a", 1, now, false } };
    EXPECT_EQ(assembly::downloadsState(downloads), assembly::DownloadsState::list);
    // The entry set above is left in place on purpose, to show that the error wins over a list
    // that is not empty.
    downloads.error = std::string("Folder gone.");
    EXPECT_EQ(assembly::downloadsState(downloads), assembly::DownloadsState::unavailable) << "an error hides the entries still listed";
}

// ---- System activity and calendar

TEST_F(DetailFixture, MetricsReadMeasuringBeforeASampleAndTheirLevelsAtTheThresholds) {
    auto& stats = *model.systemStats;
    // Index 0 is the processor and index 2 the memory. A dash with a caption stands in for figures
    // that have not been sampled, so a missing sample is not shown as zero.
    auto metrics = assembly::activityMetrics(stats, true);
    ASSERT_EQ(metrics.size(), 3u);
    EXPECT_EQ(metrics[0].value, "—");
    EXPECT_EQ(metrics[0].caption, "Measuring");
    EXPECT_EQ(metrics[2].caption, "Measuring");
    EXPECT_EQ(metrics[1].value, "—");
    // The peak comes from this history and not from the current usage. Its 0.999 is cut to 99%, so
    // a peak just short of full does not read as 100%.
    stats.cpuHistory = std::vector<double> { 0.2, 0.999 };
    stats.memoryTotal = std::uint64_t(32) << 30;
    // The limits are inclusive and differ below the top one: the processor turns high at 0.8 and
    // memory at 0.85, while both turn critical at 0.95. Percentages are cut, so 0.799 reads 79%
    // and agrees with its normal level.
    const struct {
        double cpu;
        double memory;
        std::string cpuValue;
        EdgeDockActivityMetric::Level cpuLevel;
        EdgeDockActivityMetric::Level memoryLevel;
    } cases[] = {
        { 0.799, 0.84, "79%", EdgeDockActivityMetric::Level::normal, EdgeDockActivityMetric::Level::normal },
        { 0.8, 0.85, "80%", EdgeDockActivityMetric::Level::high, EdgeDockActivityMetric::Level::high },
        { 0.95, 0.95, "95%", EdgeDockActivityMetric::Level::critical, EdgeDockActivityMetric::Level::critical },
    };
    for (const auto& c : cases) {
        stats.cpuUsage = c.cpu;
        // Rounding up keeps the ratio from falling under the limit. 0.85 of 32 GB is 29205777612.8
        // bytes; cut to whole bytes it would lie just below 0.85 and read as normal.
        stats.memoryUsed = std::uint64_t(std::ceil(c.memory * double(stats.memoryTotal.get())));
        metrics = assembly::activityMetrics(stats, true);
        EXPECT_EQ(metrics[0].value, c.cpuValue);
        EXPECT_EQ(metrics[0].level, c.cpuLevel) << c.cpu;
        EXPECT_EQ(metrics[2].level, c.memoryLevel) << c.memory;
    }
    EXPECT_EQ(metrics[0].caption, "peak 99%");
    // The metrics are those of the last case, so 0.95 of 32 gives 30.4. Memory counts in units of
    // 1024, whereas the rates below step to KB at 1000.
    EXPECT_EQ(metrics[2].caption, "30.4 of 32 GB");
    EXPECT_EQ(assembly::rateText(999.9), "999 B/s");
    EXPECT_EQ(assembly::rateText(-5), "0 B/s");
    EXPECT_EQ(assembly::rateText(1000), "1 KB/s");
}

TEST(DetailAssembly, ProcessRowsMatchRunningApplicationsByNameOrProgram) {
    // The first field is the name shown and the second the program's name. The process is called
    // gedit, so it matches by program and takes the name Text Editor.
    const std::vector<assembly::RunningApp> running { { "Text Editor", std::string("gedit"), std::nullopt } };
    auto row = assembly::processItem(0, { "gedit", 1 << 20, 0.6 }, running);
    // The row number is part of the id, so two processes with the same name still get different
    // ids.
    EXPECT_EQ(row.id, "0-gedit");
    EXPECT_EQ(row.name, "Text Editor");
    // The share is compared before rounding: 0.6 would round to 1% but is left out. The 1.5 below
    // is above the limit and rounds to 2%.
    EXPECT_FALSE(row.cpu) << "below one percent";
    row = assembly::processItem(2, { "daemon", 2048, 1.5 }, running);
    EXPECT_EQ(row.name, "daemon");
    EXPECT_EQ(row.cpu, "2%");
    EXPECT_EQ(row.memory, "2 KB");
}

TEST(DetailAssembly, EventStatusesProgressAndTheDaysParts) {
    const Date now = Date::fromTimeIntervalSince1970(1'800'000'000);
    // Start and length are in seconds, and the start is relative to now, so a negative start lies
    // in the past.
    const auto event = [&](std::string id, double startIn, double length, bool allDay = false) {
        CalendarGlanceService::GlanceEvent e;
        e.id = id;
        e.title = "T" + id;
        e.start = now.addingTimeInterval(startIn);
        e.end = e.start.addingTimeInterval(length);
        e.isAllDay = allDay;
        e.colorHex = "#34C759";
        return e;
    };
    // The one hour limit applies to the seconds and not to the minutes shown. At 3570 seconds,
    // 59.5 minutes, the text reads 60 min, while at exactly 3600 seconds there is no status.
    EXPECT_EQ(assembly::calendarEvent(event("a", 59 * 60 + 30, 600), now).status, "in 60 min");
    EXPECT_EQ(assembly::calendarEvent(event("a", 30, 600), now).status, "in 1 min");
    EXPECT_EQ(assembly::calendarEvent(event("a", 3600, 600), now).status, std::nullopt);
    // Started 900 seconds ago out of 3600, hence 900 / 3600 = 0.25.
    const auto started = assembly::calendarEvent(event("a", -900, 3600), now);
    EXPECT_EQ(started.status, "Now");
    EXPECT_DOUBLE_EQ(*started.progress, 0.25);
    // With a length of zero there is nothing to divide by, so the event reads as current but
    // carries no progress.
    const auto instant = assembly::calendarEvent(event("a", -10, 0), now);
    EXPECT_EQ(instant.status, "Now");
    EXPECT_FALSE(instant.progress);

    auto morning = event("m", -7200, 1800);
    auto allDay = event("x", -3600, 86'400, true);
    // The all-day event and the one that ended come first, so picking the next event cannot simply
    // take the head of the list.
    std::vector<CalendarGlanceService::GlanceEvent> today { allDay, morning };
    for (int i = 1; i <= 5; ++i) today.push_back(event(std::to_string(i), i * 600, 300));
    // Index 2 is event 1, behind the all-day and the morning event. It will be the next one, and
    // its link is what allows joining.
    today[2].joinURL = Url::parse("https://meet.example.com/x");
    auto tomorrow = event("t", 86'400, 600, true);
    const auto parts = assembly::calendarParts(today, tomorrow, now);
    ASSERT_TRUE(parts.next);
    EXPECT_EQ(parts.next->id, "1");
    EXPECT_TRUE(parts.next->canJoin);
    EXPECT_TRUE(parts.joinURL);
    // Events 2, 3 and 4 follow the next one, and the fifth is cut off because three are kept.
    ASSERT_EQ(parts.later.size(), 3u);
    EXPECT_EQ(parts.later.back().id, "4");
    EXPECT_TRUE(parts.hadEventsToday);
    EXPECT_EQ(parts.tomorrow, "Tomorrow · All day Tt");
    EXPECT_FALSE(assembly::calendarParts({ allDay }, std::nullopt, now).hadEventsToday) << "an all-day event does not count";
    // The morning event is over, so there is no next one, yet it still counts as having had events
    // today. That separates a day that is done from a day that was free.
    EXPECT_FALSE(assembly::calendarParts({ morning }, std::nullopt, now).next);
    EXPECT_TRUE(assembly::calendarParts({ morning }, std::nullopt, now).hadEventsToday);
}

// ---- Weather, now playing, timer

TEST(DetailAssembly, HourLabelsDaysAndRanges) {
    EXPECT_EQ(assembly::hourLabel("00", true), "12AM");
    EXPECT_EQ(assembly::hourLabel("12", true), "12PM");
    EXPECT_EQ(assembly::hourLabel("15", true), "3PM");
    EXPECT_EQ(assembly::hourLabel("09", true), "9AM");
    EXPECT_EQ(assembly::hourLabel("15", false), "15");
    // A label that is not an hour passes through unchanged, and so does an empty one.
    EXPECT_EQ(assembly::hourLabel("noon", true), "noon");
    EXPECT_EQ(assembly::hourLabel("", true), "");

    const Date now = Date::fromTimeIntervalSince1970(1'800'000'000);
    const auto calendar = Calendar::gregorian("UTC");
    WeatherGlanceService::Reading r;
    r.temperatureC = 32;
    // The high of 30 lies below the current 32. The range text uses the given high as it is and
    // leaves out a low that is not set.
    r.highC = 30;
    EXPECT_EQ(assembly::rangeText(r, WeatherGlanceService::Unit::celsius), "H:30°");
    r.lowC = 12;
    EXPECT_EQ(assembly::rangeText(r, WeatherGlanceService::Unit::celsius), "H:30°  L:12°");
    std::vector<WeatherGlanceService::HourForecast> hours;
    // Ten hours from two before now to seven after, with the entry for i = 0 starting exactly at
    // now. The two past ones are dropped and the strip stops after six.
    for (int i = -2; i < 8; ++i) hours.push_back({ now.addingTimeInterval(i * 3600.0), "10", 20, 0, true, std::nullopt });
    r.hours = hours;
    const auto strip = assembly::weatherHours(r, WeatherGlanceService::Unit::celsius, now, false);
    ASSERT_EQ(strip.size(), 6u) << "Now and five later hours";
    EXPECT_EQ(strip.front().label, "Now");
    // The sole hour left began two hours ago. The strip falls back to one entry instead of
    // becoming empty.
    r.hours = std::vector<WeatherGlanceService::HourForecast> { hours.front() };
    EXPECT_EQ(assembly::weatherHours(r, WeatherGlanceService::Unit::celsius, now, false).size(), 1u);

    const Date midnight = calendar.startOfDay(now);
    std::vector<WeatherGlanceService::DayForecast> days;
    // The ended day reaches from 0 to 40. Were it part of the span, the fractions below would be
    // measured on that wider scale and come out differently.
    days.push_back({ midnight.addingTimeInterval(-86'400), "Old", 0, 40, 0, std::nullopt });
    for (int i = 0; i < 7; ++i) days.push_back({ midnight.addingTimeInterval(i * 86'400.0), "D" + std::to_string(i), 10, 20, 0, std::nullopt });
    r.days = days;
    const auto rows = assembly::weatherDays(r, WeatherGlanceService::Unit::celsius, now, calendar);
    ASSERT_EQ(rows.size(), 5u) << "the ended day is dropped and five are kept";
    EXPECT_EQ(rows[0].label, "Today");
    ASSERT_TRUE(rows[0].nowFraction);
    // The kept days run from 10 to 20 and it is 32 now, so the fraction is (32 - 10) / (20 - 10) =
    // 2.2. Code that draws it has to expect values outside 0 to 1.
    EXPECT_DOUBLE_EQ(*rows[0].nowFraction, 2.2) << "not clamped";
    EXPECT_FALSE(rows[1].nowFraction);
    EXPECT_DOUBLE_EQ(rows[1].upperFraction, 1);
    // With high and low equal the span would be zero. It counts as 1 instead, and (10 - 10) / 1
    // gives 0 rather than a division by zero.
    for (auto& day : days) day.highC = day.lowC = 10;
    r.days = days;
    EXPECT_DOUBLE_EQ(assembly::weatherDays(r, WeatherGlanceService::Unit::celsius, now, calendar)[1].upperFraction, 0) << "a flat forecast has a span of 1";
}

TEST(DetailAssembly, PlayingTimesAndTheTimersFraction) {
    const Date t = Date::fromTimeIntervalSince1970(1'800'000'000);
    NowPlayingState s;
    s.title = "Song";
    // A duration of zero counts as unknown, so no length is reported.
    s.duration = 0;
    EXPECT_FALSE(assembly::playingTimes(s, t).duration);
    s.duration = 200;
    s.elapsed = 30;
    s.isPlaying = true;
    s.elapsedTimestamp = t.addingTimeInterval(-10);
    // While playing, the time since the timestamp is added: 30 + 10 = 40. At 500 seconds later it
    // would be 540 and is held at the duration of 200.
    EXPECT_DOUBLE_EQ(*assembly::playingTimes(s, t).elapsed, 40);
    EXPECT_DOUBLE_EQ(*assembly::playingTimes(s, t.addingTimeInterval(500)).elapsed, 200) << "never past the end";
    s.isPlaying = false;
    // When paused the stored position stands, however old its timestamp is.
    EXPECT_DOUBLE_EQ(*assembly::playingTimes(s, t.addingTimeInterval(500)).elapsed, 30);

    // A paused timer uses its stored remainder, 90 / 300 = 0.3. The end date, 100 seconds away,
    // would give a third and is ignored.
    TimerActivityState paused { t.addingTimeInterval(100), true, 90, 300 };
    EXPECT_DOUBLE_EQ(assembly::timerFraction(paused, t), 0.3);
    // The end is five seconds past, and the fraction stays at 0 instead of going negative. A total
    // of zero, below, gives 0 as well and is never divided by.
    TimerActivityState over { t.addingTimeInterval(-5), false, 0, 300 };
    EXPECT_DOUBLE_EQ(assembly::timerFraction(over, t), 0);
    TimerActivityState empty { t, false, 0, 0 };
    EXPECT_DOUBLE_EQ(assembly::timerFraction(empty, t), 0);
}

TEST_F(DetailFixture, TheTimerHeaderAndRingingActions) {
    // One view serves the whole test. It reads the model on each call, so the header follows the
    // changes made underneath it.
    const auto timer = detail(W::timer);
    EXPECT_FALSE(timer.timerHeaderText()) << "no countdown: the More link";
    timer.startTimer(5);
    ASSERT_TRUE(timer.timerHeaderText());
    EXPECT_TRUE(timer.timerHeaderText()->starts_with("Ends at "));
    model.toggleTimerPause();
    EXPECT_EQ(timer.timerHeaderText(), "Paused");
    // The countdown is still paused when the ringing starts, so this also shows that ringing takes
    // precedence over the Paused text.
    model.startTimerRinging();
    EXPECT_FALSE(timer.timerHeaderText()) << "ringing: the More link";
    timer.dismissRinging();
    EXPECT_FALSE(model.timerRinging.get());
    EXPECT_TRUE(model.timerActivity) << "dismissing stops only the chime";
    timer.cancelTimer();
    EXPECT_FALSE(model.timerActivity);
}

// ---- Home

TEST_F(DetailFixture, ThermostatTextsAndTheStepsSent) {
    using M = HomeAccessorySnapshot::ClimateMode;
    auto t = accessory("hall", HomeAccessorySnapshot::Kind::thermostat);
    t.targetTemperatureC = 21;
    // The current mode decides first: heating reads Heating even with the target off. The target
    // matters when nothing runs, where off reads Off and anything else, or no mode at all, reads
    // Idle.
    const struct {
        std::optional<M> current;
        std::optional<M> target;
        const char* status;
        const char* symbol;
        bool active;
    } modes[] = {
        { M::heat, M::off, "Heating", "flame.fill", true },      { M::cool, std::nullopt, "Cooling", "snowflake", true },
        { M::off, M::off, "Off", "power", false },               { M::off, M::automatic, "Idle", "thermometer.medium", false },
        { std::nullopt, std::nullopt, "Idle", "thermometer.medium", false },
    };
    model.weather->unit = WeatherGlanceService::Unit::celsius;
    for (const auto& m : modes) {
        t.currentMode = m.current;
        t.targetMode = m.target;
        // This local hides the fixture's detail() inside the loop, so a view cannot be built here
        // by that name.
        const auto detail = assembly::thermostatDetail(t, *model.homeGlance, *model.weather);
        EXPECT_EQ(detail.status, m.status);
        EXPECT_EQ(detail.statusSymbol, m.symbol);
        EXPECT_EQ(detail.isActive, m.active);
    }
    // The accessory has no measured temperature, hence the dash. The Celsius scale runs from 10 to
    // 32, so a target of 21 sits at 11 / 22 = 0.5.
    auto celsius = assembly::thermostatDetail(t, *model.homeGlance, *model.weather);
    EXPECT_EQ(celsius.current, "—");
    EXPECT_DOUBLE_EQ(*celsius.targetFraction, 0.5);
    EXPECT_EQ(celsius.scaleLow, "10°");
    EXPECT_FALSE(celsius.outside);
    model.weather->unit = WeatherGlanceService::Unit::fahrenheit;
    auto fahrenheit = assembly::thermostatDetail(t, *model.homeGlance, *model.weather);
    EXPECT_EQ(fahrenheit.scaleHigh, "90°");
    // In Fahrenheit the scale ends at 90 degrees, about 32.22 Celsius, so the same target sits at
    // 11 / 22.22. The fraction is still worked out in Celsius, while 69.8 degrees is rounded to 70
    // for display.
    EXPECT_DOUBLE_EQ(*fahrenheit.targetFraction, 11 / 22.22);
    EXPECT_EQ(fahrenheit.target, "70°");
    home({ t });
    // The step is added to the exact Celsius target and not to the rounded 70 degrees shown.
    // Starting from 70 would end at about 21.67 instead of 21.56.
    fahrenheit.onIncrease();
    ASSERT_TRUE(model.homeGlance->displayedTarget(t));
    EXPECT_NEAR(*model.homeGlance->displayedTarget(t), 21 + 5.0 / 9.0, 1e-9) << "one Fahrenheit degree";
}

TEST_F(DetailFixture, CardsActionTitlesAndTheUnavailableSelection) {
    using K = HomeAccessorySnapshot::Kind;
    // Wraps an accessory in a target and returns just its action title, so the checks below differ
    // in the state they set and in nothing else.
    const auto title = [&](HomeAccessorySnapshot a) {
        return assembly::homeCard({ EdgeDockHomeTarget::Kind::accessory, a, {} }, *model.homeGlance, WeatherGlanceService::Unit::celsius).actionTitle;
    };
    auto garage = accessory("g", K::garageDoor);
    // While it is unknown whether the door is open, no action is offered, since neither direction
    // could be named.
    EXPECT_EQ(title(garage), std::nullopt);
    garage.isOpen = true;
    EXPECT_EQ(title(garage), "Close");
    auto lock = accessory("l", K::lock);
    lock.isLocked = true;
    EXPECT_EQ(title(lock), "Unlock");
    auto fan = accessory("f", K::fan);
    fan.isOn = false;
    EXPECT_EQ(title(fan), "Turn On");
    const auto scene = assembly::homeCard({ EdgeDockHomeTarget::Kind::scene, {}, HomeSceneSnapshot { "s", "Night", std::nullopt } }, *model.homeGlance,
                                   WeatherGlanceService::Unit::celsius);
    EXPECT_EQ(scene.actionTitle, "Run Scene");
    const auto missing = assembly::homeCard({ EdgeDockHomeTarget::Kind::missing, {}, {} }, *model.homeGlance, WeatherGlanceService::Unit::celsius);
    EXPECT_FALSE(missing.actionTitle);
    EXPECT_EQ(missing.summary.state, "Selected item unavailable");

    home({ fan }, {});
    // The snapshot holds no scenes, so this selection points to something that cannot be resolved.
    // The title falls back to Home.
    model.homeGlance->dockSelection = EdgeDockHomeSelection::scene("gone");
    EXPECT_EQ(assembly::homeTitle(model.homeGlance->resolvedDockItem()), "Home");
    auto options = assembly::homePickerOptions(*model.homeGlance);
    ASSERT_GE(options.size(), 2u);
    // The unresolved selection gets an option of its own, right after Automatic, with the original
    // tag. The picker can thus still show what is selected instead of having no match.
    EXPECT_EQ(options[1].title, "Unavailable selection");
    EXPECT_EQ(options[1].tag, EdgeDockHomeSelection::scene("gone"));
    model.homeGlance->dockSelection = EdgeDockHomeSelection::automatic();
    options = assembly::homePickerOptions(*model.homeGlance);
    // The extra option goes away together with the selection that needed it.
    EXPECT_EQ(options.size(), 2u) << "Automatic and the one device";
    EXPECT_EQ(EdgeDockHomeSelection::load(UserDefaults::standard()), EdgeDockHomeSelection::automatic());

    auto named = accessory("Lamp", K::light);
    named.room = "Lamp";
    EXPECT_EQ(assembly::homeTitle({ EdgeDockHomeTarget::Kind::accessory, named, {} }), "Lamp") << "a room equal to the name is not repeated";
    named.room = "Hall";
    EXPECT_EQ(assembly::homeTitle({ EdgeDockHomeTarget::Kind::accessory, named, {} }), "Hall · Lamp");
    EXPECT_TRUE(assembly::homeIsReady(*model.homeGlance)) << "an absent access counts as ready";
}

TEST_F(DetailFixture, TheStoredHomeSelectionReadsBackAndTheChooserSavesAChange) {
    auto& defaults = UserDefaults::standard();
    // The stored form is a kind, a colon and an id. An empty id or an unknown kind is treated as
    // automatic rather than as a selection that can never resolve.
    const struct {
        const char* stored;
        EdgeDockHomeSelection selection;
    } cases[] = {
        { "accessory:ABC", EdgeDockHomeSelection::accessory("ABC") }, { "scene:42", EdgeDockHomeSelection::scene("42") },
        { "accessory:", EdgeDockHomeSelection::automatic() },        { "scene:", EdgeDockHomeSelection::automatic() },
        { "light:1", EdgeDockHomeSelection::automatic() },
    };
    for (const auto& c : cases) {
        defaults.set(EdgeDockHomeSelection::defaultsKey, PlistValue(std::string(c.stored)));
        EXPECT_EQ(EdgeDockHomeSelection::load(defaults), c.selection) << c.stored;
    }
    // The loop above leaves a value stored under the key, so its absence afterwards proves that
    // saving automatic removes it.
    EdgeDockHomeSelection::automatic().save(defaults);
    EXPECT_FALSE(defaults.string(EdgeDockHomeSelection::defaultsKey)) << "automatic is the absent key";

    home({ accessory("lamp", HomeAccessorySnapshot::Kind::light) });
    const auto chooser = detail(W::home).homeChooser();
    // The lamp has no room, so its title is the bare name. With a room it would read like "lamp ·
    // Hall" and this search would not find it.
    const auto lamp = std::find_if(chooser.children.begin(), chooser.children.end(), [](const ui::MenuEntry& e) { return e.title == "lamp"; });
    ASSERT_NE(lamp, chooser.children.end());
    // Choosing an entry has to change the service's selection, the stored value and the item the
    // dock resolves, and all three are checked below.
    lamp->action();
    EXPECT_EQ(model.homeGlance->dockSelection.get(), EdgeDockHomeSelection::accessory("lamp"));
    EXPECT_EQ(EdgeDockHomeSelection::load(defaults), EdgeDockHomeSelection::accessory("lamp")) << "saved by the service";
    EXPECT_EQ(model.homeGlance->resolvedDockItem().accessory->id, "lamp");
}

TEST(DetailAssembly, HomeCardLines) {
    EdgeDockHomeCard card;
    card.summary = { "Hall", "21° · Heating", "21°", "thermometer.medium", EdgeDockHomeSummary::Tone::warm };
    // The compact text is already shown elsewhere on the card, so it is taken off the front of the
    // state: "21° · Heating" leaves Heating. A state equal to the compact text leaves no line.
    EXPECT_EQ(card.stateLine(), "Heating");
    card.summary.state = card.summary.compact;
    EXPECT_EQ(card.stateLine(), std::nullopt);
    card.room = "Hall";
    // A room that repeats the summary's title or is empty gives no line.
    EXPECT_EQ(card.roomLine(), std::nullopt);
    card.room = "";
    EXPECT_EQ(card.roomLine(), std::nullopt);
    card.room = "Upstairs";
    EXPECT_EQ(card.roomLine(), "Upstairs");
    // The flag passed to tint picks the colour itself and not just a shade of it: cool is blue
    // without it and cyan with it.
    EXPECT_EQ(EdgeDockHomeCard::tint(EdgeDockHomeSummary::Tone::cool, false), EdgeDockColor::blue().resolved(false));
    EXPECT_EQ(EdgeDockHomeCard::tint(EdgeDockHomeSummary::Tone::cool, true), EdgeDockColor::cyan().resolved(true));
}

}
}
