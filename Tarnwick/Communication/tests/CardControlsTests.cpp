// The card controls and the notification card laid out with the fixed metrics (every character half its font
// size wide, a line as tall as the size), at factors 1 and 1.25, and the notification card's reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/SerialQueue.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Apps/AppIconCache.hpp"
#include "Tarnwick/Communication/AppNotificationView.hpp"
#include "Tarnwick/Communication/AvatarMonogramLabel.hpp"
#include "Tarnwick/Communication/CommunicationPreviewRow.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

using ui::testing::identifier;
using ui::testing::LaidOutView;
using ui::testing::text;

ui::Environment controlsEnv(double f) { return ui::Environment {}.with<IslandLayoutScaleKey>(IslandLayoutScale { f, 2 }); }

CommunicationPreviewRow controlsPreviewRow(std::string title, std::string message, bool hides = false, double iconSide = 10) {
    return CommunicationPreviewRow {
        .title = std::move(title),
        .message = std::move(message),
        .timestamp = "5m",
        .hidesTimestamp = hides,
        .messageLineLimit = std::nullopt,
        .fitsContentHeight = true,
        .icon = [iconSide] { return ui::View(ui::Color::red).frame(ui::size(iconSide, iconSide)).accessibilityIdentifier("icon"); },
        .trailingOverlay = [] { return ui::View(ui::Color::blue).frame(ui::size(4, 4)).accessibilityIdentifier("overlay"); },
    };
}

TEST(CommunicationCardControls, ThePreviewRowAtBothFactors) {
    for (const double f : { 1.0, 1.25 }) {
        SCOPED_TRACE(f);
        VirtualRunLoop loop;
        const auto laid = [&](const CommunicationPreviewRow& row, double width = 400) {
            return std::make_unique<LaidOutView>(ui::View(row), ui::ProposedSize(width * f, std::nullopt), controlsEnv(f), nullptr, &loop.main());
        };
        // No message: the title line (13 tall) and the paddings, the icon's 10 scaled being shorter.
        const auto bare = laid(controlsPreviewRow("Inbox", ""));
        EXPECT_DOUBLE_EQ(bare->size().height, (13 + 12 + 17) * f);
        const Rect title = bare->frameOf(text("Inbox"));
        EXPECT_DOUBLE_EQ(title.minX(), (30 + 11) * f + 10) << "the icon is the card's, unscaled here";
        EXPECT_DOUBLE_EQ(title.minY(), 12 * f);
        // The timestamp ends at the right padding; the overlay sits on its trailing edge.
        const Rect stamp = bare->frameOf(text("5m"));
        EXPECT_DOUBLE_EQ(stamp.maxX(), (400 - 30) * f);
        EXPECT_DOUBLE_EQ(bare->frameOf(identifier("overlay")).maxX(), stamp.maxX());

        // A taller icon decides the height.
        EXPECT_DOUBLE_EQ(laid(controlsPreviewRow("Inbox", "", false, 40))->size().height, 40 + (12 + 17) * f);

        // Hidden, the timestamp is transparent, keeps its place and the title its width; the overlay still shows.
        const auto hidden = laid(controlsPreviewRow("Inbox", "", true));
        EXPECT_EQ(hidden->frameOf(text("Inbox")), title);
        EXPECT_EQ(hidden->frameOf(text("5m")), stamp);
        EXPECT_EQ(hidden->get(text("5m")).opacity(), 0);
        EXPECT_EQ(hidden->get(identifier("overlay")).opacity(), 1);

        // A long title keeps to one line and at least 6 from the timestamp.
        const auto longTitle = laid(controlsPreviewRow(std::string(120, 'W'), ""));
        const Rect cut = longTitle->frameOf(text(std::string(120, 'W')));
        EXPECT_DOUBLE_EQ(cut.height(), 13 * f);
        EXPECT_LE(cut.maxX() + 6 * f, longTitle->frameOf(text("5m")).minX() + 1e-9);

        // No line limit and fitting its content: the whole message shows (a 400-wide row leaves 308 for it,
        // 51 characters of 6 a line; 200 characters take four lines of 12).
        const std::string words = std::string(200, 'a');
        const auto whole = laid(controlsPreviewRow("Inbox", words));
        EXPECT_DOUBLE_EQ(whole->frameOf(text(words)).height(), 4 * 12 * f);
        EXPECT_DOUBLE_EQ(whole->size().height, (13 + 3 + 48 + 12 + 17) * f);
    }
}

