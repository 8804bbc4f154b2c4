// The history's days and labels in a fixed time zone, the history page laid out with the fixed metrics, the
// header preview view and the header preview policy's table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Communication/AppNotificationView.hpp"
#include "Tarnwick/Communication/NotificationHeaderPreview.hpp"
#include "Tarnwick/Communication/NotificationHeaderPreviewPolicy.hpp"
#include "Tarnwick/Communication/NotificationHistoryDates.hpp"
#include "Tarnwick/Communication/NotificationHistoryView.hpp"
#include "Tarnwick/Communication/RelativeTimeTicker.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

using ui::testing::identifier;
using ui::testing::label;
using ui::testing::LaidOutView;
using ui::testing::symbol;
using ui::testing::text;
namespace Dates = NotificationHistoryDates;

// 2027-01-02 10:00 UTC.
const Date historyJan2 { 1798884000 };
const Calendar historyUtc = Calendar::gregorian("UTC", "en_US_POSIX");

AppNotificationState historyEntry(std::string identifier, Date delivered, std::optional<Date> ingested = std::nullopt) {
    AppNotificationState n;
    n.rowID = 1;
    n.identifier = std::move(identifier);
    n.bundleIdentifier = "org.example.Mail";
    n.appName = "Mail";
    n.title = "Title " + n.identifier;
    n.deliveredAt = delivered;
    n.ingestedAt = ingested;
    return n;
}

std::vector<std::string> historyIdentifiers(const std::vector<AppNotificationState>& items) {
    std::vector<std::string> out;
    for (const auto& n : items) out.push_back(n.identifier);
    return out;
}

TEST(NotificationHistoryDates, SectionsAcrossAChangeOfYearInTwoLocales) {
    EXPECT_TRUE(Dates::sections({}, historyJan2, historyUtc, "en_US_POSIX").empty());
    const std::vector<AppNotificationState> list {
        historyEntry("a", historyJan2.addingTimeInterval(-3600)),
        historyEntry("c", historyJan2.addingTimeInterval(-86400)),                     // 1 January
        historyEntry("b", historyJan2.addingTimeInterval(-3600)),                      // same date as "a": by identifier
        historyEntry("d", Date { 1798761600 - 60 }),                            // 31 December, 23:59
        // Delivered 23:59 on 31 December, taken in at 00:01: the delivery decides.
        historyEntry("e", Date { 1798761600 - 60 }, Date { 1798761600 + 60 }),
        // Ingested before a delivery date in the future: the ingestion decides.
        historyEntry("f", historyJan2.addingTimeInterval(600), historyJan2.addingTimeInterval(-120)),
        historyEntry("g", historyJan2.addingTimeInterval(-3 * 86400 - 1)),             // 30 December 2026
    };
    const auto sections = Dates::sections(list, historyJan2, historyUtc, "en_US_POSIX");
    ASSERT_EQ(sections.size(), 4u);
    EXPECT_EQ(sections[0].title, "Today");
    EXPECT_EQ(historyIdentifiers(sections[0].items), (std::vector<std::string> { "f", "a", "b" }));
    EXPECT_EQ(sections[1].title, "Yesterday");
    EXPECT_EQ(sections[2].title, "Thursday, Dec 31, 2026");
    EXPECT_EQ(historyIdentifiers(sections[2].items), (std::vector<std::string> { "d", "e" }));
    EXPECT_EQ(sections[2].day, Date { 1798761600 - 86400 });
    EXPECT_EQ(sections[3].title, "Wednesday, Dec 30, 2026");
    EXPECT_EQ(Dates::day(list[4], historyUtc), sections[2].day);

    // The same year: no year. Another locale orders and names the parts its own way.
    const Date mar10 { 1804690800 };
    const auto march = Dates::sections({ historyEntry("x", mar10.addingTimeInterval(-3 * 86400)) }, mar10, historyUtc, "en_US_POSIX");
    EXPECT_EQ(march[0].title, "Sunday, Mar 7");
    const Calendar berlin = Calendar::gregorian("UTC", "de_DE");
    EXPECT_EQ(Dates::sections({ historyEntry("x", mar10.addingTimeInterval(-3 * 86400)) }, mar10, berlin, "de_DE")[0].title, "Sonntag, 7. März");
    EXPECT_EQ(Dates::sections(list, historyJan2, berlin, "de_DE")[2].title, "Donnerstag, 31. Dez. 2026");
}

