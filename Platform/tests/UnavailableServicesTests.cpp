#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/UnavailableServices.hpp"

namespace tarnwick::platform {
namespace {

TEST(UnavailableServices, WeatherAnswersOnALaterTurnThatNoServiceIsConfiguredUnlessCancelled) {
    VirtualRunLoop loop;
    UnconfiguredWeatherSource source(loop);
    std::optional<Result<WeatherReport>> report;
    std::optional<Result<WeatherAttribution>> attribution;
    Cancellable w = source.weather(52.5, 13.4, "Europe/Berlin", [&](Result<WeatherReport> r) { report = std::move(r); });
    Cancellable a = source.attribution([&](Result<WeatherAttribution> r) { attribution = std::move(r); });
    // Nothing may call back from inside the request itself, since the caller has not yet received
    // its token.
    EXPECT_FALSE(report);
    EXPECT_FALSE(attribution);
    loop.runUntilIdle();
    ASSERT_TRUE(report);
    ASSERT_TRUE(attribution);
    ASSERT_FALSE(report->ok());
    ASSERT_FALSE(attribution->ok());
    EXPECT_EQ(report->error().domain, weatherErrorDomain);
    EXPECT_EQ(report->error().code, weatherNotConfiguredCode);
    EXPECT_EQ(attribution->error().message, noWeatherServiceConfigured);

    bool answered = false;
    Cancellable cancelled = source.weather(0, 0, "UTC", [&](Result<WeatherReport>) { answered = true; });
    cancelled.cancel();
    {
        // The source and its token are both gone before the loop runs, so an answer still queued
        // must neither reach the callback nor use the source.
        UnconfiguredWeatherSource gone(loop);
        Cancellable late = gone.attribution([&](Result<WeatherAttribution>) { answered = true; });
        late = Cancellable();
    }
    loop.runUntilIdle();
    EXPECT_FALSE(answered);
}

TEST(UnavailableServices, AccessibilityAndScriptingAnswerNothingAndSharingClosesWithoutAChoice) {
    UnavailableAccessibility accessibility;
    EXPECT_EQ(accessibility.applicationElement(1), nullptr);
    EXPECT_TRUE(accessibility.attributeValue(nullptr, "AXChildren").isNothing());
    EXPECT_FALSE(accessibility.attributeNames(nullptr));

    UnavailableScriptRunner scripts;
    EXPECT_FALSE(scripts.compile("return 1"));
    // The script is built by hand because compile() gives none to execute.
    const ScriptOutcome outcome = scripts.execute(CompiledScript { "return 1" });
    EXPECT_FALSE(outcome.answer);
    EXPECT_TRUE(outcome.error);
    EXPECT_EQ(scripts.checkConsent("org.example.Player", true), ScriptRunner::targetNotRunning);

    VirtualRunLoop loop;
    UnavailableSharing sharing(loop);
    auto picker = sharing.makePicker({ "/tmp/a.txt" });
    int reports = 0;
    bool choseAService = false;
    picker->didChooseService = [&](std::shared_ptr<SharingService> s) {
        ++reports;
        // A null service is how the picker says that it closed without a choice.
        choseAService = s != nullptr;
    };
    picker->show(Rect {}, nullptr, 1);
    EXPECT_EQ(reports, 0);
    loop.runUntilIdle();
    EXPECT_EQ(reports, 1);
    EXPECT_FALSE(choseAService);
    picker->close();
    // Closing after the report must not report a second time.
    EXPECT_EQ(reports, 1);
}

}
}
