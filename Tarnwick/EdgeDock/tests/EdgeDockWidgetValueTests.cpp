/*
 * Builds the display value of a dock widget from a simulated app model and checks texts, colours,
 * presence and face for the states a widget can be in. The fixture fixes the wall clock and
 * creates a model; a test writes fields of its services directly, calls a static function of the
 * value type and inspects the result. A result is a snapshot, so a changed field shows up only in
 * the next call. Events, downloads, batteries and timers get dates relative to the fixture's now,
 * which makes limits such as 600 seconds exact. Samples, percentages, relative times and face
 * actions are tested without a model.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Foundation/Text.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Clipboard/ClipboardHistoryService.hpp"
#include "Tarnwick/EdgeDock/DockDownloadsService.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidgetValue.hpp"
#include "Tarnwick/Home/HomeGlanceService.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/SystemServices/SystemStatsService.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"

namespace tarnwick {
namespace {

using V = EdgeDockWidgetValue;
using P = EdgeDockWidgetPresence;
using C = EdgeDockColor;
using A = EdgeDockFaceAction;
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
const std::string dot = edgeDockPartSeparator;

// Member order matters here: `sim` is built on `loop`, and `model` is a reference into `owned`, so
// each must follow the member it uses. Destruction runs the other way round, with the model gone
// before the loop.
struct WidgetValues : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    std::unique_ptr<IslandViewModel> owned = std::make_unique<IslandViewModel>();
    IslandViewModel& model = *owned;
    Date now;

    WidgetValues() {
        // The wall date is set before `now` is read, so `now` is this fixed instant. It is a plain
        // copy and stays put when a test advances the loop.
        loop.setWallDate(Date::fromTimeIntervalSince1970(1'800'000'000));
        now = Date::now();
        model.clock.now = now;
        // Pins the unit so that the expected degrees do not hang on a default.
        model.weather->unit = WeatherGlanceService::Unit::celsius;
    }
    CalendarGlanceService::GlanceEvent event(std::string title, double startsIn, double lasts = 1800, bool join = false) {
        CalendarGlanceService::GlanceEvent e;
        // The id copies the title, so this line has to come before the title is moved from.
        e.id = title;
        e.title = std::move(title);
        e.start = now.addingTimeInterval(startsIn);
        e.end = e.start.addingTimeInterval(lasts);
        if (join) e.joinURL = Url::parse("https://meet.example.com/abc");
        return e;
    }
    // Replaces both lists at once: a call without `tomorrow` also clears the event that an earlier
    // call set.
    void authorize(std::vector<CalendarGlanceService::GlanceEvent> today,
                   std::optional<CalendarGlanceService::GlanceEvent> tomorrow = std::nullopt) {
        model.calendarGlance->accessState = CalendarGlanceService::AccessState::authorized;
        model.calendarGlance->todaysEvents = std::move(today);
        model.calendarGlance->tomorrowFirstEvent = std::move(tomorrow);
    }
    void copy(Clip clip) { model.clipboard->clips = { std::move(clip) }; }
    // The two histories begin with different samples, so they differ even when both loads are 0.5
    // and a mix-up of the two would fail the test. Memory is given as a share of 1000 units: 0.85
    // becomes 850 used.
    void stats(double cpu, double mem) {
        model.systemStats->cpuHistory = { 0.1, cpu };
        model.systemStats->memoryHistory = { 0.2, mem };
        model.systemStats->cpuUsage = cpu;
        model.systemStats->memoryTotal = 1000;
        model.systemStats->memoryUsed = std::uint64_t(mem * 1000);
    }
};

// ---- Now playing

TEST_F(WidgetValues, NowPlayingShowsTheTrackOrItsPlaceholder) {
    auto idle = V::nowPlaying(model);
    EXPECT_EQ(idle.title, "Not playing");
    EXPECT_EQ(idle.subtitle, "Now Playing");
    EXPECT_EQ(idle.presence, P::idle);
    ASSERT_TRUE(idle.face.as<EdgeDockFace::Media>());
    // The idle widget keeps the media face and only reports that there is no track, so the kind of
    // face does not change when playback starts.
    EXPECT_FALSE(idle.face.as<EdgeDockFace::Media>()->hasTrack);

    NowPlayingState state;
    state.title = "Song";
    state.artist = "";
    state.isPlaying = true;
    model.nowPlaying = state;
    auto playing = V::nowPlaying(model);
    EXPECT_EQ(playing.title, "Song");
    EXPECT_EQ(playing.subtitle, "") << "an empty artist is still the subtitle";
    EXPECT_FALSE(playing.context) << "but never the context";
    EXPECT_EQ(playing.presence, P::live);
    EXPECT_EQ(playing.compactTitle, "Playing");
    EXPECT_EQ(playing.tint, C::pink());
    EXPECT_TRUE(playing.face.as<EdgeDockFace::Media>()->isPlaying);

    // Pausing keeps the title and lowers the presence from live to steady. Only a missing title
    // makes the widget idle.
    state.isPlaying = false;
    state.artist = "Band";
    model.nowPlaying = state;
    auto paused = V::nowPlaying(model);
    EXPECT_EQ(paused.presence, P::steady);
    EXPECT_EQ(paused.compactTitle, "Paused");
    EXPECT_EQ(paused.context, "Band");

    // The artist is still "Band" here, which shows that the title alone decides whether there is a
    // track.
    state.title = "";
    model.nowPlaying = state;
    EXPECT_EQ(V::nowPlaying(model).title, "Not playing") << "a state without a title counts as nothing";
}

// ---- Next event

TEST_F(WidgetValues, NextEventWithoutAccessOrEventsIsIdle) {
    auto noAccess = V::nextEvent(model);
    EXPECT_EQ(noAccess.title, "Next event");
    EXPECT_EQ(noAccess.subtitle, "Connect Calendar");
    EXPECT_EQ(noAccess.presence, P::idle);
    ASSERT_TRUE(noAccess.face.as<EdgeDockFace::Event>());
    EXPECT_FALSE(noAccess.face.as<EdgeDockFace::Event>()->canJoin);

    // With access granted and no events the widget is as idle as without access. Only the texts
    // tell the two states apart.
    authorize({});
    auto clear = V::nextEvent(model);
    EXPECT_EQ(clear.title, "All clear");
    EXPECT_EQ(clear.subtitle, "No upcoming events");
    EXPECT_EQ(clear.presence, P::idle);
}

// The minutes left are rounded up: 61 seconds read as 2 min and 601 as 11 min, while exactly 600
// is still 10. Urgency and joining both begin at 600 seconds before the start, but they do not end
// together: at 300 seconds after it the event is no longer urgent and can still be joined.
TEST_F(WidgetValues, NextEventCountsDownAndOpensItsJoinWindowAtTenMinutes) {
    struct Case {
        double startsIn;
        const char* subtitle;
        const char* compact;
        const char* context;
        bool urgent;
        bool canJoin;
    };
    const Case cases[] = {
        { -240, "Happening now", "Now", "Now", true, true },
        { -300, "Happening now", "Now", "Now", false, true },
        { 0, "Happening now", "Now", "Now", true, true },
        { 61, "in 2 min", "2 min", "In 2 min", true, true },
        { 90, "in 2 min", "2 min", "In 2 min", true, true },
        { 600, "in 10 min", "10 min", "In 10 min", true, true },
        { 601, "in 11 min", "11 min", "In 11 min", false, false },
        { 3599, "in 60 min", "60 min", "In 60 min", false, false },
    };
    for (const auto& c : cases) {
        // The event lasts an hour, so the one that began 300 seconds ago is still running and is
        // not skipped as ended.
        authorize({ event("Review", c.startsIn, 3600, true) });
        const auto v = V::nextEvent(model);
        EXPECT_EQ(v.title, "Review");
        EXPECT_EQ(v.subtitle, c.subtitle) << c.startsIn;
        EXPECT_EQ(v.compactTitle, c.compact) << c.startsIn;
        EXPECT_EQ(v.context, c.context) << c.startsIn;
        EXPECT_EQ(v.isContextUrgent, c.urgent) << c.startsIn;
        // Presence follows urgency and not the join window, so the event at -300 is steady
        // although its join action is offered.
        EXPECT_EQ(v.presence, c.urgent ? P::live : P::steady) << c.startsIn;
        ASSERT_TRUE(v.face.as<EdgeDockFace::Event>());
        EXPECT_EQ(v.face.as<EdgeDockFace::Event>()->canJoin, c.canJoin) << c.startsIn;
    }
    // 60 seconds ahead is well inside the join window, so the missing link is the only thing that
    // holds the action back.
    authorize({ event("No link", 60) });
    EXPECT_FALSE(V::nextEvent(model).face.as<EdgeDockFace::Event>()->canJoin) << "joining needs a meeting link";
}

TEST_F(WidgetValues, NextEventSkipsAllDayAndEndedEventsAndFallsBackToTomorrow) {
    // This event began an hour ago and runs for a day, so its times alone would make it current.
    // It is the all-day flag that rules it out.
    auto allDay = event("Holiday", -3600, 86400);
    allDay.isAllDay = true;
    auto tomorrow = event("Standup", 86400 + 3600);
    // "Ended" started 7200 seconds ago and lasted 600, so it has been over for 6600. Lunch is the
    // one event of today that is left, and it goes before tomorrow's.
    authorize({ allDay, event("Ended", -7200, 600), event("Lunch", 7200) }, tomorrow);
    EXPECT_EQ(V::upcomingEvent(model)->title, "Lunch");

    authorize({ allDay, event("Ended", -7200, 600) }, tomorrow);
    const auto v = V::nextEvent(model);
    EXPECT_EQ(v.title, "Standup");
    EXPECT_EQ(v.presence, P::steady);
    EXPECT_EQ(v.context, v.subtitle) << "another day's event shows weekday and time in both";
    EXPECT_NE(v.compactTitle, v.subtitle);
}

TEST_F(WidgetValues, AnEventWithANonFiniteStartShowsThePlaceholder) {
    auto broken = event("Broken", 60);
    // Only the start is replaced. The end was worked out from the finite start and still lies
    // ahead, so a test of the end alone would let this event through.
    broken.start = Date::fromTimeIntervalSince1970(nan);
    authorize({ broken });
    EXPECT_EQ(V::nextEvent(model).title, "All clear");
}

// ---- Clipboard

TEST_F(WidgetValues, ClipboardValueByClipKind) {
    const auto empty = V::clipboard(model);
    EXPECT_EQ(empty.title, "Clipboard");
    EXPECT_EQ(empty.subtitle, "Nothing copied yet");
    EXPECT_EQ(empty.tint, C::secondary());
    EXPECT_EQ(empty.presence, P::idle);
    EXPECT_TRUE(empty.face.is<EdgeDockFace::Standard>());

    Clip link;
    link.kind = Clip::Kind::link;
    link.preview = "https://www.ex%41mple.com/path";
    link.sourceName = "Browser";
    copy(link);
    auto v = V::clipboard(model);
    EXPECT_EQ(v.title, "exAmple.com");
    EXPECT_EQ(v.subtitle, "Browser");
    EXPECT_EQ(v.context, "Link" + dot + "Browser");
    EXPECT_EQ(v.compactTitle, "Link");
    EXPECT_EQ(v.symbol, "link");
    EXPECT_EQ(v.tint, C::purple());
    EXPECT_EQ(v.presence, P::steady);
    // `kind` points into the face held by `v`, so it must not be used after `v` is assigned again
    // further down.
    const auto* kind = std::get_if<EdgeDockClipKind::Link>(&v.face.as<EdgeDockFace::Clip>()->kind.kind);
    ASSERT_TRUE(kind);
    EXPECT_TRUE(kind->canOpen);

    // No host can be taken from this text, so the preview itself becomes the title and the face
    // offers no opening. Without a source name the context is the kind alone, with no separator
    // left hanging.
    link.preview = "not a link at all";
    link.sourceName.reset();
    copy(link);
    v = V::clipboard(model);
    EXPECT_EQ(v.title, "not a link at all");
    EXPECT_EQ(v.subtitle, "Link");
    EXPECT_EQ(v.context, "Link");
    EXPECT_FALSE(std::get<EdgeDockClipKind::Link>(v.face.as<EdgeDockFace::Clip>()->kind.kind).canOpen);

    Clip image;
    image.kind = Clip::Kind::image;
    image.preview = "PNG image";
    copy(image);
    // The title is shorter than the preview: "PNG image" gives "PNG".
    EXPECT_EQ(V::clipboard(model).title, "PNG");

    Clip colour;
    colour.kind = Clip::Kind::color;
    colour.preview = "#FF8000";
    colour.colorHex = "#FF8000";
    copy(colour);
    // `c` has to be a copy. The value returned by the call is a temporary that dies at the end of
    // this statement, and a reference into its face would dangle.
    const auto c = std::get<EdgeDockClipKind::Colour>(V::clipboard(model).face.as<EdgeDockFace::Clip>()->kind.kind);
    // The hex pairs are divided by 255: FF gives 1, 80 is 128 and gives 128/255, and 00 gives 0.
    EXPECT_EQ(c.color, C::fixedColor(platform::Color::rgb(1, 128 / 255.0, 0)));
    // The preview still reads "#FF8000" after this, so the fallback shows that the colour comes
    // from the hex field and is not parsed out of the preview.
    colour.colorHex.reset();
    copy(colour);
    EXPECT_TRUE(std::holds_alternative<EdgeDockClipKind::Text>(V::clipboard(model).face.as<EdgeDockFace::Clip>()->kind.kind))
        << "a colour clip without a code is drawn as text";
}

TEST_F(WidgetValues, AFileClipWithoutThumbnailShowsItsFileIcon) {
    Clip file;
    file.kind = Clip::Kind::file;
    file.preview = "report.pdf";
    // Two files are on the clip, but the icon lookup must run exactly once and for the first path,
    // which is why the requested paths are recorded.
    file.fileURLs = { "/tmp/report.pdf", "/tmp/other.txt" };
    copy(file);
    std::vector<std::filesystem::path> asked;
    const auto icon = platform::Bitmap::filled(2, 2, platform::Color::white(1));
    const auto v = V::clipboard(model, [&](const std::filesystem::path& p) {
        asked.push_back(p);
        return std::optional(icon);
    });
    EXPECT_EQ(asked, std::vector<std::filesystem::path> { "/tmp/report.pdf" });
    EXPECT_EQ(v.artwork, icon);
    EXPECT_TRUE(std::get<EdgeDockClipKind::File>(v.face.as<EdgeDockFace::Clip>()->kind.kind).isIcon);

    // A lookup that returns nothing is a normal answer, not an error: the clip keeps its file
    // face, just without the icon mark.
    const auto none = V::clipboard(model, [](const std::filesystem::path&) { return std::optional<platform::Bitmap>(); });
    EXPECT_FALSE(std::get<EdgeDockClipKind::File>(none.face.as<EdgeDockFace::Clip>()->kind.kind).isIcon)
        << "an icon the theme has not answered is no icon";
}

// ---- System activity

TEST_F(WidgetValues, SystemActivityAlertsByTheLoads) {
    // No samples have been set yet. The widget then shows dashes and has no readouts at all, so
    // code that reads them by index has to check the size first.
    const auto waiting = V::systemActivity(model);
    EXPECT_EQ(waiting.title, "—");
    EXPECT_EQ(waiting.subtitle, "—");
    EXPECT_EQ(waiting.presence, P::idle);
    EXPECT_TRUE(waiting.readouts.empty());

    struct Case {
        double cpu, mem;
        std::optional<C> emphasis;
        std::optional<std::string> compact;
        std::optional<C> cpuTint, memTint;
        C memBar;
    };
    // The processor goes first. With 0.8 and 0.96 the emphasis is the processor's orange, although
    // memory alone is red, and the compact text stays empty. "RAM 90%" appears only when memory is
    // the one load that alerts. The memory bar turns orange with any memory alert and stays orange
    // at 0.96, where the readout's own tint is red.
    const Case cases[] = {
        { 0.5, 0.5, {}, {}, {}, {}, C::purple() },
        { 0.5, 0.9, C::orange(), "RAM 90%", {}, C::orange(), C::orange() },
        { 0.8, 0.96, C::orange(), {}, C::orange(), C::red(), C::orange() },
        { 0.95, 0.2, C::red(), {}, C::red(), {}, C::purple() },
        { 0.1, 0.85, C::orange(), "RAM 85%", {}, C::orange(), C::orange() },
    };
    for (const auto& c : cases) {
        stats(c.cpu, c.mem);
        const auto v = V::systemActivity(model);
        EXPECT_EQ(v.presence, P::steady);
        EXPECT_EQ(v.emphasis, c.emphasis) << c.cpu << " " << c.mem;
        EXPECT_EQ(v.compactTitle, c.compact) << c.cpu << " " << c.mem;
        ASSERT_EQ(v.readouts.size(), 2u);
        EXPECT_EQ(v.readouts[0].tint, c.cpuTint);
        EXPECT_EQ(v.readouts[1].tint, c.memTint);
        // The processor's bar keeps its blue even at 0.95; there the alert is carried by the
        // readout's tint and the emphasis.
        EXPECT_EQ(v.readouts[0].barTint, C::blue());
        EXPECT_EQ(v.readouts[1].barTint, c.memBar);
        EXPECT_EQ(v.history, model.systemStats->cpuHistory.get());
        EXPECT_EQ(v.secondaryHistory, model.systemStats->memoryHistory.get());
    }
    stats(0.999, 0.5);
    EXPECT_EQ(V::systemActivity(model).title, "99%") << "percentages truncate";
}

TEST(WidgetPercentages, NonFiniteFractionsShowThePlaceholder) {
    EXPECT_EQ(edgeDockFractionPercent(0.4567), "45%");
    // -1.9 becomes -1, so the fraction is cut toward zero and not rounded down to -2.
    EXPECT_EQ(edgeDockFractionPercent(-0.019), "-1%");
    // 1e300 is finite, but its percentage fits no integer type, and converting such a value is
    // undefined. A check for finite input alone would not be enough.
    for (const double bad : { nan, infinity, -infinity, 1e300 }) EXPECT_EQ(edgeDockFractionPercent(bad), "—") << bad;
    // Battery levels are rounded and then held to 0 to 100, unlike the truncated load percentages:
    // 0.645 is 64.5 and gives 65, 0.005 gives 1, and 1.7 gives 100. Not-a-number has no order to
    // clamp by and comes out as 0, while infinity ends at the upper limit.
    const std::pair<double, int> levels[] = { { 0, 0 }, { -1, 0 }, { 0.005, 1 }, { 0.644, 64 }, { 0.645, 65 }, { 1.7, 100 },
                                              { nan, 0 }, { infinity, 100 } };
    for (const auto& [level, percent] : levels) EXPECT_EQ(edgeDockBatteryPercent(level), percent) << level;
}

// ---- Downloads

TEST_F(WidgetValues, DownloadsByFolderStateAndFeaturedFile) {
    auto& defaults = UserDefaults::standard();
    // The path does not need to exist. The states below are made by setting the service's fields
    // by hand.
    DockDownloadsService service(defaults, std::filesystem::path("/nonexistent/Downloads"), false);
    // Captures the service by reference, so a call reports whatever state the fields have at that
    // moment. The steps below therefore depend on their order.
    const auto placeholder = [&](const char* subtitle, const char* symbol) {
        const auto v = V::downloads(model, &service);
        EXPECT_EQ(v.title, "Downloads");
        EXPECT_EQ(v.subtitle, subtitle);
        EXPECT_EQ(v.symbol, symbol);
        EXPECT_EQ(v.presence, P::idle);
        EXPECT_TRUE(v.face.is<EdgeDockFace::Standard>());
        return v;
    };
    EXPECT_FALSE(placeholder("Connect folder", "arrow.down.circle").emphasis);
    service.isConnected = true;
    // The folder is connected and its list is empty, yet the error text wins over "No recent
    // downloads".
    service.error = std::string("gone");
    EXPECT_EQ(placeholder("Folder unavailable", "folder.badge.questionmark").emphasis, C::orange());
    service.error = std::nullopt;
    placeholder("No recent downloads", "arrow.down.circle");

    service.isCurrent = true;
    // 599 seconds is the last whole second inside the ten-minute window. It also shows that
    // minutes are cut: 599 / 60 is 9.98 and reads "9m ago". Sizes use decimal units, so 2,400,000
    // bytes are 2.4 MB.
    service.items = { DockDownload { "/d/Beach.png", "Beach.png", 2'400'000, now.addingTimeInterval(-599), false } };
    const auto icon = platform::Bitmap::filled(2, 2, platform::Color::white(1));
    auto v = V::downloads(model, &service, [&](const std::filesystem::path&) { return std::optional(icon); });
    EXPECT_EQ(v.title, "Beach.png");
    EXPECT_EQ(v.subtitle, "9m ago" + dot + "2.4 MB");
    EXPECT_EQ(v.context, v.subtitle);
    EXPECT_EQ(v.compactTitle, "2.4 MB");
    EXPECT_EQ(v.symbol, "checkmark.circle");
    EXPECT_EQ(v.artwork, icon);
    EXPECT_EQ(v.presence, P::steady);
    EXPECT_TRUE(v.face.as<EdgeDockFace::Download>()->isRecent);

    // One more second brings the age to 600, which is already outside the window. The item stays
    // listed and only its presence and recent mark drop.
    loop.advance(1);
    v = V::downloads(model, &service);
    EXPECT_EQ(v.presence, P::idle) << "600 s after it finished";
    EXPECT_FALSE(v.face.as<EdgeDockFace::Download>()->isRecent);

    // The last field marks a file that is still arriving. Its subtitle has the size received and
    // no age, and the presence is live instead of steady.
    service.items = { DockDownload { "/d/Big.iso", "Big.iso", 1'000, now, true } };
    v = V::downloads(model, &service);
    EXPECT_EQ(v.subtitle, "1 KB received");
    EXPECT_EQ(v.symbol, "arrow.down.circle");
    EXPECT_FALSE(v.artwork);
    EXPECT_EQ(v.presence, P::live);
    // The unfinished item is still in the list here, so presence depends on the listing being
    // current as well as on the item.
    service.isCurrent = false;
    EXPECT_EQ(V::downloads(model, &service).presence, P::idle) << "a stale listing is never live";
}

TEST(WidgetRelativeTime, AgesInMinutesHoursThenTheDate) {
    const Date now = Date::fromTimeIntervalSince1970(1'800'000'000);
    // Ages are cut to whole units: 3599 seconds are 59m and 86399 are 23h. A negative age, from a
    // date after `now`, reads "just now" instead of a negative count.
    const std::pair<double, const char*> cases[] = {
        { -500, "just now" }, { 0, "just now" }, { 59.9, "just now" }, { 60, "1m ago" }, { 3599, "59m ago" },
        { 3600, "1h ago" }, { 86399, "23h ago" },
    };
    for (const auto& [age, text] : cases) EXPECT_EQ(V::relativeTime(now.addingTimeInterval(-age), now), text) << age;
    // Three days back the text is a date whose form can vary with the locale, so the test only
    // checks that it is not empty and not an age.
    const auto older = V::relativeTime(now.addingTimeInterval(-86400 * 3), now);
    EXPECT_EQ(older.find("ago"), std::string::npos);
    EXPECT_FALSE(older.empty());
}

// ---- Weather

TEST_F(WidgetValues, WeatherShowsTheReadingOrWhyThereIsNone) {
    auto v = V::weather(model);
    EXPECT_EQ(v.title, "Weather");
    EXPECT_EQ(v.subtitle, "Set location");
    EXPECT_EQ(v.presence, P::idle);
    // A refresh under way replaces the request for a location while there is no reading yet.
    model.weather->isRefreshing = true;
    EXPECT_EQ(V::weather(model).subtitle, "Updating…");

    WeatherGlanceService::Reading r;
    // 21.5 is halfway and rounds up to 22. The low is left unset so that the face must pass on a
    // missing value and not make one up.
    r.temperatureC = 21.5;
    r.weatherCode = 0;
    r.highC = 25;
    r.conditionSymbolName = "sun.max.fill";
    r.conditionDescription = "Clear";
    r.city = "Lisbon";
    model.weather->reading = r;
    v = V::weather(model);
    EXPECT_EQ(v.title, "22°");
    EXPECT_EQ(v.compactTitle, "22°");
    EXPECT_EQ(v.subtitle, "Lisbon");
    EXPECT_EQ(v.context, "Clear");
    // The tint goes with the condition: orange for the sun symbol here, cyan for the rain symbol
    // below.
    EXPECT_EQ(v.tint, C::orange());
    EXPECT_EQ(v.presence, P::steady);
    EXPECT_EQ(v.face.as<EdgeDockFace::Weather>()->high, "25°");
    EXPECT_FALSE(v.face.as<EdgeDockFace::Weather>()->low);

    r.city.reset();
    r.conditionSymbolName = "cloud.rain.fill";
    r.temperatureC = nan;
    model.weather->reading = r;
    v = V::weather(model);
    EXPECT_EQ(v.subtitle, "Clear") << "without a city the condition is the subtitle too";
    EXPECT_EQ(v.tint, C::cyan());
    EXPECT_EQ(v.title, "—") << "a temperature that is not finite";
    // Readings are kept in Celsius and converted when shown: 25 * 9 / 5 + 32 = 77. The high is
    // used because the temperature is still not a number at this point.
    model.weather->unit = WeatherGlanceService::Unit::fahrenheit;
    EXPECT_EQ(V::weather(model).face.as<EdgeDockFace::Weather>()->high, "77°");
}

// ---- Timer

TEST_F(WidgetValues, TimerIdleRunningPausedAndRinging) {
    auto v = V::timer(model);
    EXPECT_EQ(v.title, "Timer");
    EXPECT_EQ(v.subtitle, "Start a timer");
    EXPECT_EQ(v.presence, P::idle);
    EXPECT_EQ(v.face.as<EdgeDockFace::TimerPresets>()->minutes, model.timerPresets.get());
    // A preset face with nothing to choose from would be empty, so an empty list falls back to the
    // standard face.
    model.timerPresets = std::vector<std::int64_t> {};
    EXPECT_TRUE(V::timer(model).face.is<EdgeDockFace::Standard>());

    // While the timer runs, the time left comes from the end date and not from the third field,
    // which is 0 here. Progress is the share that is left, 90 of 360 seconds, so it shrinks as the
    // timer runs.
    model.timerActivity = TimerActivityState { now.addingTimeInterval(90), false, 0, 360 };
    model.publishTimerActivity();
    v = V::timer(model);
    EXPECT_EQ(v.title, "1:30");
    EXPECT_EQ(v.compactTitle, "1:30");
    EXPECT_EQ(v.subtitle, "Timer");
    ASSERT_TRUE(v.context);
    // The clock time after "Ends " can differ by locale and time zone, so only the start of the
    // text is compared.
    EXPECT_TRUE(v.context->starts_with("Ends "));
    EXPECT_EQ(v.progress, 0.25);
    EXPECT_EQ(v.presence, P::live);
    EXPECT_EQ(v.face.as<EdgeDockFace::Countdown>()->ends, *v.context);

    // A paused timer has no useful end date, so it brings its 30 seconds as a field of its own.
    // The total of 0 must not be divided by.
    model.timerActivity = TimerActivityState { now, true, 30, 0 };
    model.publishTimerActivity();
    v = V::timer(model);
    EXPECT_EQ(v.subtitle, "Paused");
    EXPECT_EQ(v.context, "Paused");
    EXPECT_EQ(v.presence, P::steady);
    EXPECT_EQ(v.progress, 0.0) << "a total of 0 gives no progress";
    EXPECT_TRUE(v.face.as<EdgeDockFace::Countdown>()->isPaused);

    // The paused activity is still set, so this also shows that ringing takes precedence over it.
    model.timerRinging = true;
    v = V::timer(model);
    EXPECT_EQ(v.title, "Time’s up");
    EXPECT_EQ(v.symbol, "bell.badge.fill");
    EXPECT_EQ(v.compactTitle, "Done");
    EXPECT_EQ(v.presence, P::live);
    EXPECT_TRUE(v.face.is<EdgeDockFace::Chime>());
}

// ---- Batteries

PhoneBatteryReading reading(std::string id, double level, Date at, bool companion,
                            PhoneBatteryMonitor::Kind kind = PhoneBatteryMonitor::Kind::iphone) {
    PhoneBatteryReading r;
    r.deviceID = std::move(id);
    r.level = level;
    r.receivedAt = at;
    r.source = companion ? PhoneBatteryReading::Source::companion()
                         : PhoneBatteryReading::Source::mac(PhoneBatteryMonitor::Connection::usb);
    r.kind = kind;
    return r;
}

// The id doubles as the name. Without a percentage the text is a dash and the number stays empty,
// which is not the same as 0.
EdgeDockBatteryEntry accessory(std::string id, std::optional<int> percent, bool charging = false) {
    return { id, id, "headphones", percent ? std::to_string(*percent) + "%" : "—", percent, charging };
}

std::vector<std::string> ids(const std::vector<EdgeDockWidgetReadout>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.id);
    return out;
}

TEST_F(WidgetValues, BatteryEntriesListTheComputerAccessoriesAndFreshReadings) {
    model.battery = BatterySnapshot { 15, false, 40, true, true };
    // `a` and `b` are both 50 minutes old and differ only in their source, so only `b` is dropped.
    // `c` is 899 seconds old, one short of the 15-minute limit, and stays.
    model.publishedDeviceBatteries = std::map<std::string, PhoneBatteryReading> {
        { "a", reading("a", 0.5, now.addingTimeInterval(-50 * 60), true) },
        { "b", reading("b", 0.5, now.addingTimeInterval(-50 * 60), false) },
        { "c", reading("c", 0.3, now.addingTimeInterval(-899), false, PhoneBatteryMonitor::Kind::watch) },
    };
    // The order is the computer, then the accessories passed in, then the readings by device id,
    // as the map sorts them.
    const auto entries = EdgeDockBatteryEntry::entries(model, { accessory("buds", 40) });
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0], (EdgeDockBatteryEntry { "mac", "Computer", "laptopcomputer", "15%", 15, false }));
    EXPECT_EQ(entries[1].id, "buds");
    EXPECT_EQ(entries[2].id, "a") << "a companion reading stays for an hour";
    EXPECT_EQ(entries[3], (EdgeDockBatteryEntry { "c", "Apple Watch", "applewatch", "30%", 30, false }))
        << "a reading over a connection stays for 15 minutes";

    // The texts are the same on both sides, so the comparison must take in the number: an unknown
    // level is not an empty battery.
    EXPECT_NE((EdgeDockBatteryEntry { "x", "x", "s", "0%", std::nullopt, false }), (EdgeDockBatteryEntry { "x", "x", "s", "0%", 0, false }));
}

TEST_F(WidgetValues, BatteriesFeatureTheFirstLowEntry) {
    // A plugged-in computer at 15% is not low; the phone at 20% is and is featured after it.
    model.battery = BatterySnapshot { 15, false, std::nullopt, true, true };
    model.publishedDeviceBatteries = std::map<std::string, PhoneBatteryReading> {
        { "p", reading("p", 0.2, now, true) },
    };
    // Sorted by level the rows are 15, 20, 50, 50 and then the one without a number. The cut at
    // three keeps x and drops y, since equal levels stay in the order given.
    auto v = V::deviceBatteries(model, { accessory("none", std::nullopt), accessory("x", 50), accessory("y", 50) });
    EXPECT_EQ(ids(v.readouts), (std::vector<std::string> { "mac", "p", "x" })) << "ascending, stable, cut at three";
    EXPECT_EQ(v.title, "20%");
    EXPECT_EQ(v.subtitle, "iPhone");
    EXPECT_EQ(v.context, "iPhone");
    EXPECT_EQ(v.emphasis, C::red());
    EXPECT_FALSE(v.readouts[0].tint);
    EXPECT_EQ(v.readouts[1].tint, C::red());
    // Rows carry the level as a fraction, here 15 / 100, next to their percentage text.
    EXPECT_EQ(v.readouts[0].level, 0.15);
    EXPECT_TRUE(v.face.is<EdgeDockFace::Batteries>());

    // Without the phone there are just three rows, so the one with no percentage survives the cut
    // and its place at the end can be seen.
    model.publishedDeviceBatteries = std::map<std::string, PhoneBatteryReading> {};
    v = V::deviceBatteries(model, { accessory("none", std::nullopt), accessory("x", 50) });
    EXPECT_EQ(ids(v.readouts).back(), "none") << "no percent sorts last";
    EXPECT_FALSE(v.readouts.back().level);
}

TEST_F(WidgetValues, TheComputersPowerTextIsItsContext) {
    struct Case {
        BatterySnapshot battery;
        const char* context;
    };
    // The cases run from external power to battery. On battery 125 minutes read as 2h 5m, and 0
    // minutes are treated like a missing estimate: "0m left" is not shown.
    const Case cases[] = {
        { { 100, false, std::nullopt, true, true }, "Fully charged" },
        { { 80, true, std::nullopt, true, true }, "Charging" },
        { { 80, false, std::nullopt, true, true }, "Plugged in" },
        { { 80, false, 45, true, false }, "45m left" },
        { { 80, false, 125, true, false }, "2h 5m left" },
        { { 80, false, 0, true, false }, "On battery" },
        { { 80, false, std::nullopt, true, false }, "On battery" },
    };
    for (const auto& c : cases) {
        model.battery = c.battery;
        const auto v = V::deviceBatteries(model, {});
        EXPECT_EQ(v.context, c.context);
        EXPECT_EQ(v.subtitle, "Computer");
        EXPECT_FALSE(v.emphasis);
    }
}

TEST_F(WidgetValues, ADesktopWithNothingElseShowsAnIdleAC) {
    // The fourth field is false for a machine without a battery. Its level of 0 must then not be
    // read as an empty battery, so the title is "AC" and there is no battery face.
    model.battery = BatterySnapshot { 0, false, std::nullopt, false, true };
    const auto v = V::deviceBatteries(model, {});
    EXPECT_EQ(v.title, "AC");
    EXPECT_EQ(v.subtitle, "Computer");
    EXPECT_EQ(v.symbol, "desktopcomputer");
    EXPECT_EQ(v.presence, P::idle);
    EXPECT_TRUE(v.face.is<EdgeDockFace::Standard>());
}

// ---- Home

HomeAccessorySnapshot homeAccessory(HomeAccessorySnapshot::Kind kind) {
    HomeAccessorySnapshot a;
    a.id = "acc";
    a.name = "Hall";
    a.kind = kind;
    a.isReachable = true;
    return a;
}

TEST_F(WidgetValues, HomePlaceholdersUntilConnectedWithASnapshot) {
    auto& h = *model.homeGlance;
    using S = HomeGlanceService::State;
    EXPECT_EQ(V::home(model).subtitle, "Set up Home");
    h.state = S::connecting;
    EXPECT_EQ(V::home(model).subtitle, "Connecting…");
    h.state = S::helperMissing;
    EXPECT_EQ(V::home(model).subtitle, "Helper unavailable");
    h.state = S::connected;
    // Being connected is not enough: until a snapshot arrives the widget still shows its setup
    // text.
    EXPECT_EQ(V::home(model).subtitle, "Set up Home") << "connected without a snapshot";
    h.snapshot = HomeSnapshot { "Home", { homeAccessory(HomeAccessorySnapshot::Kind::light) }, {}, now };
    // The snapshot already holds a light, yet restricted access hides it. Once access is granted
    // the same snapshot is shown.
    h.access = HomeBridgeMessage::Access::restricted;
    const auto v = V::home(model);
    EXPECT_EQ(v.subtitle, "Home access unavailable");
    EXPECT_EQ(v.title, "Home");
    EXPECT_EQ(v.tint, C::green());
    EXPECT_EQ(v.presence, P::idle);
    h.access = HomeBridgeMessage::Access::authorized;
    EXPECT_EQ(V::home(model).title, "Unknown") << "the light, whose state is not reported";
}

TEST_F(WidgetValues, HomeDeviceFacesByKind) {
    using K = HomeAccessorySnapshot::Kind;
    struct Case {
        K kind;
        std::optional<bool> on, locked, open;
        std::optional<A::Kind> action;
        bool active;
    };
    // Locks and garage doors get an action in one direction only: an unlocked lock can be locked
    // and an open door closed, but the face offers no unlocking or opening. Lights and outlets
    // toggle both ways. A device whose state is unknown gets no action. Active means locked for a
    // lock, open for a door and on for the others.
    const Case cases[] = {
        { K::lock, {}, false, {}, A::Kind::lockDevice, false },
        { K::lock, {}, true, {}, {}, true },
        { K::lock, {}, {}, {}, {}, false },
        { K::garageDoor, {}, {}, true, A::Kind::closeDevice, true },
        { K::garageDoor, {}, {}, false, {}, false },
        { K::light, true, {}, {}, A::Kind::toggleDevice, true },
        { K::outlet, false, {}, {}, A::Kind::toggleDevice, false },
        { K::fan, {}, {}, {}, {}, false },
    };
    for (const auto& c : cases) {
        auto a = homeAccessory(c.kind);
        a.isOn = c.on;
        a.isLocked = c.locked;
        a.isOpen = c.open;
        const auto v = V::homeItem({ EdgeDockHomeTarget::Kind::accessory, a, std::nullopt }, std::nullopt, model);
        const auto* face = v.face.as<EdgeDockFace::Device>();
        ASSERT_TRUE(face) << int(c.kind);
        // Reduced to the kind, so that a missing action and a wrong one both show up in one
        // comparison.
        EXPECT_EQ(face->action ? std::optional(face->action->kind) : std::nullopt, c.action) << int(c.kind);
        EXPECT_EQ(face->isActive, c.active) << int(c.kind);
        EXPECT_EQ(v.presence, P::steady);
        EXPECT_EQ(v.subtitle, "Hall, " + v.title);
        EXPECT_EQ(v.context, "Hall");
    }
    // An unreachable device gives up its device face, and with it any action, and shows the
    // warning in place of its state.
    auto unreachable = homeAccessory(K::lock);
    unreachable.isReachable = false;
    const auto v = V::homeItem({ EdgeDockHomeTarget::Kind::accessory, unreachable, std::nullopt }, std::nullopt, model);
    EXPECT_TRUE(v.face.is<EdgeDockFace::Standard>());
    EXPECT_EQ(v.title, "Offline");
    EXPECT_EQ(v.emphasis, C::orange()) << "the warning tone";
}

TEST_F(WidgetValues, AThermostatShowsItsPendingTargetAndMode) {
    auto& h = *model.homeGlance;
    auto t = homeAccessory(HomeAccessorySnapshot::Kind::thermostat);
    t.currentTemperatureC = 20.6;
    t.targetTemperatureC = 19;
    t.currentMode = HomeAccessorySnapshot::ClimateMode::heat;
    h.state = HomeGlanceService::State::connected;
    h.snapshot = HomeSnapshot { "Home", { t }, {}, now };
    // Keyed by the accessory's id, "acc". The face shows the 23 that was asked for and not the 19
    // the device still reports, so a change is visible before the device confirms it.
    h.pendingTargets = std::map<std::string, double> { { "acc", 23 } };
    auto v = V::home(model);
    EXPECT_EQ(v.title, "21°");
    EXPECT_EQ(v.subtitle, "Hall, 21°" + dot + "Heating");
    // The state has two parts, the temperature and the mode, and the context takes the mode. The
    // room temperature is already the title.
    EXPECT_EQ(v.context, "Heating");
    EXPECT_EQ(v.tint, C::orange());
    EXPECT_FALSE(v.emphasis);
    const auto* face = v.face.as<EdgeDockFace::Thermostat>();
    ASSERT_TRUE(face);
    EXPECT_EQ(face->target, "23°") << "the pending set point";
    EXPECT_EQ(face->mode, "Heating");
    EXPECT_EQ(face->modeTint, C::orange());

    // Automatic mode appears on the face but is not a part of the state text. That leaves the
    // temperature alone, so the context falls back to the accessory's name.
    t.currentMode = HomeAccessorySnapshot::ClimateMode::automatic;
    t.targetTemperatureC.reset();
    v = V::homeItem({ EdgeDockHomeTarget::Kind::accessory, t, std::nullopt }, std::nullopt, model);
    EXPECT_EQ(v.face.as<EdgeDockFace::Thermostat>()->mode, "Auto");
    // The model still holds the pending 23, yet no target is shown when the thermostat passed in
    // has none.
    EXPECT_FALSE(v.face.as<EdgeDockFace::Thermostat>()->target);
    EXPECT_EQ(v.context, "Hall") << "a state of one part";
}

TEST_F(WidgetValues, HomeSceneMissingAndNoneTargets) {
    HomeSceneSnapshot scene { "s", "Evening", HomeSceneSnapshot::SceneType::sleep };
    auto v = V::homeItem({ EdgeDockHomeTarget::Kind::scene, std::nullopt, scene }, std::nullopt, model);
    EXPECT_EQ(v.title, "Evening");
    EXPECT_EQ(v.subtitle, "Scene");
    EXPECT_EQ(v.context, "Scene");
    EXPECT_EQ(v.symbol, "moon.stars.fill");
    EXPECT_TRUE(v.face.is<EdgeDockFace::Scene>());

    // A chosen item that can no longer be found stays steady and carries the warning tone, while a
    // target that was never chosen, as below, is merely idle.
    v = V::homeItem({ EdgeDockHomeTarget::Kind::missing, std::nullopt, std::nullopt }, std::nullopt, model);
    EXPECT_EQ(v.title, "Unavailable");
    EXPECT_EQ(v.subtitle, "Selected item unavailable");
    EXPECT_EQ(v.presence, P::steady);
    EXPECT_EQ(v.emphasis, C::orange());

    v = V::homeItem({}, std::nullopt, model);
    EXPECT_EQ(v.title, "Home");
    EXPECT_EQ(v.subtitle, "Choose device");
    EXPECT_EQ(v.presence, P::idle);
    EXPECT_TRUE(v.face.is<EdgeDockFace::Standard>());
}

// ---- Samples

TEST(WidgetSamples, EachKindHasItsFixedValue) {
    // Runs over all widgets, so a newly added one must be steady and without readouts or be given
    // its own exception here.
    for (const auto widget : allDockWidgets()) {
        const auto v = V::sample(widget);
        EXPECT_EQ(v.presence, widget == EdgeDockWidget::timer ? P::idle
                              : widget == EdgeDockWidget::nowPlaying ? P::live
                                                                     : P::steady)
            << rawValue(widget);
        EXPECT_FALSE(v.progress);
        EXPECT_FALSE(v.emphasis);
        EXPECT_TRUE(v.history.empty());
        EXPECT_EQ(v.readouts.empty(), widget != EdgeDockWidget::systemActivity && widget != EdgeDockWidget::deviceBatteries);
    }
    // The sample's readouts repeat its title and subtitle, so the two must be changed together.
    const auto activity = V::sample(EdgeDockWidget::systemActivity);
    EXPECT_FALSE(activity.compactTitle);
    EXPECT_FALSE(activity.context);
    EXPECT_TRUE(activity.face.is<EdgeDockFace::Standard>());
    EXPECT_EQ(activity.readouts[0].value, activity.title);
    EXPECT_EQ(activity.readouts[1].value, activity.subtitle);

    const auto batteries = V::sample(EdgeDockWidget::deviceBatteries);
    ASSERT_EQ(batteries.readouts.size(), 3u);
    EXPECT_TRUE(batteries.readouts[0].isCharging);
    EXPECT_FALSE(batteries.readouts[1].isCharging || batteries.readouts[2].isCharging);
    for (const auto& r : batteries.readouts) EXPECT_FALSE(r.label || r.tint);

    EXPECT_EQ(V::sample(EdgeDockWidget::timer).face.as<EdgeDockFace::TimerPresets>()->minutes,
              (std::vector<std::int64_t> { 1, 10, 25, 45 }));
    const auto downloads = V::sample(EdgeDockWidget::downloads);
    EXPECT_EQ(downloads.compactTitle, "2.4 MB");
    EXPECT_EQ(downloads.subtitle, "4m ago" + dot + "2.4 MB");
    EXPECT_EQ(downloads.context, downloads.subtitle);
    const auto art = V::sample(EdgeDockWidget::nowPlaying).artwork;
    ASSERT_TRUE(art);
    EXPECT_EQ(art->width(), 136);
    EXPECT_EQ(art, V::sample(EdgeDockWidget::nowPlaying).artwork) << "made once";
    // The weekday is a localized text, so "Tue" can be expected only when the locale is English.
    if (text::currentLocaleIdentifier().starts_with("en")) {
        // The value needs a name of its own, because `event` points into its face and is used by
        // the lines after it.
        const auto eventSample = V::sample(EdgeDockWidget::nextEvent);
        const auto* event = eventSample.face.as<EdgeDockFace::Event>();
        EXPECT_EQ(event->weekday, "Tue");
        EXPECT_EQ(event->day, "22");
    }
}

// Minutes have meaning only for starting a timer, so two join actions with 3 and 7 are equal.
// Equal actions must also hash alike, or a hashed container would hold both as different keys. The
// last check goes beyond what a hash has to guarantee: it shows that the minutes of a start action
// do take part.
TEST(WidgetFaceActions, EqualityAndHashCountMinutesOnlyForStartTimer) {
    EXPECT_EQ(A::startTimer(5), A::startTimer(5));
    EXPECT_NE(A::startTimer(5), A::startTimer(10));
    EXPECT_EQ((A { A::Kind::join, 3 }), (A { A::Kind::join, 7 }));
    std::hash<A> hash;
    EXPECT_EQ(hash(A { A::Kind::join, 3 }), hash(A { A::Kind::join, 7 }));
    EXPECT_NE(hash(A::startTimer(5)), hash(A::startTimer(10)));
}

}
}