TEST(NotificationHistoryDates, EachLabelBoundary) {
    struct Case {
        double elapsed;
        std::string label;
    };
    const std::vector<Case> cases {
        { 59, "now" },         { 60, "1m" },          { 3599, "59m" },      { 3600, "1h" },         { 86399, "23h" },
        { 86400, "Jan 1, 2027" }, { -30, "now" },     { -60, "now" },       { -61, "Jan 2, 2027" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Dates::relativeLabel(historyJan2.addingTimeInterval(-c.elapsed), historyJan2, historyUtc, "en_US_POSIX"), c.label) << c.elapsed;
    EXPECT_EQ(Dates::relativeLabel(historyJan2.addingTimeInterval(-86400), historyJan2, Calendar::gregorian("UTC", "de_DE"), "de_DE"), "01.01.2027");
}

ui::Environment historyEnv(double f) { return ui::Environment {}.with<IslandLayoutScaleKey>(IslandLayoutScale { f, 2 }); }

struct HistoryPage : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    std::vector<std::string> actions;

    std::unique_ptr<LaidOutView> lay(std::vector<AppNotificationState> list, double f = 1) {
        auto view = std::make_unique<LaidOutView>(
            ui::View(NotificationHistoryView { .notifications = std::move(list),
                                               .onOpen = [this](const AppNotificationState& n) { actions.push_back("open " + n.identifier); },
                                               .onRemove = [this](const AppNotificationState& n) { actions.push_back("remove " + n.identifier); },
                                               .calendar = historyUtc,
                                               .locale = "en_US_POSIX" }),
            ui::ProposedSize(380 * f, 500 * f), historyEnv(f), nullptr, &loop.main());
        loop.runUntilIdle();
        view->root().update();
        return view;
    }
};

TEST_F(HistoryPage, EmptyStateHeadingsSeparatorsAndRows) {
    for (const double f : { 1.0, 1.25 }) {
        SCOPED_TRACE(f);
        const auto empty = lay({}, f);
        EXPECT_TRUE(empty->find(text("Notification Center")));
        EXPECT_TRUE(empty->find(text("No notifications")));
        EXPECT_TRUE(empty->find(symbol("bell.slash")));
        EXPECT_FALSE(empty->find(identifier("history.list")));

        loop.setWallDate(historyJan2);
        auto photo = historyEntry("p", historyJan2.addingTimeInterval(-7200));
        photo.origin = AppNotificationOrigin::iPhone;
        photo.body = "Sent a photo";
        const auto page = lay({ historyEntry("a", historyJan2.addingTimeInterval(-90)), photo, historyEntry("y", historyJan2.addingTimeInterval(-86400)) }, f);
        const Rect today = page->frameOf(text("Today"));
        const Rect yesterday = page->frameOf(text("Yesterday"));
        const Rect header = page->frameOf(text("Notification Center"));
        // The first heading has no space above it, the next one 10; headings are 10 tall with 2 below.
        EXPECT_DOUBLE_EQ(today.minY(), header.maxY() + 8 * f);
        EXPECT_DOUBLE_EQ(today.minX(), 14 * f);
        const Rect firstRow = page->frameOf(identifier("history.row." + historyEntry("a", historyJan2).id()));
        EXPECT_DOUBLE_EQ(firstRow.minY(), today.maxY() + 2 * f + 8 * f);
        // One separator between the two rows of today, none after the last of a section.
        const auto separators = page->findAll(identifier("history.separator"));
        ASSERT_EQ(separators.size(), 1u);
        EXPECT_DOUBLE_EQ(separators[0].frame().height(), 0.5 * f);
        EXPECT_DOUBLE_EQ(separators[0].frame().minX(), (14 + 46) * f);
        const Rect lastRow = page->frameOf(identifier("history.row." + photo.id()));
        EXPECT_DOUBLE_EQ(yesterday.minY(), lastRow.maxY() + 8 * f + 10 * f);
        // No icon cache: the application's name above the title, and the letter tile.
        EXPECT_TRUE(page->find(text("M")));
        EXPECT_EQ(page->findAll(text("Mail")).size(), 3u);
        EXPECT_TRUE(page->find(text("1m")));
        EXPECT_TRUE(page->find(text("2h")));
        EXPECT_TRUE(page->find(label("From iPhone")));
        EXPECT_TRUE(page->find(label("Mail, Title p, from iPhone, Sent a photo, 2h")));
        EXPECT_TRUE(page->find(label("Mail, Title a, 1m")));
    }
}

