// The header readouts and their panels on the real island, on a private Xvfb with a system bus of the test's
// own on which no network service runs, and a calendar folder of the test's own, driven through XTEST: the
// Wi-Fi panel's power switch, the clock panel's calendar, and a readout dragged between the editor lanes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "Tests/Support/UI/ViewHarness.hpp"
#include "Foundation/Bytes.hpp"
#include "Foundation/FileSystem.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Platform/LinuxCalendarStore.hpp"
#include "Platform/LinuxFolderWatch.hpp"
#include "Tarnwick/Island/EarSlot.hpp"
#include "UI/Accessibility.hpp"
#include "Platform/Desktop/DesktopPanels.hpp"
#include "Platform/Desktop/DesktopScreens.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/SettingsCore/IslandSetupStep.hpp"
#include "Tarnwick/Shell/IslandController.hpp"
#include "Tarnwick/Shell/IslandHitTargetView.hpp"
#include "Tarnwick/Shell/IslandLayout.hpp"
#include "Tarnwick/Island/IslandPanel.hpp"
#include "Tarnwick/Shell/TarnwickApp.hpp"
#include "Tarnwick/SystemServices/WiFiService.hpp"
#include "Tests/Support/Desktop/DBusFakes.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"
#include "Tests/Support/Desktop/IslandDesktop.hpp"
#include "Tests/Support/Desktop/XWindows.hpp"

#include "Tests/Support/Desktop/Xlib.hpp"

