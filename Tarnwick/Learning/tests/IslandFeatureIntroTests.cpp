// The feature intros: each topic's heading and points with the edge name put in as given, the sample buttons
// and when they show, the try button's two states, the points' text opacity, and the heroes each topic gets
// with their constants.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Communication/CallWindowMirrorService.hpp"
#include "Tarnwick/Communication/CameraPreviewService.hpp"
#include "Tarnwick/Learning/IslandFeatureHero.hpp"
#include "Tarnwick/Learning/IslandFeatureIntro.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/Accessibility.hpp"

namespace tarnwick {
namespace {

using Topic = IslandLearningTopic;
using SampleKind = IslandViewModel::CommunicationPreviewKind;
using ui::testing::LaidOutView;
using ui::testing::symbol;
using ui::testing::text;

// The loops over topics cover just what is listed here, so a new topic has to be added by hand to
// be tested.
const Topic allTopics[] = { Topic::navigation, Topic::widgets, Topic::notifications, Topic::files,
                            Topic::passwords,  Topic::apps,    Topic::lockScreen };

struct FeatureIntro : ::testing::Test {
    // The machine and the views are built on this loop, so it is declared first and destroyed
    // last.
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };

    // Gives the view to the caller, so several can exist side by side in one test. The update
    // after the loop is idle brings in changes that were published while it ran.
    std::unique_ptr<LaidOutView> show(ui::View view, ui::ColorScheme scheme = ui::ColorScheme::light) {
        ui::Environment env;
        env.set<ui::ColorSchemeKey>(scheme);
        auto shown = std::make_unique<LaidOutView>(std::move(view), ui::ProposedSize(640, 900), env, nullptr, &loop.main());
        loop.runUntilIdle();
        shown->root().update();
        return shown;
    }
    // Hints are not drawn as text, so they are searched for in the accessibility tree, from the
    // root down through all children.
    static bool hasHint(const LaidOutView& v, const std::string& hint) {
        bool found = false;
        const std::function<void(const ui::AccessibilityNode&)> walk = [&](const ui::AccessibilityNode& n) {
            found = found || n.hint == hint;
            for (const auto& child : n.children) walk(child);
        };
        walk(ui::accessibilityTree(v.root()));
        return found;
    }
};

TEST_F(FeatureIntro, EveryTopicShowsItsHeadingAndPointsWithTheEdgeNameAsGiven) {
    for (const Topic topic : allTopics) {
        SCOPED_TRACE(int(topic));
        const auto v = show(IslandFeatureIntro { .topic = topic, .edgeName = "right", .accessory = ui::Text("Accessory") });
        const auto heading = IslandFeatureIntro::heading(topic);
        EXPECT_TRUE(v->find(text(heading.title)));
        EXPECT_TRUE(v->find(text(heading.subtitle)));
        const auto points = IslandFeatureIntro::points(topic, "right");
        // Navigation has a heading but no points; the loop below then has nothing to check for it.
        EXPECT_EQ(points.size(), topic == Topic::navigation ? 0u : 3u);
        for (const auto& p : points) {
            EXPECT_TRUE(v->find(text(p.title))) << p.title;
            EXPECT_TRUE(v->find(text(p.text))) << p.text;
            EXPECT_TRUE(v->find(symbol(p.symbol))) << p.symbol;
        }
        // The accessory is shown for every topic, navigation included.
        EXPECT_TRUE(v->find(text("Accessory")));
    }
    // The name goes into the sentence untouched: it is not trimmed, its case is kept, and an empty
    // name simply leaves two spaces in a row.
    for (const std::string edge : { "right", "bottom", "Left ", "" }) {
        const auto points = IslandFeatureIntro::points(Topic::apps, edge);
        EXPECT_EQ(points.at(2).text, "Move to the " + edge + " edge of the screen, even with the island closed.");
    }
}

TEST_F(FeatureIntro, TextsNameThisDesktopsLoginPasswordAndComputer) {
    const auto passwords = IslandFeatureIntro::points(Topic::passwords, "left");
    EXPECT_EQ(passwords.at(1), (IslandFeatureIntro::Point { "key.fill", "Login password",
                                                             "The island keeps an encrypted copy, unlocked with your login password." }));
    for (const Topic topic : allTopics) {
        const auto heading = IslandFeatureIntro::heading(topic);
        // Symbol names are joined in along with the words, so a "touchid" symbol is caught just
        // like the text. The search respects case and also matches inside longer words, so any
        // word containing "Mac" would fail.
        std::string all = heading.title + heading.subtitle;
        for (const auto& p : IslandFeatureIntro::points(topic, "left")) all += p.symbol + p.title + p.text;
        for (const char* word : { "Touch ID", "touchid", "Mac", "Keychain" }) EXPECT_EQ(all.find(word), std::string::npos) << word;
    }
    const auto hero = show(IslandFeatureHero { Topic::passwords });
    EXPECT_TRUE(hero->find(text("Login password")));
    EXPECT_TRUE(hero->find(symbol("key.fill")));
    EXPECT_FALSE(hero->find(symbol("touchid")));
}

// Both conditions count: the topic must be notifications and a sender must be given. The table
// drops one at a time.
TEST_F(FeatureIntro, OnlyTheNotificationsIntroWithASenderShowsTheSampleButtons) {
    std::vector<SampleKind> sent;
    const auto send = [&](SampleKind k) { sent.push_back(k); };
    const struct {
        Topic topic;
        bool withSender;
        bool shown;
    } cases[] = {
        { Topic::notifications, true, true },
        { Topic::notifications, false, false },
        { Topic::widgets, true, false },
        { Topic::lockScreen, true, false },
    };
    for (const auto& c : cases) {
        // Topic times ten plus the sender flag gives each row its own number in a failure message.
        SCOPED_TRACE(int(c.topic) * 10 + c.withSender);
        // The cast gives both branches one type; the null branch becomes an empty function, which
        // stands for no sender.
        const auto v = show(IslandFeatureIntro { .topic = c.topic, .sendSample = c.withSender ? std::function<void(SampleKind)>(send) : nullptr });
        for (const char* title : { "Notification", "Message", "Call" }) EXPECT_EQ(bool(v->find(text(title))), c.shown) << title;
    }

    // Each button sends its own kind once; there is no FaceTime button.
    const auto v = show(IslandFeatureIntro { .topic = Topic::notifications, .sendSample = send });
    // One view takes all three presses, and the comparison below then checks kind, order and that
    // nothing was sent twice.
    for (const char* title : { "Notification", "Message", "Call" }) ASSERT_TRUE(v->click(text(title))) << title;
    EXPECT_EQ(sent, (std::vector<SampleKind> { SampleKind::notification, SampleKind::message, SampleKind::phoneCall }));
    EXPECT_FALSE(v->find(text("FaceTime")));
    for (const char* hint : { "Send a sample notification to your island", "Send a sample message to your island",
                              "Send a sample call to your island" })
        EXPECT_TRUE(hasHint(*v, hint)) << hint;

    // Both call kinds stage the practice call.
    EXPECT_EQ(practiceCardKind(SampleKind::phoneCall), IslandPresentation::PracticeCardKind::call);
    // The call that has no button still maps to a card, so the mapping is checked directly and not
    // by a press.
    EXPECT_EQ(practiceCardKind(SampleKind::faceTime), IslandPresentation::PracticeCardKind::call);
    EXPECT_EQ(practiceCardKind(SampleKind::message), IslandPresentation::PracticeCardKind::message);
}

TEST_F(FeatureIntro, TheTryButtonSwapsLabelAndStyleOnceTheTopicWasPracticedAndRunsItsActionEitherWay) {
    int runs = 0;
    for (const bool practiced : { false, true }) {
        SCOPED_TRACE(practiced);
        const auto v = show(IslandLessonTryButton { .isPracticed = practiced, .title = "Try it", .againTitle = "Try again", .action = [&] { ++runs; } });
        const std::string shown = practiced ? "Try again" : "Try it";
        // The two labels exclude each other: before practice only "Try it" is there, afterwards
        // only "Try again".
        EXPECT_FALSE(v->find(text(practiced ? "Try it" : "Try again")));
        EXPECT_EQ(bool(v->find(symbol("arrow.counterclockwise"))), practiced);
        // The gradient style writes white semibold, the secondary one primary medium.
        const auto label = v->get(text(shown));
        EXPECT_EQ(label.font()->weight, practiced ? ui::Weight::medium : ui::Weight::semibold);
        // White text is expected exactly when the topic has not been practised, which tells the
        // two styles apart along with the weight.
        EXPECT_EQ(label.color() == ui::Color::white, !practiced);
        // The counter runs on through both rounds, so each press is measured against the value
        // just before it.
        const int before = runs;
        ASSERT_TRUE(v->click(text(shown)));
        EXPECT_EQ(runs, before + 1);
    }
}

TEST_F(FeatureIntro, PointTextsAreDimmerInTheLightScheme) {
    // The second point's body text stands in for all of them; it is used to find the text in
    // either scheme.
    const std::string sentence = IslandFeatureIntro::points(Topic::files, "left").at(1).text;
    for (const auto& [scheme, opacity] : { std::pair { ui::ColorScheme::light, 0.60 }, std::pair { ui::ColorScheme::dark, 0.64 } }) {
        const auto v = show(IslandFeatureIntro { .topic = Topic::files }, scheme);
        const auto match = v->get(text(sentence));
        // The dimming may sit in the colour's alpha or in the view's opacity, so the product of
        // the two is compared.
        EXPECT_NEAR(match.color()->rgba.alpha * match.opacity(), opacity, 0.001) << int(scheme);
    }
}

TEST_F(FeatureIntro, EachTopicGetsItsOwnHero) {
    const struct {
        Topic topic;
        std::vector<std::string> texts;
        std::vector<std::string> absent;
    } cases[] = {
        { Topic::notifications, { "Design review", "Are we still on for lunch tomorrow?", "Audio call" }, {} },
        { Topic::files, { "Weekend Plans.pdf", "Beach.png", "Share", "Copy To\u2026", "Move To\u2026" }, {} },
        // The first three logins, never a password.
        { Topic::passwords, { "Garden Club", "Book Nook", "Trailhead", "Passwords" }, { "Corner Bakery", "blueberry-copper-53" } },
        { Topic::apps, { "Notes \u00B7 Weekend Plans", "Notes \u00B7 Groceries", "Current" }, { "Mail \u00B7 Inbox" } },
        { Topic::lockScreen, { "Wednesday, September 23", "9:41" }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.topic));
        const auto v = show(IslandFeatureHero { c.topic });
        for (const auto& t : c.texts) EXPECT_TRUE(v->find(text(t))) << t;
        for (const auto& t : c.absent) EXPECT_FALSE(v->find(text(t))) << t;
    }
    // Navigation has no hero, and the empty view must take no space.
    EXPECT_EQ(show(IslandFeatureHero { Topic::navigation })->size(), (Size { 0, 0 }));