TEST(CommunicationCardControls, TheDismissButtonTakesClicksInItsWholeSquare) {
    for (const double f : { 1.0, 1.25 }) {
        SCOPED_TRACE(f);
        VirtualRunLoop loop;
        int pressed = 0;
        LaidOutView button(ui::View(CommunicationDismissButton { 28, "Dismiss", [&] { ++pressed; } }), {}, controlsEnv(f), nullptr, &loop.main());
        EXPECT_EQ(button.size(), (Size { 28 * f, 28 * f }));
        EXPECT_EQ(button.frameOf(ui::testing::symbol("xmark")).center(), (Point { 14 * f, 14 * f }));
        button.click(Point { 1, 1 });  // outside the 20-point disc
        button.click(Point { 14 * f, 14 * f });
        button.click(Point { 28 * f - 1, 28 * f - 1 });
        EXPECT_EQ(pressed, 3);
        EXPECT_TRUE(button.find(ui::testing::label("Dismiss")));
    }
}

TEST(CommunicationCardControls, TheMonogramShowsInitialsOrThePersonSymbol) {
    VirtualRunLoop loop;
    struct Case {
        std::optional<std::string> name;
        std::optional<std::string> shown;
    };
    const std::vector<Case> cases {
        { "ada byron lovelace", "AB" }, { "#1 kim", "K" }, { "+1 555 0100", std::nullopt },
        { std::nullopt, std::nullopt }, { "\u200Fرنا\u200F", "ر" },
    };
    for (const auto& c : cases) {
        LaidOutView label(ui::View(AvatarMonogramLabel { c.name, 50 }), {}, controlsEnv(1.25), nullptr, &loop.main());
        if (c.shown) {
            EXPECT_EQ(label.get(text(*c.shown)).font()->size, 0.34 * 50 * 1.25) << *c.shown;
            EXPECT_FALSE(label.find(ui::testing::symbol("person.fill")));
        } else {
            EXPECT_EQ(label.get(ui::testing::symbol("person.fill")).font()->size, 0.42 * 50 * 1.25);
        }
    }
}