namespace tarnwick {
namespace {

using platform::desktop::DesktopPanel;
using platform::desktop::DesktopScreens;

bool waitFor(const std::function<bool()>& done, double limit = 20) { return test::waitForIsland(done, limit); }

// Made before anything in this process opens the system bus, and kept for the process: Qt keeps its one
// connection to it. Its daemon ends with the process.
test::PrivateBus& systemBus() {
    static test::PrivateBus bus;
    static const bool announced = [] { return setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1) == 0; }();
    (void)announced;
    return bus;
}

// The calendars the island reads, for the process: its store is made once, with the island controller, so
// it reads a folder that outlives each test's own home. An attendee "me@example.org" is the user.
struct CalendarFolder {
    std::filesystem::path root;
    CalendarFolder() {
        char pattern[] = "/tmp/tarnwick-calendars-XXXXXX";
        if (const char* made = mkdtemp(pattern)) root = made;
    }
    ~CalendarFolder() {
        std::error_code ignored;
        if (!root.empty()) std::filesystem::remove_all(root, ignored);
    }
};
CalendarFolder& calendarFolder() {
    static CalendarFolder folder;
    static const bool installed = [] {
        platform::LinuxCalendarStore::Configuration c;
        c.folder = folder.root;
        c.ownAddresses = { "me@example.org" };
        test::islandDesktop().services->eventStore =
            std::make_shared<platform::LinuxCalendarStore>(c, std::make_shared<platform::LinuxFolderWatch>());
        return true;
    }();
    (void)installed;
    return folder;
}

// Every label of the accessibility tree under `node`, depth first; the label of a node with `hint`, if any.
void collectLabels(const ui::AccessibilityNode& node, std::vector<std::string>& out, const std::string& hint,
                   std::string& hinted) {
    if (!node.label.empty()) out.push_back(node.label);
    if (!hint.empty() && node.hint == hint && hinted.empty()) hinted = node.label;
    for (const auto& child : node.children) collectLabels(child, out, hint, hinted);
}

class EarPanelsOnTheDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (systemBus().address().empty()) GTEST_SKIP() << "no dbus-daemon";
        test::islandDesktop();
        if (calendarFolder().root.empty()) GTEST_SKIP() << "no temporary folder";
        UserDefaults::standard().set(setupKeys::completed, true);
        app = std::make_unique<TarnwickApp>(*test::islandDesktop().loop, [] {});
        ASSERT_TRUE(waitFor([] { return IslandController::hasShared() && IslandController::shared().hasStarted(); }));
        const auto& sp = IslandController::shared().screenPanels().front();
        presentation = sp.presentation.get();
        panel = &static_cast<DesktopPanel&>(sp.panel->window());
        xScreen = test::geometryOf(panel->xWindow()).screen;
        pointer = XOpenDisplay(test::privateDisplayName().c_str());
        ASSERT_TRUE(pointer);
        ASSERT_TRUE(waitFor([&] { return test::geometryOf(panel->xWindow()).viewable; }));
    }
    void TearDown() override {
        if (pointer) XCloseDisplay(pointer);
        if (app) app->applicationWillTerminate();
    }
    const DesktopScreens& screens() const { return static_cast<const DesktopScreens&>(*test::islandDesktop().services->screens); }
    void moveToX(Point x) {
        XTestFakeMotionEvent(pointer, xScreen, int(std::lround(x.x)), int(std::lround(x.y)), CurrentTime);
        XSync(pointer, False);
    }
    void pressAtX(Point x, bool down) {
        moveToX(x);
        XTestFakeButtonEvent(pointer, 1, down ? True : False, CurrentTime);
        XSync(pointer, False);
    }
    void clickAtX(Point x) {
        moveToX(x);
        XTestFakeButtonEvent(pointer, 1, True, CurrentTime);
        XTestFakeButtonEvent(pointer, 1, False, CurrentTime);
        XSync(pointer, False);
    }
    Point toX(Point global) const { return screens().layout().toX(xScreen, Rect { global, {} }).bounds.origin; }
    bool settled() const {
        const auto& sp = IslandController::shared().screenPanels().front();
        return panel->frame() == IslandController::shared().panelTargetEnvelopes().at(sp.displayID);
    }
    std::vector<ui::testing::Match> inRoot(const ui::testing::Query& query) const {
        auto* content = dynamic_cast<IslandHitTargetView*>(panel->content().get());
        auto root = content && content->hostingView() ? std::dynamic_pointer_cast<ui::Root>(content->hostingView()->root()) : nullptr;
        if (!root) return {};
        return ui::testing::findAll(*root, query);
    }
    std::vector<std::string> labels(const std::string& hint = {}, std::string* hinted = nullptr) const {
        auto* content = dynamic_cast<IslandHitTargetView*>(panel->content().get());
        auto root = content && content->hostingView() ? std::dynamic_pointer_cast<ui::Root>(content->hostingView()->root()) : nullptr;
        std::vector<std::string> out;
        std::string found;
        if (root) collectLabels(ui::accessibilityTree(*root), out, hint, found);
        if (hinted) *hinted = found;
        return out;
    }
    // The calendar's month title: the label of its "current month" button.
    std::string monthTitle() const {
        std::string title;
        (void)labels("Show the current month", &title);
        return title;
    }
    // The frame of the first view that matches, once it has stayed put across two looks (the island
    // resizes to what its content reports, and animates there).
    std::optional<Point> steadyCentre(const std::function<std::optional<Point>()>& where) {
        std::optional<Point> last;
        const bool steady = waitFor([&] {
            const auto now = where();
            const bool still = now && last && *now == *last;
            last = now;
            if (!still) waitFor([] { return false; }, 0.3);
            return still;
        });
        return steady ? last : std::nullopt;
    }
    std::optional<Point> centreOf(const ui::testing::Query& query) const {
        const auto found = inRoot(query);
        if (found.empty()) return std::nullopt;
        return inX(found.front());
    }
    // Opens the island with nothing of an earlier test's panels or editor left open.
    void openIsland() {
        presentation->crownEditorLane = std::nullopt;
        if (const auto slot = presentation->activeCrownSlot.get()) presentation->toggleCrownSlot(*slot);
        moveToX(toX(islandRect(*presentation).center()));
        ASSERT_TRUE(waitFor([&] { return presentation->isExpanded() && settled(); })) << "the hover dwell opens it";
    }
    Point inX(const ui::testing::Match& m) const {
        const Point c = m.frame().center();
        const auto g = test::geometryOf(panel->xWindow());
        return { g.x + c.x, g.y + c.y };
    }

    std::unique_ptr<TarnwickApp> app;
    IslandPresentation* presentation { nullptr };
    DesktopPanel* panel { nullptr };
    int xScreen { 0 };
    Display* pointer { nullptr };
};