TEST_F(HistoryPage, PointingAtARowSwapsItsAgeForTheRemoveButton) {
    loop.setWallDate(historyJan2);
    const auto page = lay({ historyEntry("a", historyJan2.addingTimeInterval(-90)) });
    const Rect row = page->frameOf(identifier("history.row." + historyEntry("a", historyJan2).id()));
    EXPECT_EQ(page->get(text("1m")).opacity(), 1);
    EXPECT_EQ(page->get(label("Remove notification")).opacity(), 0);
    page->move(row.center());
    loop.advance(0.2);
    page->root().update();
    EXPECT_EQ(page->get(text("1m")).opacity(), 0);
    EXPECT_EQ(page->get(label("Remove notification")).opacity(), 1);
    page->click(label("Remove notification"));
    page->click(row.center());
    EXPECT_EQ(actions, (std::vector<std::string> { "remove a", "open a" }));
    page->move({ 5, 495 });
    loop.advance(0.2);
    page->root().update();
    EXPECT_EQ(page->get(text("1m")).opacity(), 1);
}

TEST_F(HistoryPage, TheAgesFollowTheTickerWhichRunsOnlyWhileThePageShows) {
    loop.setWallDate(historyJan2);
    EXPECT_FALSE(RelativeTimeTicker::shared().isTicking());
    auto page = lay({ historyEntry("a", historyJan2.addingTimeInterval(-30)) });
    EXPECT_TRUE(RelativeTimeTicker::shared().isTicking());
    EXPECT_TRUE(page->find(text("now")));
    loop.advance(125);
    page->root().update();
    EXPECT_TRUE(page->find(text("2m")));
    page.reset();
    loop.runUntilIdle();
    EXPECT_FALSE(RelativeTimeTicker::shared().isTicking());
}

TEST(HeaderPreview, HeadlinesIconsAndLabels) {
    VirtualRunLoop loop;
    auto n = historyEntry("a", Date::now());
    n.title = "";
    n.appName = "Mail";
    auto mirrored = n;
    mirrored.origin = AppNotificationOrigin::iPhone;
    struct Case {
        CommunicationActivity activity;
        std::string headline, bundle, symbolName, spoken;
        bool remote;
    };
    const std::vector<Case> cases {
        { n, "Mail", "org.example.Mail", "bell.fill", "Read notification, Mail", false },
        { mirrored, "Mail", "org.example.Mail", "bell.fill", "Read notification, Mail", true },
        { MessageCommunicationState { .sender = "Ada" }, "Ada", "com.apple.MobileSMS", "message.fill", "Read notification, Ada", false },
        { CallCommunicationState { .callID = "c", .caller = "" }, "", "com.apple.FaceTime", "phone.fill", "Read notification", false },
    };
    for (const auto& c : cases) {
        const NotificationHeaderPreview preview { .activity = c.activity };
        EXPECT_EQ(preview.headline(), c.headline);
        EXPECT_EQ(preview.iconBundleIdentifier(), c.bundle);
        EXPECT_EQ(preview.allowsRemoteIcon(), c.remote);
        LaidOutView laid(ui::View(preview).frame(ui::width(200)), {}, historyEnv(1.25), nullptr, &loop.main());
        EXPECT_TRUE(laid.find(symbol(c.symbolName))) << "no icon cache: the fallback symbol";
        EXPECT_TRUE(laid.find(label(c.spoken)));
        EXPECT_DOUBLE_EQ(laid.size().height, 28 * 1.25);
    }
}