TEST(NotificationCard, TheExpansionRule) {
    struct Case {
        double preview, full, limit, maximum;
        std::optional<double> expanded;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases {
        { 0, 200, 70, 400, std::nullopt },       // nothing measured yet
        { 64, 64.4, 70, 400, std::nullopt },     // fits the preview
        { 64, 64.6, 70, 400, 65 },               // rounded up
        { 64, 299.2, 70, 400, 300 },
        { 64, 299.2, 70, 120, 120 },             // capped
        { 90, 90.4, 70, 400, 91 },               // the compact limit below the preview decides
        { 64, inf, 70, 400, std::nullopt },      { nan, 200, 70, 400, std::nullopt },
        { 64, 200, 0, 400, std::nullopt },       { 64, 200, 70, 0, std::nullopt },
        { 64, 200, 70, inf, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ((NotificationBannerMeasurements { c.preview, c.full }.expandedContentHeight(c.limit, c.maximum)), c.expanded)
            << c.preview << " " << c.full << " " << c.limit << " " << c.maximum;
}

TEST(NotificationCard, TheRelativeTimestampCountsFromTheEarlierDate) {
    const Date now { 1798761600 };
    AppNotificationState n;
    n.deliveredAt = now.addingTimeInterval(-600);
    n.ingestedAt = now.addingTimeInterval(-570);
    EXPECT_EQ(AppNotificationView::timestamp(n, now), "10m");
    n.ingestedAt.reset();
    n.deliveredAt = now.addingTimeInterval(-59);
    EXPECT_EQ(AppNotificationView::timestamp(n, now), "now");
    n.deliveredAt = now.addingTimeInterval(30);  // ahead of the clock
    EXPECT_EQ(AppNotificationView::timestamp(n, now), "now");
    n.deliveredAt = now.addingTimeInterval(-7200);
    // The time of day alone, whichever space the locale data puts before the day period.
    const std::string time = communicationRelativeTimestamp(n.deliveredAt, now, "en_US_POSIX", "UTC");
    EXPECT_TRUE(time.starts_with("10:00") && time.ends_with("PM")) << time;
}

// Which icon the card asks for: an installed application's icon from a scripted workspace, the placeholder
// letter for other samples and missing applications, and a photo that does not decode falling back.
TEST(NotificationCard, TheIconRules) {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    const std::string entry = "/usr/share/applications/org.example.Mail.desktop";
    auto app = platform::sim::AppSpec::named("Mail", "org.example.Mail");
    app.bundleURL = entry;
    sim.workspace.install(app);
    sim.imageCodec.registerImage(bytesOf("icon:" + entry), platform::Bitmap::filled(64, 64, { 1, 0, 0, 1 }));
    AppIconCache::Setup setup;
    setup.lookupHost = [] { return std::string(); };
    AppIconCache cache(std::move(setup));
    cache.icon("org.example.Mail");
    for (int round = 0; round < 8; ++round) {
        ASSERT_TRUE(cache.worker().drain());
        loop.runUntilIdle();
    }
    struct Case {
        const char* name;
        std::string bundle, identifier;
        bool isPreview;
        std::optional<Bytes> photo;
        bool letter;
    };
    const std::vector<Case> cases {
        { "installed", "org.example.Mail", "n1", false, std::nullopt, false },
        { "practice sample", "org.example.Mail", "tarnwick.practice.mail", true, std::nullopt, false },
        { "settings sample", "org.example.Mail", "tarnwick.notification.preview.1", true, std::nullopt, true },
        { "not installed", "org.example.Gone", "n2", false, std::nullopt, true },
        { "undecodable photo", "org.example.Mail", "n3", false, bytesOf("not a picture"), false },
    };
    for (const auto& c : cases) {
        AppNotificationState n;
        n.bundleIdentifier = c.bundle;
        n.identifier = c.identifier;
        n.isPreview = c.isPreview;
        n.appName = "mail";
        n.contactImageData = c.photo;
        LaidOutView icon(AppNotificationView::icon(n, 34, &cache, controlsEnv(1)), {}, controlsEnv(1), nullptr, &loop.main());
        EXPECT_EQ(bool(icon.find(text("M"))), c.letter) << c.name;
        EXPECT_EQ(icon.size(), (Size { 34, 34 })) << c.name;
    }
}

AppNotificationState cardNote(std::string body, std::string title = "Inbox") {
    AppNotificationState n;
    n.rowID = 3;
    n.identifier = "n1";
    n.bundleIdentifier = "org.example.Mail";
    n.appName = "mail";
    n.title = std::move(title);
    n.body = std::move(body);
    n.deliveredAt = Date::now();
    return n;
}

struct CardReports : ::testing::Test {
    VirtualRunLoop loop;
    std::vector<std::string> events;
    std::unique_ptr<LaidOutView> card;

    AppNotificationView view(AppNotificationState state, bool expands, double maximum = 400) {
        return AppNotificationView {
            .state = std::move(state),
            .hiddenTopInset = 10,
            .allowsHoverExpansion = expands,
            .maximumContentHeight = maximum,
            .onOpen = [this] { events.push_back("open"); },
            .onDismiss = [this] { events.push_back("dismiss"); },
            .onHold = [this] { events.push_back("hold"); },
            .onRelease = [this] { events.push_back("release"); },
            .onHoverHeightChange = [this](const AppNotificationState& n, bool hovering, std::optional<double> h) {
                events.push_back(n.body.substr(0, 4) + (hovering ? " in " : " out ") + (h ? std::to_string(int(*h)) : "-"));
            },
        };
    }
    void show(AppNotificationView v) {
        if (!card) card = std::make_unique<LaidOutView>(ui::View(v), ui::ProposedSize(400, 300), controlsEnv(1), nullptr, &loop.main());
        else card->root().setContent(ui::View(v));
        loop.runUntilIdle();
        card->root().update();
        loop.runUntilIdle();
    }
    std::vector<std::string> take() { return std::exchange(events, {}); }
    // Past the hover's 0.15 s fade.
    void settle() {
        loop.advance(0.2);
        card->root().update();
        loop.runUntilIdle();
    }
};

// 400 wide: the body has 400 - 60 - 34 - 11 = 295 points, 49 characters of 6 a line.
const std::string cardShortBody = "Lunch at noon";
const std::string cardLongBody = "Long " + std::string(500, 'x');

TEST_F(CardReports, EnterLeaveAndRevisionsWithExpansion) {
    show(view(cardNote(cardLongBody), true));
    card->move({ 200, 100 });
    // The whole body's row as the measuring copy lays it out, rounded up; well under the maximum of 400.
    EXPECT_EQ(take(), (std::vector<std::string> { "Long in 190", "hold" }));
    settle();
    EXPECT_TRUE(card->find(identifier("AppNotificationView")));
    EXPECT_EQ(card->get(text("now")).opacity(), 0) << "the timestamp hides under the pointer";
    EXPECT_TRUE(card->find(ui::testing::label("Dismiss")));

    // A revision re-reports and holds again; another notification reports nothing.
    auto revised = cardNote("Long revised " + std::string(100, 'y'));
    show(view(revised, true));
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0].substr(0, 7), "Long in");
    EXPECT_EQ(events.back().substr(0, 4) == "hold" || events[1] == "hold", true);
    take();
    auto other = cardNote("Other");
    other.identifier = "n2";
    show(view(other, true));
    EXPECT_TRUE(take().empty());

    card->move({ 200, 400 });
    EXPECT_EQ(take(), (std::vector<std::string> { "Othe out -", "release" }));
    card->move({ 200, 100 });
    take();
    // Disappearing while hovered: the same pair as leaving.
    card->root().setContent(ui::View());
    loop.runUntilIdle();
    card->root().update();
    EXPECT_EQ(take(), (std::vector<std::string> { "Othe out -", "release" }));
}

TEST_F(CardReports, AShortBodyOrNoExpansionReportsNoHeightButStillHolds) {
    show(view(cardNote(cardShortBody), true));
    card->move({ 200, 100 });
    EXPECT_EQ(take(), (std::vector<std::string> { "Lunc in -", "hold" }));
    card->move({ 200, 400 });
    EXPECT_EQ(take(), (std::vector<std::string> { "Lunc out -", "release" }));

    card.reset();
    show(view(cardNote(cardLongBody), false));
    card->move({ 200, 100 });
    EXPECT_EQ(take(), (std::vector<std::string> { "Long in -", "hold" }));
    settle();
    EXPECT_EQ(card->get(text("now")).opacity(), 0);
    EXPECT_TRUE(card->find(ui::testing::label("Dismiss")));
    // The dismiss button takes its click; anywhere else the card opens, the empty top band included.
    card->click(ui::testing::label("Dismiss"));
    card->click(Point { 200, 2 });
    card->click(Point { 5, 200 });
    EXPECT_EQ(take(), (std::vector<std::string> { "dismiss", "open", "open" }));
}

TEST_F(CardReports, ALowerMaximumScrollsAndAChangeOfItReReports) {
    show(view(cardNote(cardLongBody), true, 120));
    card->move({ 200, 100 });
    EXPECT_EQ(take(), (std::vector<std::string> { "Long in 120", "hold" }));
    show(view(cardNote(cardLongBody), true, 150));
    EXPECT_EQ(take(), (std::vector<std::string> { "Long in 150" }));
}

}
}
