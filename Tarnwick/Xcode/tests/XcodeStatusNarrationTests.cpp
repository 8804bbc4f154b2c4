/*
 * Checks the sentence spoken for the last observed Xcode status, which is put together from the
 * state, the time of observation, the current time, the locale and the time zone. The helpers fix
 * the observation time and the zone, so that each case varies only what it is about. Expected
 * times come from formatDate instead of literals, which ties the cases to the wording and to the
 * choice of date style but not to how a locale writes a time.
 */
#include <gtest/gtest.h>

#include "Foundation/TextFormat.hpp"
#include "Tarnwick/Xcode/XcodeStatusNarration.hpp"

namespace tarnwick {
namespace {

// 2027-03-10 14:05 UTC.
const Date observed = Date::fromTimeIntervalSince1970(1804687500);

// Fields other than status and title keep their defaults, so a case that needs its own expiry sets
// staleAtEpoch afterwards.
BuildActivityState stateOf(BuildStatus status, std::optional<std::string> title = "Shop") {
    BuildActivityState s;
    s.status = std::move(status);
    s.title = std::move(title);
    return s;
}

// The default time is one minute after the observation: still the same day and well inside the
// eight minutes after which a running update is out of date. UTC keeps the day boundary
// independent of the machine.
std::string spoken(const BuildActivityState& s, Date now = observed.addingTimeInterval(60), std::string_view locale = "en_US") {
    return xcodeStatusSpokenSummary(s, observed, now, locale, "UTC");
}

// Both the state and its time are needed; lacking either one gives the same sentence.
TEST(XcodeStatusNarration, WithoutAStateOrATimeThereIsNothingToSay) {
    EXPECT_EQ(xcodeStatusSpokenSummary(std::nullopt, observed, observed), "I don't have an observed Xcode status yet.");
    EXPECT_EQ(xcodeStatusSpokenSummary(stateOf(BuildStatus::Uploaded {}), std::nullopt, observed),
              "I don't have an observed Xcode status yet.");
}

// An hour after 14:05 is still the same day, so only the time is spoken; 86400 seconds later it is
// the next day and the date is added.
TEST(XcodeStatusNarration, NamesTheDateOnlyOnAnotherDayInTheLocalesForm) {
    const auto state = stateOf(BuildStatus::Succeeded { XcodeSchemeAction::build });
    for (const char* locale : { "en_US", "de_DE" }) {
        const std::string time = formatDate(observed, DateStyle::none, DateStyle::shortStyle, locale, "UTC");
        const std::string dated = formatDate(observed, DateStyle::mediumStyle, DateStyle::shortStyle, locale, "UTC");
        EXPECT_EQ(spoken(state, observed.addingTimeInterval(3600), locale),
                  "Last observed Xcode status for Shop at " + time + ": the build succeeded.");
        EXPECT_EQ(spoken(state, observed.addingTimeInterval(86400), locale),
                  "Last observed Xcode status for Shop at " + dated + ": the build succeeded.");
    }
    // If both locales wrote the time alike, the loop above could not show that the locale is
    // respected.
    EXPECT_NE(formatDate(observed, DateStyle::none, DateStyle::shortStyle, "de_DE", "UTC"),
              formatDate(observed, DateStyle::none, DateStyle::shortStyle, "en_US", "UTC"));
}

TEST(XcodeStatusNarration, TitlesAndDetailsSpeakTheirFirstLine) {
    const std::string time = formatDate(observed, DateStyle::none, DateStyle::shortStyle, "en_US", "UTC");
    const std::string head = "Last observed Xcode status";
    struct Case {
        BuildActivityState state;
        std::string expected;
    };
    // Titles are trimmed and inner runs of spaces shrink to one; a blank title drops the "for"
    // part. 150 letters become 99 and an ellipsis, 100 characters in all. A detail speaks its
    // first line that is not blank, and gets a full stop only when it lacks one: "Missing
    // semicolon." keeps its single stop, while "expected ')'" gains one.
    const std::vector<Case> cases {
        { stateOf(BuildStatus::Archiving {}, std::nullopt), head + " at " + time + ": archiving." },
        { stateOf(BuildStatus::Archiving {}, " \n\t "), head + " at " + time + ": archiving." },
        { stateOf(BuildStatus::Uploading {}, "  My   App  \nsecond"), head + " for My App at " + time + ": uploading to App Store Connect." },
        { stateOf(BuildStatus::Uploading {}, std::string(150, 'a')),
          head + " for " + std::string(99, 'a') + "… at " + time + ": uploading to App Store Connect." },
        { stateOf(BuildStatus::Failed { XcodeSchemeAction::build, "Missing semicolon." }),
          head + " for Shop at " + time + ": the build failed. Detail: Missing semicolon." },
        { stateOf(BuildStatus::Failed { XcodeSchemeAction::test, "\n  a.m:3 · expected ')'  \nmore" }),
          head + " for Shop at " + time + ": the tests failed. Detail: a.m:3 · expected ')'." },
        { stateOf(BuildStatus::DispatchError { "Xcode isn’t running" }),
          head + " for Shop at " + time + ": the request couldn't be sent to Xcode. Detail: Xcode isn’t running." },
        { stateOf(BuildStatus::Cancelled { XcodeSchemeAction::run }), head + " for Shop at " + time + ": the run request was cancelled." },
        { stateOf(BuildStatus::Dispatched { XcodeSchemeAction::stop }), head + " for Shop at " + time + ": a stop request was sent to Xcode." },
        { stateOf(BuildStatus::ReadyToTest {}), head + " for Shop at " + time + ": the build is ready to test on TestFlight." },
    };
    for (const auto& c : cases) EXPECT_EQ(spoken(c.state), c.expected);
}

// Without an expiry of its own a running update lasts 480 seconds, and the limit itself already
// counts as out of date: 479 is current, 480 is not.
TEST(XcodeStatusNarration, SaysWhenAnUpdateUnderWayIsOutOfDate) {
    const std::string outOfDate = " That update is out of date, so I can't confirm the current status.";
    auto running = stateOf(BuildStatus::Running { XcodeSchemeAction::build });
    EXPECT_FALSE(spoken(running, observed.addingTimeInterval(479)).ends_with(outOfDate));
    EXPECT_TRUE(spoken(running, observed.addingTimeInterval(480)).ends_with(outOfDate));
    // The state's own expiry takes the place of the eight minutes: due at 10 seconds, it is out of
    // date at 11.
    running.staleAtEpoch = observed.addingTimeInterval(10).timeIntervalSince1970();
    EXPECT_TRUE(spoken(running, observed.addingTimeInterval(11)).ends_with(outOfDate));

    // Finished results do not go out of date, so even ten days later neither sentence ends with
    // the note.
    const auto old = observed.addingTimeInterval(10 * 86400);
    EXPECT_FALSE(spoken(stateOf(BuildStatus::Failed { XcodeSchemeAction::build, std::nullopt }), old).ends_with(outOfDate));
    // A successful run action vouches only for the build, so the sentence says that the launch is
    // unconfirmed.
    EXPECT_TRUE(spoken(stateOf(BuildStatus::Succeeded { XcodeSchemeAction::run }), old)
                    .ends_with(": the build for Run succeeded. I haven't confirmed that the app launched."));
}

}
}
