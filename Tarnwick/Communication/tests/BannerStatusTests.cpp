/*
 * Covers the value types that report on banner hiding: the status and its sentence, the tracker
 * that turns attempts into events, the description of a failed snapshot and the limiter for
 * repeated log lines. The tracker maps a token for each arming to the notification's own
 * identifier, so that several armings lead to one report. Time is passed in as dates, hence no
 * clock or run loop is needed.
 */
#include <gtest/gtest.h>

#include "Tarnwick/Communication/NativeNotificationBannerStatus.hpp"

namespace tarnwick {
namespace {

using BannerStatus = NativeNotificationBannerStatus;
using Failure = NativeNotificationBannerFailure;
using Reason = NativeNotificationBannerUnavailableReason;
using Event = NativeNotificationBannerAttemptEvent;
using Observation = NativeNotificationBannerAttemptObservation;

TEST(BannerStatus, EachCaseShowsItsSentence) {
    // Only failures carry the words "Last attempt:", since they speak of something past; the other
    // sentences describe the present state. The bytes at the end of the matching sentence are one
    // ellipsis character in UTF-8, not three dots.
    const std::vector<std::pair<BannerStatus, std::string>> cases {
        { BannerStatus::failed(Failure::timedOut), "Last attempt: The native banner could not be hidden in time." },
        { BannerStatus::failed(Failure::interrupted),
          "Last attempt: The Island notification ended before its native banner was hidden." },
        { BannerStatus::unavailable(Reason::popupDisplay), "No Island display is available for notifications." },
        { BannerStatus::unavailable(Reason::accessibilityAndScreenRecording),
          "Accessibility and Screen Recording access are needed." },
        { BannerStatus::off(), "Native banner hiding is off." },
        { BannerStatus::waiting(), "Waiting for an Island notification." },
        { BannerStatus::matching(), "Looking for a matching native banner\xE2\x80\xA6" },
        { BannerStatus::hidden(), "A matching native banner is covered." },
    };
    for (const auto& [status, sentence] : cases) EXPECT_EQ(status.message(), sentence);
}

TEST(BannerStatus, EqualityComparesThePayloadOnlyWhereACaseCarriesOne) {
    EXPECT_EQ(BannerStatus::failed(Failure::noMatchingBanner), BannerStatus::failed(Failure::noMatchingBanner));
    EXPECT_NE(BannerStatus::failed(Failure::noMatchingBanner), BannerStatus::failed(Failure::bannerChanged));
    EXPECT_NE(BannerStatus::failed(Failure::noMatchingBanner), BannerStatus::unavailable(Reason::accessibility));
    EXPECT_NE(BannerStatus::unavailable(Reason::accessibility), BannerStatus::unavailable(Reason::screenRecording));
    EXPECT_EQ(BannerStatus::off(), BannerStatus::off());
    EXPECT_NE(BannerStatus::off(), BannerStatus::waiting());
    // A payload left over in a case without one does not count.
    BannerStatus waiting = BannerStatus::waiting();
    // The payload can be written from outside, so a comparison of every field would call these two
    // different.
    waiting.failure = Failure::timedOut;
    EXPECT_EQ(waiting, BannerStatus::waiting());
}

TEST(BannerAttemptTracker, AReArmedNotificationReportsOnlyOnce) {
    NativeNotificationBannerAttemptTracker tracker;
    tracker.begin("t1", "s");
    tracker.recordFailure(Failure::noMatchingBanner, { "t1" });
    // The second arming has the same identifier "s" and takes the place of "t1", including its
    // recorded failure. Once "t2" is covered, "s" has been reported, and finishing either token
    // must add nothing.
    tracker.begin("t2", "s");
    EXPECT_FALSE(tracker.tracks("t1"));
    EXPECT_EQ(tracker.recordCovered("t2"), (Observation { "s", Event::covered() }));
    EXPECT_TRUE(tracker.finish({ "t1", "t2" }, Failure::timedOut).empty());
    EXPECT_TRUE(tracker.isEmpty());
}

TEST(BannerAttemptTracker, FinishReportsTheLatestRecordedFailureElseTheGivenOne) {
    NativeNotificationBannerAttemptTracker tracker;
    tracker.begin("a", "sa");
    tracker.begin("b", "sb");
    tracker.recordFailure(Failure::noVisibleBanner, { "a", "ghost" });
    tracker.recordFailure(Failure::bannerChanged, { "a" });
    // The answers follow the order of the tokens passed in, and the unknown "ghost" is skipped.
    // "b" has no failure of its own and gets the given one; for "a" the later `bannerChanged` has
    // replaced `noVisibleBanner`.
    const auto observations = tracker.finish({ "b", "ghost", "a" }, Failure::interrupted);
    EXPECT_EQ(observations, (std::vector<Observation> { { "sb", Event::failed(Failure::interrupted) },
                                                        { "sa", Event::failed(Failure::bannerChanged) } }));
    // Finishing forgets the token, so neither a late cover nor a second finish can report it
    // again.
    EXPECT_FALSE(tracker.recordCovered("a"));
    EXPECT_TRUE(tracker.finish({ "a" }, Failure::timedOut).empty());
}

TEST(BannerSnapshotFailure, LogsOneLineAndReadsItsStageNames) {
    // The values are stage, error, visited elements, depth and window count. An absent error reads
    // "none" and an absent count "unknown", so neither can be taken for zero.
    NativeNotificationAXSnapshotFailure f { NativeNotificationAXSnapshotFailure::Stage::windows, -25204, 0, 0, {} };
    EXPECT_EQ(f.logDescription(), "stage=windows axError=-25204 visited=0 depth=0 windows=unknown");
    NativeNotificationAXSnapshotFailure g { NativeNotificationAXSnapshotFailure::Stage::deadline, {}, 42, 7, 1 };
    EXPECT_EQ(g.logDescription(), "stage=deadline axError=none visited=42 depth=7 windows=1");
    EXPECT_EQ(NativeNotificationAXSnapshotFailure::stageFromRawValue("revalidation"),
              NativeNotificationAXSnapshotFailure::Stage::revalidation);
    EXPECT_EQ(NativeNotificationAXSnapshotFailure::stageFromRawValue("cancelled"),
              NativeNotificationAXSnapshotFailure::Stage::cancelled);
    // Stage names are compared with their case, and an unknown name gives no stage instead of a
    // default.
    EXPECT_FALSE(NativeNotificationAXSnapshotFailure::stageFromRawValue("Revalidation"));
    EXPECT_FALSE(NativeNotificationAXSnapshotFailure::stageFromRawValue(""));
}

TEST(BannerDiagnosticRateLimiter, AllowsAKeyOncePerFiveSecondsAndForgetsAfterAMinute) {
    const Date t0 = Date::fromTimeIntervalSinceReferenceDate(800000000);
    auto at = [&](double s) { return t0.addingTimeInterval(s); };
    NativeNotificationDiagnosticRateLimiter limiter;
    EXPECT_TRUE(limiter.shouldLog("scan", at(0)));
    EXPECT_FALSE(limiter.shouldLog("scan", at(4.9)));
    // A time before the last logged one is refused as well, so a clock set back does not open the
    // limiter.
    EXPECT_FALSE(limiter.shouldLog("scan", at(-1)));
    EXPECT_TRUE(limiter.shouldLog("other", at(4.9)));
    // The limit of 5 s is inclusive and counts from the last allowed call. Had the refusal at 4.9
    // s restarted it, this call would be refused too.
    EXPECT_TRUE(limiter.shouldLog("scan", at(5)));
    // An allowed call also clears old keys: "other" is 60.1 s old by now and "scan" exactly 60 s,
    // which is enough. This keeps the map from growing without end.
    EXPECT_TRUE(limiter.shouldLog("late", at(65)));
    EXPECT_EQ(limiter.lastLogged.count("scan"), 0u);  // allowed at 5 s, 60 s before
    EXPECT_EQ(limiter.lastLogged.count("other"), 0u);
    EXPECT_EQ(limiter.lastLogged.count("late"), 1u);
}

}
}