TEST(HeaderPreview, HoverReportsARevisionAndDisappearing) {
    VirtualRunLoop loop;
    std::vector<bool> reports;
    auto n = historyEntry("a", Date::now());
    const auto make = [&](AppNotificationState state) {
        return ui::View(NotificationHeaderPreview { .activity = state, .onHovering = [&](bool h) { reports.push_back(h); } }).frame(ui::size(200, 40));
    };
    LaidOutView laid(make(n), {}, historyEnv(1), nullptr, &loop.main());
    laid.move({ 100, 20 });
    n.body = "revised";
    laid.root().setContent(make(n));
    loop.runUntilIdle();
    laid.root().update();
    laid.root().setContent(ui::View());
    loop.runUntilIdle();
    laid.root().update();
    EXPECT_EQ(reports, (std::vector<bool> { true, true, false }));
}

// The policy's table, step by step at system uptime.
TEST(HeaderPreviewPolicy, TheStateTable) {
    using Route = NotificationHeaderPreviewPolicy::Route;
    const auto n1 = historyEntry("n1", historyJan2), n2 = historyEntry("n2", historyJan2);
    const CommunicationActivity a1 = n1, a2 = n2;
    const CommunicationActivity call = CallCommunicationState { .callID = "c" };
    auto practice = historyEntry("tarnwick.practice.sample", historyJan2);
    practice.isPreview = true;

    NotificationHeaderPreviewPolicy p;
    // A new eligible arrival on an open island goes straight to the header with 4 s.
    p = p.updated(a1, true, false, 100);
    EXPECT_EQ(p.route, Route::header);
    EXPECT_EQ(p.deadline, 104);
    // A busy header pauses it with the time left; not busy resumes it.
    p = p.updated(a1, true, true, 101);
    EXPECT_EQ(p.route, Route::deferredHeader);
    EXPECT_FALSE(p.deadline);
    EXPECT_EQ(p.remainingLifetime, 3);
    p = p.updated(a1, true, false, 110);
    EXPECT_EQ(p.deadline, 113);
    // Hovering with 1.5 s left, leaving 10 s later: 1.5 s after leaving.
    p.setHovered(true, 111.5);
    EXPECT_EQ(p.remainingLifetime, 1.5);
    p.setHovered(false, 121.5);
    EXPECT_EQ(p.deadline, 123);
    // Another notification keeps the lifetime and counts.
    p = p.updated(a2, true, false, 122);
    EXPECT_EQ(p.deliveryID, n2.id());
    EXPECT_EQ(p.additionalArrivalCount, 1);
    EXPECT_EQ(p.deadline, 123);
    // Hovering after the deadline expires it.
    p.setHovered(true, 124);
    EXPECT_EQ(p.route, Route::expired);
    EXPECT_EQ(p.remainingLifetime, 0);
    // A call or a practice sample: the full card at once.
    EXPECT_EQ(p.updated(call, true, false, 125).route, Route::fullCard);
    EXPECT_EQ(NotificationHeaderPreviewPolicy {}.updated(CommunicationActivity(practice), true, false, 125).route, Route::fullCard);
    // A closed island turns a showing preview into the full card, clearing the hover.
    auto shown = NotificationHeaderPreviewPolicy {}.updated(a1, true, false, 200);
    shown.setHovered(true, 201);
    const auto closed = shown.updated(a1, false, false, 202);
    EXPECT_EQ(closed.route, Route::fullCard);
    EXPECT_FALSE(closed.isHovered);
    // Clicked: the full card; the slot emptying: the initial policy.
    shown.openFullCard();
    EXPECT_EQ(shown.route, Route::fullCard);
    EXPECT_EQ(shown.updated(std::nullopt, true, false, 203), NotificationHeaderPreviewPolicy {});
    // Header preview only while the slot shows the same card on an island with pop-ups.
    const auto header = NotificationHeaderPreviewPolicy {}.updated(a1, true, false, 300);
    EXPECT_TRUE(header.isHeaderPreviewOnly(true, n1.id()));
    EXPECT_FALSE(header.isHeaderPreviewOnly(false, n1.id()));
    EXPECT_FALSE(header.isHeaderPreviewOnly(true, n2.id()));
    EXPECT_TRUE(header.isPreviewVisible(true, true, n1.id()));
    EXPECT_FALSE(header.isPreviewVisible(true, false, n1.id()));
    // The remaining lifetime stays within 0...4 however the clock and the deadline relate.
    auto far = header;
    far.deadline = 1000;
    far.setHovered(true, 300);
    EXPECT_EQ(far.remainingLifetime, 4);
}

}
}