    const auto passwords = show(IslandFeatureHero { Topic::passwords });
    // One row of eight dots for each of the three logins, so no password length can be read from
    // them.
    EXPECT_EQ(passwords->findAll(text("\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022")).size(), 3u);
    EXPECT_TRUE(passwords->find(text("G")) && passwords->find(text("B")) && passwords->find(text("T"))) << "the monograms";

    // No application is installed here: five symbols in their 38-point frames, two badges of 2.
    const auto apps = show(IslandFeatureHero { Topic::apps });
    const auto symbols = apps->findAll(symbol("app.fill"));
    ASSERT_EQ(symbols.size(), 5u);
    // The extra 0.01 allows for rounding in the layout; the frames are meant to be 38 points wide.
    for (const auto& s : symbols) EXPECT_LE(s.frame().width(), 38.01);
    // Two of the five apps have a window count of 2, hence two badges.
    EXPECT_EQ(apps->findAll(text("2")).size(), 2u);
    EXPECT_EQ(apps->findAll(text("Current")).size(), 1u);
}

TEST_F(FeatureIntro, TheCallHerosServicesAreMadeButNeverStarted) {
    const auto v = show(IslandFeatureHero { Topic::notifications });
    // Five seconds of virtual time give a delayed start the chance to show itself before the flags
    // are read.
    loop.advance(5);
    loop.runUntilIdle();
    EXPECT_FALSE(heroCameraPreview().isRunning.get());
    EXPECT_FALSE(heroCallWindowMirror().hasFrames.get());
    // Each call must return the same service, or the checks above would look at a different one
    // from the hero's.
    EXPECT_EQ(&heroCameraPreview(), &heroCameraPreview());
}

