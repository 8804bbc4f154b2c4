/*
 * Drives the suppressor from arming a notification to covering its banner and letting it go, on a
 * simulated machine with a virtual clock. Arming starts a scan timer; a scan that finds the banner
 * leads to an installation, a further scan confirms it, and only then does the cover count as
 * active and get validated again and again. The tests change the accessibility tree, the inputs or
 * the process between these steps and then check status, arms, events and panels together. A test
 * must call `run` for timers and tasks to move on, and the scans themselves can be held back to
 * stop an installation halfway.
 */
#include <gtest/gtest.h>

#include "Foundation/Logger.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Communication/NativeNotificationBannerSuppressor.hpp"

namespace tarnwick {
namespace {

using Suppressor = NativeNotificationBannerSuppressor;
using HidingStatus = NativeNotificationBannerStatus;
using HidingReason = NativeNotificationBannerUnavailableReason;
using HidingFailure = NativeNotificationBannerFailure;
using HidingEvent = NativeNotificationBannerAttemptEvent;
using SuppressorNode = std::shared_ptr<platform::sim::SimAccessibilityElement>;

constexpr std::int32_t kSuppressorCenterPID = 612;
// Lies wholly inside the window that the fixture lists, which spans x 1000 to 1400 and y 0 to 300.
const Rect kSuppressorBanner(1040, 10, 340, 80);

// The white space around the name and after the title is deliberate: arming has to trim it before
// anything is compared. Two calls with the same identifier stand for the same notification, so
// tests may build a fresh copy to ask for its `id()`.
AppNotificationState lunchNotification(std::string identifier = "n-1") {
    AppNotificationState n;
    n.rowID = 7;
    n.identifier = std::move(identifier);
    n.bundleIdentifier = "com.apple.MobileSMS";
    n.appName = " Messages ";
    n.title = "Ana\n";
    n.body = "Lunch at noon?";
    return n;
}

// One display, the notification process running with one window over the top right corner, everything
// granted and ready; scans run in place, so a tick's whole scan happens inside it.
struct SuppressorFixture {
    VirtualRunLoop loop;
    platform::sim::SimMachine machine { loop };
    // The window list closure reads this vector at each call, so a test can change the windows
    // while the suppressor runs.
    std::vector<platform::WindowInfo> windows { { .ownerPID = kSuppressorCenterPID, .bounds = Rect(1000, 0, 400, 300) } };
    std::unique_ptr<Suppressor> suppressor;
    std::vector<std::pair<std::string, HidingEvent>> events;
    LogCapture logs;
    SuppressorNode window;
    SuppressorNode banner;
    int readsSoFar { 0 };
    // Called after each counted read with the running number, which lets a test change the tree
    // between two particular attribute reads.
    std::function<void(int)> onRead;
    // Scans from this one on wait in `heldScans` until the test runs them.
    int holdScansFrom { 1 << 20 };
    int scansDispatched { 0 };
    std::vector<std::function<void()>> heldScans;