TEST_F(EarPanelsOnTheDesktop, ThePowerSwitchWithoutANetworkServiceSaysThereIsNoInterface) {
    // The pointer rests on the island, which opens, and the test opens the Wi-Fi panel.
    moveToX(toX(islandRect(*presentation).center()));
    ASSERT_TRUE(waitFor([&] { return presentation->isExpanded(); })) << "the hover dwell opens it";
    presentation->toggleCrownSlot(EarSlot::wifi);
    ASSERT_TRUE(waitFor([&] { return presentation->activeCrownSlot.get() == EarSlot::wifi && settled(); }));
    ASSERT_TRUE(waitFor([&] { return !inRoot(ui::testing::text("Wi-Fi is off")).empty(); })) << "no interface: off";
    // The switch says its state in its label; the panel has settled once it
    // stays put (the island resizes to the height the panel reports).
    const auto powerSwitch = [&]() -> std::optional<Point> {
        const auto labelled = inRoot(ui::testing::label("Wi-Fi: off"));
        if (labelled.empty()) return std::nullopt;
        const auto trailing = *std::max_element(labelled.begin(), labelled.end(), [](const auto& a, const auto& b) {
            return a.frame().midX() < b.frame().midX();
        });
        return inX(trailing);
    };
    std::optional<Point> last;
    ASSERT_TRUE(waitFor([&] {
        const auto now = powerSwitch();
        const bool still = now && last && *now == *last;
        last = now;
        if (!still) waitFor([] { return false; }, 0.3);
        return still;
    }));
    ASSERT_TRUE(last);
    clickAtX(*last);
    EXPECT_TRUE(waitFor([&] {
        return presentation->model().wifi->lastAssociationError.get() == std::string(WiFiService::noInterface)
            && !inRoot(ui::testing::text(WiFiService::noInterface)).empty();
    })) << "the status line says why";
    EXPECT_FALSE(presentation->model().wifi->isPoweredOn.get());
}

// One iCalendar item in the collection `collection` of the test's calendar folder.
void writeItem(const std::string& collection, const std::string& name, const std::string& body) {
    const auto folder = calendarFolder().root / collection;
    std::filesystem::create_directories(folder);
    const std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//tests//EN\r\n" + body + "END:VCALENDAR\r\n";
    ASSERT_TRUE(files::writeAtomically(folder / name, text));
}