TEST(FeatureHeroConstants, AreBuiltOnceAndTheHairlinesSnapToDevicePixels) {
    const auto& files = heroSampleFiles();
    ASSERT_EQ(files.size(), 2u);
    // Comparing addresses shows that the list is built once and then shared. The ids below must
    // differ so the two files can be told apart.
    EXPECT_EQ(&files, &heroSampleFiles());
    EXPECT_NE(files[0].entry.id, files[1].entry.id);
    EXPECT_EQ(files[0].entry.url, "/Sample/Weekend Plans.pdf");
    EXPECT_EQ(files[1].entry.byteCount, 2400000);
    // The order is part of the check. These five apps match the five symbols counted in the hero.
    EXPECT_EQ(heroRecentApps(), (std::vector<std::string> { "com.apple.Notes", "com.apple.mail", "com.apple.iCal", "com.apple.Maps", "com.apple.Photos" }));
    EXPECT_EQ(heroWindowCounts(), (std::map<std::string, int> { { "com.apple.Notes", 2 }, { "com.apple.mail", 2 } }));

    // Away from factor 1 the width is 0.8 times factor times display scale in pixels, rounded to
    // at least one and divided by the scale. At factor 1 that step is skipped: on a scale of 2 it
    // would turn 1.6 pixels into 2 and give 1.0 instead of 0.8.
    const struct {
        double factor, displayScale, width;
    } cases[] = {
        { 1, 2, 0.8 }, { 1, 1, 0.8 }, { 1, 3, 0.8 },  // exact at the design factor, whatever the display
        { 1.25, 2, 1.0 },                            // 2 pixels
        { 0.5, 1, 1.0 },                             // 0.4 pixels rounds to none: one pixel
        { 0.75, 2, 0.5 },                            // 1.2 pixels: one
        { 1.5, 3, 4.0 / 3 },                         // 3.6 pixels: four
        { 0.625, 2, 0.5 },                           // exactly 1 pixel
        { 1.5625, 2, 1.5 },                          // 2.5 pixels, half away from zero: three
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(heroCardHairline({ c.factor, c.displayScale }), c.width) << c.factor << " at " << c.displayScale;
}

}
}
