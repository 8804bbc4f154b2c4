#include <gtest/gtest.h>

#include <algorithm>

#include "Foundation/Uuid.hpp"
#include "Platform/Sim/SimWorkspace.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Tarnwick/Communication/NativeNotificationLiveIntake.hpp"
#include "Tarnwick/Communication/NotificationApplicationNames.hpp"

namespace tarnwick {
namespace {

using Rejection = NativeNotificationLiveRejection;
using App = NativeNotificationLiveApplication;
const Date kIntakeT0 = Date::fromTimeIntervalSinceReferenceDate(810000000);

NativeNotificationLiveSnapshot bannerOf(std::string root, std::vector<std::string> texts, std::vector<std::string> labels = {}) {
    return NativeNotificationLiveSnapshot::complete(NativeNotificationLiveBanner { std::move(root), std::move(labels), std::move(texts) });
}
const NativeNotificationLiveSnapshot kEmptyScreen = NativeNotificationLiveSnapshot::complete(std::nullopt);

// An intake past its baseline, over a catalog of four applications.
struct IntakeFixture {
    NativeNotificationLiveIntake intake;
    std::vector<App> apps { { "com.apple.MobileSMS", "Messages" }, { "com.apple.mail", "Mail" }, { "com.apple.Notes", "Notes" },
                            { "com.apple.mobilephone", "Phone" } };
    IntakeFixture() { intake.evaluate(kEmptyScreen, apps, kIntakeT0); }
    std::optional<NativeNotificationLiveCandidate> see(const NativeNotificationLiveSnapshot& s, double at = 0) {
        return intake.evaluate(s, apps, kIntakeT0.addingTimeInterval(at));
    }
};

TEST(LiveIntake, TitlesBodiesAndRejectionsOfOneBannerEach) {
    struct Case {
        const char* name;
        NativeNotificationLiveSnapshot snapshot;
        std::optional<std::pair<std::string, std::string>> titleBody;
        std::optional<Rejection> rejection;
        std::string bundle = {};
    };
    const std::vector<Case> cases {
        { "name and time label dropped", bannerOf("Messages, Anna, Lunch at noon?", { "Messages", "Anna", "Lunch at noon?", "now" }),
          std::pair<std::string, std::string> { "Anna", "Lunch at noon?" }, std::nullopt, "com.apple.MobileSMS" },
        { "only the name's text remains", bannerOf("Mail", { "Mail", "Invoice", "5m ago" }), std::nullopt,
          Rejection::ambiguousTextLayout },
        { "no name nor label", bannerOf("Notes, Title, Body", { "Title", "Body" }),
          std::pair<std::string, std::string> { "Title", "Body" }, std::nullopt, "com.apple.Notes" },
        { "several body lines", bannerOf("Notes", { "T", "one", "  two\n lines " }),
          std::pair<std::string, std::string> { "T", "one \u2014 two lines" }, std::nullopt },
        { "mirrored", bannerOf("Messages", { "Anna", "Hi" }, { "From your iPhone" }), std::nullopt, Rejection::mirroredOrigin },
        { "mirrored by root", bannerOf("Mail, Mirrored iPhone Notification", { "A", "B" }), std::nullopt, Rejection::mirroredOrigin },
        { "phone", bannerOf("Phone", { "Anna", "Missed call" }), std::nullopt, Rejection::protectedApplication },
        { "redacted", bannerOf("Notes", { "New Notification" }), std::nullopt, Rejection::redactedContent },
        { "unknown", bannerOf("Calendar", { "Standup", "in 5 minutes" }), std::nullopt, Rejection::unknownApplication },
        { "by bundle identifier", bannerOf("com.apple.mail notification, Hi", { "Hi", "There" }),
          std::pair<std::string, std::string> { "Hi", "There" }, std::nullopt, "com.apple.mail" },
        { "name then nothing", bannerOf("Notes", { "Notes" }), std::nullopt, Rejection::ambiguousTextLayout },
    };
    for (const auto& c : cases) {
        IntakeFixture f;
        const auto candidate = f.see(c.snapshot, 1);
        EXPECT_EQ(f.intake.lastRejection, c.rejection) << c.name;
        ASSERT_EQ(candidate.has_value(), c.titleBody.has_value()) << c.name;
        if (!candidate) continue;
        EXPECT_EQ(candidate->title, c.titleBody->first) << c.name;
        EXPECT_EQ(candidate->body, c.titleBody->second) << c.name;
        if (!c.bundle.empty()) EXPECT_EQ(candidate->bundleIdentifier, c.bundle) << c.name;
        EXPECT_EQ(candidate->observedAt, kIntakeT0.addingTimeInterval(1)) << c.name;
        EXPECT_TRUE(Uuid::parse(candidate->appearanceID)) << c.name;
    }
}

TEST(LiveIntake, TimeLabels) {
    for (const char* label : { "now", "Just now", "2 hours ago", "3m", "1 day", "Yesterday", "10 secs" })
        EXPECT_TRUE(NativeNotificationLiveIntake::isTimeLabel(NativeNotificationLiveIntake::keyText(label))) << label;
    for (const char* label : { "2 hours later", "m3", "tomorrow", "" })
        EXPECT_FALSE(NativeNotificationLiveIntake::isTimeLabel(NativeNotificationLiveIntake::keyText(label))) << label;
}

TEST(LiveIntake, TheBannerOnScreenAtTheStartIsTheBaselineAndComesBackAsNew) {
    NativeNotificationLiveIntake intake;
    const std::vector<App> apps { { "com.apple.Notes", "Notes" } };
    const auto banner = bannerOf("Notes", { "Title", "Body" });
    EXPECT_FALSE(intake.evaluate(banner, apps, kIntakeT0));
    EXPECT_FALSE(intake.evaluate(banner, apps, kIntakeT0));
    EXPECT_FALSE(intake.lastRejection);
    EXPECT_FALSE(intake.evaluate(kEmptyScreen, apps, kIntakeT0));
    EXPECT_TRUE(intake.evaluate(banner, apps, kIntakeT0));
    // The same banner, also with other white space, is taken in once.
    EXPECT_FALSE(intake.evaluate(bannerOf("Notes", { " Title ", "Body\n" }), apps, kIntakeT0));
    // A failed scan forgets nothing.
    EXPECT_FALSE(intake.evaluate(NativeNotificationLiveSnapshot::unavailable(), apps, kIntakeT0));
    EXPECT_FALSE(intake.evaluate(banner, apps, kIntakeT0));
}

TEST(LiveIntake, AnUnknownBannerWaitsForTheCatalogAndKeepsItsFirstSighting) {
    IntakeFixture f;
    const auto banner = bannerOf("Calendar", { "Standup", "in 5 minutes" });
    EXPECT_FALSE(f.see(banner, 1));
    EXPECT_EQ(f.intake.lastRejection, Rejection::unknownApplication);
    EXPECT_FALSE(f.see(banner, 2));
    EXPECT_FALSE(f.intake.lastRejection);
    f.apps.push_back({ "com.apple.iCal", "Calendar" });
    const auto candidate = f.see(banner, 3);
    ASSERT_TRUE(candidate);
    EXPECT_EQ(candidate->observedAt, kIntakeT0.addingTimeInterval(1));
    EXPECT_EQ(candidate->bundleIdentifier, "com.apple.iCal");
    EXPECT_FALSE(f.see(banner, 4));
}

TEST(LiveIntake, AmbiguityCountsBundleIdentifiersIgnoringCase) {
    IntakeFixture f;
    f.apps = { { "com.a.Notes", "Notes" }, { "COM.A.NOTES", "Notes" } };
    EXPECT_TRUE(f.see(bannerOf("Notes", { "T", "B" })));
    f.apps.push_back({ "com.b.notes", "Notes" });
    EXPECT_FALSE(f.see(bannerOf("Notes", { "T2", "B" })));
    EXPECT_EQ(f.intake.lastRejection, Rejection::ambiguousApplication);
    f.apps = { { "com.b.FaceTime", "Calls" } };
    EXPECT_FALSE(f.see(bannerOf("Calls", { "T3", "B" })));
    EXPECT_EQ(f.intake.lastRejection, Rejection::protectedApplication);
}

TEST(LiveIntake, SixtyFourBannersFillTheMemoryUntilTheScreenIsFree) {
    IntakeFixture f;
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(f.see(bannerOf("Notes", { "T" + std::to_string(i), "B" })));
    EXPECT_FALSE(f.see(bannerOf("Notes", { "T64", "B" })));
    EXPECT_EQ(f.intake.lastRejection, Rejection::appearanceLimit);
    EXPECT_FALSE(f.see(bannerOf("Notes", { "T3", "B" })));
    EXPECT_FALSE(f.intake.lastRejection);
    f.see(kEmptyScreen);
    EXPECT_TRUE(f.see(bannerOf("Notes", { "T64", "B" })));
}

TEST(ApplicationNames, DisplayNamesFromTheWorkspaceOrTheIdentifier) {
    VirtualRunLoop loop;
    platform::sim::SimWorkspace workspace(loop);
    auto spec = platform::sim::AppSpec::named("Mail App", "com.apple.mail");
    spec.bundleURL = "/usr/share/applications/mail.desktop";
    workspace.install(spec);
    auto nameless = platform::sim::AppSpec::named("", "org.example.tool");
    nameless.bundleURL = "/opt/Tool Box.app";
    workspace.install(nameless);
    const std::vector<std::pair<std::string, std::string>> cases {
        { "com.apple.mail", "Mail App" },
        { "org.example.tool", "Tool Box" },
        { "com.apple.MobileSMS", "Messages" },
        { "com.apple.mobilephone", "Phone" },
        { "com.example.cool-notes_iOS", "Cool Notes" },
        { "com.example.myApp-beta", "myApp Beta" },
        { "...", "..." },
        { "com.example.ios", "ios" },
    };
    for (const auto& [identifier, name] : cases) EXPECT_EQ(applicationDisplayName(&workspace, identifier), name) << identifier;
}

TEST(ApplicationNames, TheCatalogLeavesOutCallsAndSystemEntriesAndHoldsThisApplication) {
    VirtualRunLoop loop;
    platform::sim::SimWorkspace workspace(loop);
    workspace.launch(platform::sim::AppSpec::named("Notes", "com.apple.Notes"));
    workspace.launch(platform::sim::AppSpec::named("FaceTime", "com.apple.FaceTime"));
    const auto catalog = liveApplicationCatalog(&workspace,
                                                { "_system_center_:com.apple.x", "com.apple.mobilephone", "com.zeta.app", "com.alpha.app" },
                                                "HV.Tarnwick");
    std::vector<std::string> ids;
    for (const auto& app : catalog) ids.push_back(app.bundleIdentifier);
    std::vector<std::string> expected { "HV.Tarnwick", "com.alpha.app", "com.apple.Notes", "com.zeta.app" };
    if (auto self = workspace.currentApplication()->bundleIdentifier()) expected.push_back(*self);
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(catalog.at(std::find(ids.begin(), ids.end(), "com.apple.Notes") - ids.begin()).name, "Notes");
}

}
}