// Noon, local time, `days` after today (or on day `dayOfMonth` of the month `months` on).
std::time_t noonOf(int days, int months = 0, int dayOfMonth = 0) {
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    if (months) {
        local.tm_mon += months;
        local.tm_mday = dayOfMonth;
    }
    local.tm_mday += days;
    local.tm_hour = 12;
    local.tm_min = local.tm_sec = 0;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

// Its UTC stamp, as iCalendar writes it.
std::string stamp(std::time_t noon) {
    std::tm utc {};
    gmtime_r(&noon, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}
std::string localNoon(int days) { return stamp(noonOf(days)); }

std::size_t countWith(const std::vector<std::string>& labels, const std::string& part) {
    return std::size_t(std::count_if(labels.begin(), labels.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

TEST_F(EarPanelsOnTheDesktop, TheClockReadoutOpensTheMonthWithTheCalendarFoldersEventsAndFollowsItsFiles) {
    // A weekly meeting from today, an invitation the user declined two days on, a task due today.
    writeItem("work", "meeting.ics",
              "BEGIN:VEVENT\r\nUID:meeting\r\nDTSTAMP:" + localNoon(0) + "\r\nDTSTART:" + localNoon(0)
                  + "\r\nDURATION:PT1H\r\nRRULE:FREQ=WEEKLY;COUNT=12\r\nSUMMARY:Weekly planning\r\nEND:VEVENT\r\n");
    writeItem("work", "declined.ics",
              "BEGIN:VEVENT\r\nUID:declined\r\nDTSTAMP:" + localNoon(0) + "\r\nDTSTART:" + localNoon(2)
                  + "\r\nDURATION:PT1H\r\nSUMMARY:Declined review\r\nORGANIZER:mailto:boss@example.org\r\n"
                    "ATTENDEE;PARTSTAT=DECLINED:mailto:me@example.org\r\nEND:VEVENT\r\n");
    writeItem("tasks", "task.ics",
              "BEGIN:VTODO\r\nUID:task\r\nDTSTAMP:" + localNoon(0) + "\r\nDUE;VALUE=DATE:" + localNoon(0).substr(0, 8)
                  + "\r\nSUMMARY:Send the report\r\nEND:VTODO\r\n");
    presentation->model().crownReadoutMode = CrownReadoutMode::automatic;
    presentation->model().crownLayout = CrownLayout { { EarSlot::time, EarSlot::battery }, {} };
    openIsland();

    // An XTEST click on the clock readout in the header opens the clock panel.
    const auto clock = steadyCentre([&]() -> std::optional<Point> {
        const auto found = inRoot(ui::testing::text(presentation->model().crownTimeText()));
        if (found.empty()) return std::nullopt;
        return inX(*std::min_element(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.frame().midY() < b.frame().midY(); }));
    });
    ASSERT_TRUE(clock);
    // Pressed and released as a hand does.
    int presses = 0, releases = 0;
    auto received = panel->didReceiveEvent.connect([&](const platform::Event& e) {
        presses += e.type == platform::EventType::leftMouseDown;
        releases += e.type == platform::EventType::leftMouseUp;
    });
    pressAtX(*clock, true);
    // Released as soon as the island has the press: a turn held up by a slow draw must not hold the
    // button down past the readout's long press.
    ASSERT_TRUE(waitFor([&] { return presses > 0; }, 10)) << "the press reaches the panel";
    pressAtX(*clock, false);
    ASSERT_TRUE(waitFor([&] { return presentation->activeCrownSlot.get() == EarSlot::time; }))
        << presses << " presses and " << releases << " releases reached the panel; editor lane "
        << (presentation->crownEditorLane.get() ? "open" : "closed") << "; open: " << (presentation->activeCrownSlot.get() ? std::string(toRaw(*presentation->activeCrownSlot.get())) : "none")
        << ", expanded " << presentation->isExpanded() << ", clicked at " << clock->x << "," << clock->y << " in an island at "
        << islandRect(*presentation).minX() << "," << islandRect(*presentation).minY() << " " << islandRect(*presentation).width() << "×"
        << islandRect(*presentation).height() << "; " << test::describePointerOver(panel->xWindow(), xScreen);

    // Today has the meeting; the declined invitation marks nothing.
    ASSERT_TRUE(waitFor([&] {
        const auto all = labels();
        return std::any_of(all.begin(), all.end(), [](const std::string& l) { return l.starts_with("Today, ") && l.ends_with(", Has events"); });
    })) << "today's meeting is marked";
    const auto shown = labels();
    const auto today = std::find_if(shown.begin(), shown.end(), [](const std::string& l) { return l.starts_with("Today, "); });
    ASSERT_NE(today, shown.end());
    // The two days after today (the declined invitation's among them) have nothing; the days of the grid
    // that are marked are the meeting's weeks, at most one a row.
    for (int day = 1; day <= 2 && today + day < shown.end(); ++day) EXPECT_EQ(countWith({ *(today + day) }, ", Has events"), 0u) << *(today + day);
    EXPECT_LE(countWith(shown, ", Has events"), 6u);
    // Next month: another title, and the meeting's weeks there are marked.
    const std::string thisMonth = monthTitle();
    ASSERT_FALSE(thisMonth.empty());
    const auto next = steadyCentre([&] { return centreOf(ui::testing::label("Next month")); });
    ASSERT_TRUE(next);
    clickAtX(*next);
    ASSERT_TRUE(waitFor([&] { return monthTitle() != thisMonth && countWith(labels(), ", Has events") >= 3; }))
        << "next month shows the meeting's weeks; " << countWith(labels(), ", Has events") << " marked under \""
        << monthTitle() << "\" after \"" << thisMonth << "\"";
    const std::size_t nextMarked = countWith(labels(), ", Has events");

    // Another program writes an event on a day of that month without the meeting; the grid marks it.
    std::time_t added = noonOf(0, 1, 11);
    if (std::lround(std::difftime(added, noonOf(0)) / 86400) % 7 == 0) added = noonOf(0, 1, 12);
    writeItem("work", "added.ics",
              "BEGIN:VEVENT\r\nUID:added\r\nDTSTAMP:" + localNoon(0) + "\r\nDTSTART:" + stamp(added)
                  + "\r\nDURATION:PT1H\r\nSUMMARY:Added elsewhere\r\nEND:VEVENT\r\n");
    EXPECT_TRUE(waitFor([&] { return countWith(labels(), ", Has events") == nextMarked + 1; }))
        << "the file written by another program is marked";
}

TEST_F(EarPanelsOnTheDesktop, AChipDraggedOntoTheOtherLanePastItsLastChipIsStoredAtThatLanesEnd) {
    presentation->model().crownReadoutMode = CrownReadoutMode::text;
    presentation->model().crownLayout = CrownLayout { { EarSlot::time, EarSlot::cpu }, { EarSlot::date } };
    openIsland();
    presentation->openCrownEditorLane(EarPosition::left);
    ASSERT_TRUE(waitFor([&] { return presentation->crownEditorLane.get() == EarPosition::left && settled(); }));

    const auto cpu = steadyCentre([&] { return centreOf(ui::testing::label("CPU")); });
    ASSERT_TRUE(cpu) << "the chip is shown";
    const auto rightLane = [&]() -> std::optional<Rect> {
        const auto found = inRoot(ui::testing::label("Right Lane, 1 of 3 modules"));
        if (found.empty()) return std::nullopt;
        const auto g = test::geometryOf(panel->xWindow());
        const Rect r = found.front().frame();
        return Rect(g.x + r.minX(), g.y + r.minY(), r.width(), r.height());
    };
    const auto right = rightLane();
    ASSERT_TRUE(right);
    // Pressed on the chip, past the drag's threshold, then over the right lane's end in steps.
    pressAtX(*cpu, true);
    const Point end { right->maxX() - 6, right->midY() };
    for (int step = 1; step <= 12; ++step) {
        const double t = step / 12.0;
        moveToX({ cpu->x + (end.x - cpu->x) * t, cpu->y + (end.y - cpu->y) * t });
        waitFor([] { return false; }, 0.03);
    }
    pressAtX(end, false);

    const auto stored = [] () -> std::optional<CrownLayout> {
        const auto data = UserDefaults::standard().data("tarnwick.crownLayout.v1");
        if (!data) return std::nullopt;
        auto layout = decodeJson<CrownLayout>(stringOf(*data));
        if (!layout) return std::nullopt;
        return std::move(layout).value();
    };
    EXPECT_TRUE(waitFor([&] { return stored() == CrownLayout { { EarSlot::time }, { EarSlot::date, EarSlot::cpu } }; }))
        << "the stored layout holds the chip at the right lane's end";
    EXPECT_TRUE(waitFor([&] { return presentation->crownEditorLane.get() == EarPosition::right; })) << "the editor follows it";
}

}
}