    // With `enable` false the setting is not written at all, which tests the default and not a
    // stored false.
    explicit SuppressorFixture(bool enable = true, bool launchCenter = true) {
        machine.permissions.setTrusted(true);
        machine.permissions.setScreenCapture(true);
        // The occluder needs the notification process in this list to leave it out of the picture;
        // without it no cover could be made.
        machine.screenCapture.setContent(platform::ShareableContent {
            { { 1, Rect(0, 0, 1920, 1080) } },
            { { kSuppressorCenterPID, Suppressor::notificationCenterBundleIdentifier },
              { std::int32_t(getpid()), "com.tarnwick.Tarnwick" } } });
        machine.screenCapture.setEveryCapture(platform::Bitmap::filled(4, 4, platform::Color { 0.2, 0.3, 0.4, 1 }));
        if (launchCenter) launchNotificationCenter();
        machine.accessibility.chargeReadTimeTo(
            [this](double) {
                ++readsSoFar;
                if (onRead) onRead(readsSoFar);
            },
            1e-6);
        // Stored before the suppressor is built, so that it finds the switch on from the
        // beginning.
        if (enable) UserDefaults::standard().set(Suppressor::settingKey, true);
        suppressor = std::make_unique<Suppressor>(Suppressor::Environment {
            .dispatchScan =
                [this](std::function<void()> job) {
                    // Counting starts at 1: with `holdScansFrom` set to 2 the first scan runs in
                    // place and the second one waits.
                    if (++scansDispatched >= holdScansFrom) heldScans.push_back(std::move(job));
                    else job();
                },
            .windowList = [this] { return std::optional(windows); },
        });
        // Set before `start`, so no event can come before there is someone to record it.
        suppressor->onAttemptEvent = [this](const std::string& id, const HidingEvent& e) { events.emplace_back(id, e); };
        suppressor->start();
        // Both inputs have to be given before the status can be waiting. The island needs no call
        // here, since it counts as visible until told otherwise.
        suppressor->setIntegrationReady(true);
        suppressor->setPopupPresentationAvailable(true);
    }
    void launchNotificationCenter() {
        machine.workspace.launch({ .bundleIdentifier = Suppressor::notificationCenterBundleIdentifier,
                                   .name = "Notification Center", .processIdentifier = kSuppressorCenterPID });
    }
    // The window is made once, and each call adds another banner to it. An earlier banner stays in
    // the tree and `banner` then points to the new one, so a test that wants to replace a banner
    // has to hide the old one first.
    void showBanner(Rect frame = kSuppressorBanner, std::vector<std::string> texts = { "Ana", "Lunch at noon?" }) {
        auto app = machine.accessibility.application(kSuppressorCenterPID);
        if (!window) {
            window = app->child("AXWindows");
            window->text("AXRole", "AXWindow");
        }
        banner = window->child();
        banner->text("AXSubrole", "AXNotificationCenterBanner").text("AXRole", "AXGroup").flag("AXHidden", false);
        // The description is the application label that matching compares with the armed name; the
        // child elements below hold the title and body.
        banner->set("AXPosition", { frame.origin }).set("AXSize", { frame.size }).text("AXDescription", "Messages");
        for (auto& t : texts) banner->child()->text("AXRole", "AXStaticText").text("AXValue", std::move(t));
    }
    // Only the position changes; size, texts and element stay the same, so this is the same banner
    // at another place.
    void moveBanner(Point to) { banner->set("AXPosition", { to }); }
    void hideBanner() { banner->flag("AXHidden", true); }
    // Runs the ticks of `seconds` on the virtual clock.
    void run(double seconds) {
        // The first pass starts work that is already queued before time moves, and the last one
        // finishes the tasks that the final tick has set off.
        loop.runUntilIdle();
        loop.advance(seconds);
        loop.runUntilIdle();
    }
    // Asks the occluder and not the suppressor. Comparing this with `activeCover` shows a panel
    // that was left behind after the suppressor had let go of it.
    std::size_t coverPanels() const { return suppressor->occluder().coverCount(); }
};

TEST(BannerSuppressor, StatusFollowsTheFirstMissingInput) {
    {
        SuppressorFixture f(false);
        EXPECT_FALSE(f.suppressor->isEnabled.get()) << "the key absent, banner hiding is off";
        EXPECT_EQ(f.suppressor->status.get(), HidingStatus::off());
        EXPECT_EQ(f.suppressor->status->message(), "Native banner hiding is off.");
    }
    // Each case starts from a fixture in which everything is ready and takes one thing away, so
    // the expected reason can come from that change alone.
    struct Case {
        const char* name;
        std::function<void(SuppressorFixture&)> change;
        HidingStatus expected;
    } cases[] = {
        { "everything ready", [](SuppressorFixture&) {}, HidingStatus::waiting() },
        { "source not started", [](SuppressorFixture& f) { f.suppressor->shutdown(); },
          HidingStatus::unavailable(HidingReason::notificationSource) },
        { "source not ready", [](SuppressorFixture& f) { f.suppressor->setIntegrationReady(false); },
          HidingStatus::unavailable(HidingReason::notificationSource) },
        { "both permissions missing",
          [](SuppressorFixture& f) {
              f.machine.permissions.setTrusted(false);
              f.machine.permissions.setScreenCapture(false);
              // The new permissions are read on this call, so the status is checked without
              // waiting for a timer.
              f.suppressor->refreshPermissions();
          },
          HidingStatus::unavailable(HidingReason::accessibilityAndScreenRecording) },
        { "accessibility missing",
          [](SuppressorFixture& f) {
              f.machine.permissions.setTrusted(false);
              f.suppressor->refreshPermissions();
          },
          HidingStatus::unavailable(HidingReason::accessibility) },
        { "screen recording missing",
          [](SuppressorFixture& f) {
              f.machine.permissions.setScreenCapture(false);
              f.suppressor->refreshPermissions();
          },
          HidingStatus::unavailable(HidingReason::screenRecording) },
        { "island hidden", [](SuppressorFixture& f) { f.suppressor->setIslandVisible(false); },
          HidingStatus::unavailable(HidingReason::islandHidden) },
        { "no pop-ups", [](SuppressorFixture& f) { f.suppressor->setPopupPresentationAvailable(false); },
          HidingStatus::unavailable(HidingReason::popupDisplay) },
        { "switched off", [](SuppressorFixture& f) { f.suppressor->isEnabled = false; }, HidingStatus::off() },
        { "armed", [](SuppressorFixture& f) { f.suppressor->arm(lunchNotification()); }, HidingStatus::matching() },
        { "last arm timed out",
          [](SuppressorFixture& f) {
              // A banner with other texts must be on screen: the failure says that banners were
              // seen but none matched, which differs from seeing none at all.
              f.showBanner(kSuppressorBanner, { "Someone else", "Other text" });
              f.suppressor->arm(lunchNotification());
              // An arm lasts 6 s, so this ends just after its expiry.
              f.run(6.1);
          },
          HidingStatus::failed(HidingFailure::noMatchingBanner) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SuppressorFixture f;
        c.change(f);
        EXPECT_EQ(f.suppressor->status.get(), c.expected) << f.suppressor->status->message();
    }
    SuppressorFixture f;
    f.suppressor->isEnabled = false;
    // Switching off writes an explicit false and does not merely remove the key.
    EXPECT_EQ(UserDefaults::standard().object(Suppressor::settingKey), PlistValue(false)) << "the switch is stored";
}

TEST(BannerSuppressor, RefusesPreviewsCallsAndEmptyNotifications) {
    // Starts from a notification that would be armed and spoils one property, so nothing else can
    // be the cause of a refusal.
    const auto with = [](auto change) {
        AppNotificationState n = lunchNotification();
        change(n);
        return n;
    };
    const std::pair<const char*, AppNotificationState> refused[] = {
        { "preview", with([](AppNotificationState& n) { n.isPreview = true; }) },
        { "phone", with([](AppNotificationState& n) { n.bundleIdentifier = "com.apple.MobilePhone"; }) },
        { "video call", with([](AppNotificationState& n) { n.bundleIdentifier = "com.apple.FaceTime"; }) },
        { "no application name", with([](AppNotificationState& n) { n.appName = " \n"; }) },
        { "no texts", with([](AppNotificationState& n) { n.title = " "; n.body = "\n"; }) },
    };
    for (const auto& [name, notification] : refused) {
        SuppressorFixture f;
        f.suppressor->arm(notification);
        EXPECT_TRUE(f.suppressor->armedNotifications().empty()) << name;
        // A refused notification must not leave a timer behind either, as there would be nothing
        // for it to look for.
        EXPECT_FALSE(f.suppressor->hasScanTimer()) << name;
    }
    SuppressorFixture f;
    f.suppressor->arm(lunchNotification());
    ASSERT_EQ(f.suppressor->armedNotifications().size(), 1u);
    const auto first = f.suppressor->armedNotifications()[0];
    EXPECT_EQ(first.appName, "Messages");
    EXPECT_EQ(first.title, "Ana");
    f.run(3);
    // Arming the same notification again keeps the token and also the old expiry. After 3 s + 3.5
    // s = 6.5 s the arm is gone; a renewed one would have lasted until 9 s.
    f.suppressor->arm(lunchNotification());
    EXPECT_EQ(f.suppressor->armedNotifications().at(0).token, first.token) << "armed again within 6 s: kept";
    f.run(3.5);
    EXPECT_TRUE(f.suppressor->armedNotifications().empty());
    // Two calls to `arm`, but one attempt and therefore one event.
    ASSERT_EQ(f.events.size(), 1u);
    EXPECT_EQ(f.events[0].second, HidingEvent::failed(HidingFailure::accessibilityUnavailable))
        << "its last retry (a process without windows), not a bare time-out";
    EXPECT_FALSE(f.suppressor->hasScanTimer()) << "nothing armed: no timer";
    f.suppressor->arm(lunchNotification());
    // Once the earlier arm has expired, the same notification counts as a new attempt with a new
    // token.
    EXPECT_NE(f.suppressor->armedNotifications().at(0).token, first.token);
}

TEST(BannerSuppressor, CoversTheOneMatchingBannerAfterTheFinalReadUntilItsHardExpiry) {
    SuppressorFixture f;
    f.showBanner();
    f.suppressor->arm(lunchNotification());
    // A tenth of a second is enough for the first scan, the capture, the confirming scan and the
    // installation.
    f.run(0.1);
    ASSERT_TRUE(f.suppressor->activeCover());
    EXPECT_EQ(f.suppressor->activeCover()->frame, kSuppressorBanner);
    EXPECT_EQ(f.coverPanels(), 1u);
    EXPECT_EQ(f.suppressor->status.get(), HidingStatus::hidden());
    // The cover takes over from the arm: a notification whose banner is covered is no longer
    // searched for.
    EXPECT_TRUE(f.suppressor->armedNotifications().empty());
    ASSERT_EQ(f.events.size(), 1u);
    EXPECT_EQ(f.events[0].first, lunchNotification().id());
    EXPECT_EQ(f.events[0].second, HidingEvent::covered());
    EXPECT_TRUE(f.logs.contains("[Tarnwick] Native banner cover installed after final validation"));

    f.suppressor->disarm(lunchNotification().id());
    EXPECT_TRUE(f.suppressor->activeCover()) << "a covered banner stays covered after the card goes";
    // About 11.1 s have passed after this, still within the 12 s; the next 1.1 s bring it to 12.2
    // s and past the end.
    f.run(11);
    EXPECT_TRUE(f.suppressor->activeCover());
    f.run(1.1);
    EXPECT_FALSE(f.suppressor->activeCover()) << "12 s after the installation";
    EXPECT_EQ(f.coverPanels(), 0u);
    EXPECT_FALSE(f.suppressor->hasScanTimer());
    // Log lines may tell what happened but must not carry the title or the body of a notification.
    for (const auto& message : f.logs.messages()) {
        EXPECT_EQ(message.find("Ana"), std::string::npos);
        EXPECT_EQ(message.find("Lunch"), std::string::npos);
    }
}

// The second read sees the banner moved by `shift` points after the first read's last attribute.
TEST(BannerSuppressor, TheSecondReadMustFindTheBannerWithinThreePoints) {
    // One shift on each side of the limit: 2 points are accepted and 4 are not.
    for (const double shift : { 2.0, 4.0 }) {
        SCOPED_TRACE(shift);
        SuppressorFixture f;
        f.showBanner();
        // A trial snapshot measures how many attribute reads one pass over this tree takes, so the
        // test need not know the number and keeps working when the snapshot reads more or fewer
        // attributes.
        const int before = f.machine.accessibility.reads();
        const NativeNotificationBannerAXEnvironment env { f.machine.accessibility,
                                                          [&] { return std::optional(f.windows); } };
        (void)NativeNotificationBannerAXDriver::snapshot(env, kSuppressorCenterPID, Date::now().addingTimeInterval(1));
        const int snapshotReads = f.machine.accessibility.reads() - before;
        std::vector<ArmedNativeNotification> arms { { .token = "t", .stateID = "s", .appName = "Messages",
                                                      .title = "Ana", .body = "Lunch at noon?",
                                                      .expiresAt = Date::now().addingTimeInterval(6) } };
        // Taken after the trial snapshot, so that its reads do not count towards the moment of the
        // move.
        const int start = f.readsSoFar;
        f.onRead = [&](int n) {
            // Fires on the last read of the first pass. That pass has seen the old position
            // throughout, and the second one sees the new position from its beginning.
            if (n == start + snapshotReads) f.moveBanner(Point(kSuppressorBanner.minX(), kSuppressorBanner.minY() + shift));
        };
        // Calls the scan directly, without timer or installation, so both passes happen inside
        // this one call.
        const auto result = Suppressor::performBannerScan(env, kSuppressorCenterPID, arms);
        if (shift <= 3) {
            ASSERT_TRUE(result.matched());
            // The cover has to go where the banner is now, so the newer frame wins even within the
            // tolerance.
            EXPECT_EQ(result.matched()->frame.minY(), kSuppressorBanner.minY() + shift) << "the second read's frame";
        } else {
            ASSERT_TRUE(result.retry());
            EXPECT_EQ(*result.retry(), NativeBannerScanRetryReason::bannerChanged);
        }
    }
}

TEST(BannerSuppressor, AValidationRetryKeepsDropsOrPutsBackTheCover) {
    struct Case {
        const char* name;
        std::function<void(SuppressorFixture&)> change;
        // Validations come about every half second, so 0.5 stands for one of them and 1.0 for two.
        // A single failed one is tolerated because a banner can be missing from one reading.
        double after;
        bool covered;
        // True where the banner still stands but shows other texts: the notification is searched
        // for again instead of being given up.
        bool armPutBack;
    } cases[] = {
        { "banner still there", [](SuppressorFixture&) {}, 1.0, true, false },
        { "banner gone: one failed validation", [](SuppressorFixture& f) { f.hideBanner(); }, 0.5, true, false },
        { "banner gone: two in a row", [](SuppressorFixture& f) { f.hideBanner(); }, 1.0, false, false },
        { "a visible alert: at once",
          [](SuppressorFixture& f) {
              auto alert = f.window->child();
              alert->text("AXSubrole", "AXNotificationCenterAlert").flag("AXHidden", false);
              // The alert starts at y = 100, below the banner's end at 90. It does not touch the
              // cover and still ends it at the first validation.
              alert->set("AXPosition", { Point(1040, 100) }).set("AXSize", { Size(340, 80) });
          },
          0.5, false, false },
        { "texts changed: two in a row",
          [](SuppressorFixture& f) {
              // The old banner must be hidden first, or it would stay in the tree beside the new
              // one and still match.
              f.hideBanner();
              f.showBanner(kSuppressorBanner, { "Bo", "Something else" });
          },
          1.0, false, true },
        { "unreadable tree: kept",
          [](SuppressorFixture& f) {
              // A tree that cannot be read says nothing about the banner, so it does not count as
              // a failed validation, however often it happens within this second.
              f.machine.accessibility.application(kSuppressorCenterPID)->failing("AXWindows");
          },
          1.0, true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SuppressorFixture f;
        f.showBanner();
        f.suppressor->arm(lunchNotification());
        f.run(0.1);
        ASSERT_TRUE(f.suppressor->activeCover());
        // Remembered before the change, because the cover may be gone afterwards.
        const Date hardExpiry = f.suppressor->activeCover()->hardExpiresAt;
        c.change(f);
        f.run(c.after);
        EXPECT_EQ(bool(f.suppressor->activeCover()), c.covered);
        EXPECT_EQ(f.coverPanels(), c.covered ? 1u : 0u);
        EXPECT_EQ(f.suppressor->armedNotifications().size(), c.armPutBack ? 1u : 0u);
        if (c.armPutBack) {
            // The arm that is put back carries the first cover's end with it, so a later cover
            // cannot outlast the original 12 s.
            EXPECT_EQ(f.suppressor->armedNotifications()[0].coverDeadline, hardExpiry);
        }
    }
}

TEST(BannerSuppressor, AMovedBannerIsCoveredAgainUntilTheSameHardExpiry) {
    SuppressorFixture f;
    f.showBanner();
    f.suppressor->arm(lunchNotification());
    f.run(0.1);
    ASSERT_TRUE(f.suppressor->activeCover());
    const Date hardExpiry = f.suppressor->activeCover()->hardExpiresAt;
    // A move of 40 points is well beyond the tolerance of 3, so the old cover no longer fits.
    f.moveBanner(Point(1040, 50));
    f.run(0.5);
    ASSERT_TRUE(f.suppressor->activeCover()) << "covered again at its new place";
    EXPECT_EQ(f.suppressor->activeCover()->frame.minY(), 50);
    // The end stays where the first cover set it. A banner that keeps moving could otherwise be
    // covered without limit.
    EXPECT_EQ(f.suppressor->activeCover()->hardExpiresAt, hardExpiry);
    EXPECT_EQ(f.coverPanels(), 1u);
    f.run(hardExpiry.timeIntervalSince(Date::now()) + 0.1);
    EXPECT_FALSE(f.suppressor->activeCover());
}

TEST(BannerSuppressor, ArmingAnotherRemovesTheCoverAndDisarmingAnInstallationCancelsIt) {
    SuppressorFixture f;
    f.showBanner();
    f.suppressor->arm(lunchNotification());
    f.run(0.1);
    ASSERT_TRUE(f.suppressor->activeCover());
    // The second notification differs only in its identifier; the cover ends with the call itself,
    // before any scan has run for it.
    f.suppressor->arm(lunchNotification("n-2"));
    EXPECT_FALSE(f.suppressor->activeCover()) << "one banner covered at a time";
    EXPECT_EQ(f.coverPanels(), 0u);

    // An unknown identifier must leave the other arms alone.
    f.suppressor->disarm("not armed");
    EXPECT_EQ(f.suppressor->armedNotifications().size(), 1u);

    SuppressorFixture g;
    g.showBanner();
    g.holdScansFrom = 2;  // the final confirmation waits
    g.suppressor->arm(lunchNotification());
    g.run(0.1);
    // The first scan has found the banner and the second one is held, so the installation stays
    // open until the test runs it.
    ASSERT_TRUE(g.suppressor->isInstalling());
    EXPECT_EQ(g.suppressor->status.get(), HidingStatus::matching());
    g.suppressor->disarm(lunchNotification().id());
    // The held scan answers after the disarming and still finds a matching banner. Its result
    // belongs to a cancelled installation and must not bring up a cover.
    for (auto& job : g.heldScans) job();
    g.loop.runUntilIdle();
    EXPECT_FALSE(g.suppressor->isInstalling());
    EXPECT_FALSE(g.suppressor->activeCover());
    EXPECT_EQ(g.coverPanels(), 0u);
    ASSERT_EQ(g.events.size(), 1u);
    // The attempt had begun, so it reports its end, exactly once and as interrupted.
    EXPECT_EQ(g.events[0].second, HidingEvent::failed(HidingFailure::interrupted));
}

TEST(BannerSuppressor, TheNotificationProcessQuittingDuringAnInstallationLeavesNoCover) {
    SuppressorFixture f;
    f.showBanner();
    f.holdScansFrom = 2;
    f.suppressor->arm(lunchNotification());
    f.run(0.1);
    ASSERT_TRUE(f.suppressor->isInstalling());
    // The process goes while the confirmation is waiting. The arm, the installation and the stored
    // process number all have to go with it, since the late result refers to a process that no
    // longer exists.
    f.machine.workspace.quit(kSuppressorCenterPID);
    for (auto& job : f.heldScans) job();
    f.loop.runUntilIdle();
    EXPECT_FALSE(f.suppressor->activeCover());
    EXPECT_EQ(f.coverPanels(), 0u);
    EXPECT_TRUE(f.suppressor->armedNotifications().empty());
    EXPECT_FALSE(f.suppressor->notificationCenterPID());
    ASSERT_EQ(f.events.size(), 1u);
    EXPECT_EQ(f.events[0].second, HidingEvent::failed(HidingFailure::interrupted));
}

TEST(BannerSuppressor, WithoutANotificationProcessItRetriesOnceLoggedAndStopsWhenTheArmEnds) {
    SuppressorFixture f(true, false);
    f.suppressor->arm(lunchNotification());
    EXPECT_EQ(f.suppressor->status.get(), HidingStatus::matching());
    // Several ticks pass here and `refreshScanning` adds another attempt; all of them meet the
    // same obstacle, which is logged just once.
    f.run(2);
    f.suppressor->refreshScanning();
    int retries = 0;
    for (const auto& m : f.logs.messages())
        if (m == "[Tarnwick] Native banner cover retry: Notification Center process unavailable") ++retries;
    EXPECT_EQ(retries, 1) << "once per retry and arm";
    // Together 6.1 s, just past the life of the arm, which takes the timer with it.
    f.run(4.1);
    EXPECT_FALSE(f.suppressor->hasScanTimer()) << "no timer once nothing is armed";
    EXPECT_EQ(f.suppressor->status.get(), HidingStatus::failed(HidingFailure::notificationCenterUnavailable));
    EXPECT_EQ(f.suppressor->status->message(), "Last attempt: Notification Center is unavailable.");
    // Without a process number there is no tree to ask for, so the accessibility interface is not
    // touched.
    EXPECT_EQ(f.machine.accessibility.reads(), 0);

    f.suppressor->arm(lunchNotification("n-2"));
    f.suppressor->refreshScanning();
    // The loop below goes through the whole log again, so the count starts anew and includes the
    // line of the first arm: one for each arm makes two.
    retries = 0;
    for (const auto& m : f.logs.messages())
        if (m == "[Tarnwick] Native banner cover retry: Notification Center process unavailable") ++retries;
    EXPECT_EQ(retries, 2) << "a new arm logs it again";
    // No further call to the suppressor follows: it has to notice the launch through the workspace
    // by itself while the second arm is still alive.
    f.launchNotificationCenter();
    f.loop.runUntilIdle();
    EXPECT_EQ(f.suppressor->notificationCenterPID(), kSuppressorCenterPID) << "its launch resumes scanning";
}

}
}
