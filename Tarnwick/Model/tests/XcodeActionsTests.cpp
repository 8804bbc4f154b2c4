/*
 * Drives the model's Xcode actions from trigger to outcome against scripted process answers and a
 * loop the tests advance by hand. A test scripts an answer, triggers an action and looks at the
 * start event and the running report, which are there at once. The ending event and its report
 * come after the loop has run. Checks then read three things: the event shown, the reports
 * collected by the fixture, and the script texts handed to the simulated processes. An answer has
 * to be scripted before the action it is meant for is triggered.
 */
#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/Model/tests/StartedModelFixture.hpp"
#include "Tarnwick/Xcode/BuildEstimator.hpp"
#include "Tarnwick/Xcode/XcodeScriptRunner.hpp"
#include "Tarnwick/Xcode/XcodeScripts.hpp"

namespace tarnwick {
namespace {

using Action = xcode::XcodeSchemeAction;

// The island's Xcode actions against scripted osascript runs: what was sent, the events and the outcomes.
struct XcodeActionsTest : test::StartedModelFixture {
    // One call of onXcodeOutcome. The title is read inside the callback, so a test can tell
    // whether the event was already up when the report came.
    struct Report {
        Action action;
        XcodeOutcome outcome;
        std::string eventTitle;  // the event shown when it was reported
    };
    // In order of arrival. An accepted build, run or test adds two entries, running at index 0 and
    // the end at index 1, so tests that loop over cases clear the list first.
    std::vector<Report> reports;

    // Xcode is launched before a test body starts, so actions find a running application. A report
    // made with no event showing is stored with an empty title, unlike event(), which answers
    // "none".
    XcodeActionsTest() {
        sim.workspace.launch(platform::sim::AppSpec::named("Xcode", "com.apple.dt.Xcode"));
        model->onXcodeOutcome = [this](Action a, XcodeOutcome o) {
            reports.push_back({ a, std::move(o), model->activeEvent.get() ? model->activeEvent.get()->title : "" });
        };
    }
    // Every osascript run answers so, after `delay`; later calls win.
    void xcodeAnswers(int status, std::string out, std::string err = {}, double delay = 0) {
        // The nullopt stands for whatever arguments come, so one answer covers build, stop and
        // launch scripts alike.
        sim.processes.respond(xcodeScriptProgram, std::nullopt, platform::ProcessOutput { status, bytesOf(out), bytesOf(err) }, delay);
    }
    // The scripts in the order they were sent. The script text is the second argument, after the
    // "-e" flag; at() throws if a run has fewer, which fails the test instead of reading past the
    // end.
    std::vector<std::string> scripts() const {
        std::vector<std::string> out;
        for (const auto& r : sim.processes.runs()) out.push_back(r.arguments.at(1));
        return out;
    }
    std::string event() const { return model->activeEvent.get() ? model->activeEvent.get()->title : "none"; }
};

// A run is a waited build followed by a separate launch script once the build has succeeded. Two
// scripts therefore go out, and the two reports, running and succeeded, both belong to the build.
TEST_F(XcodeActionsTest, RunBuildsThenLaunchesAndReportsTheBuild) {
    model->activeXcodeScheme = std::string("App");
    // Five seconds keep the build waiting while the start event and the refusals are checked. The
    // trailing newline must not keep the answer from being read as a success.
    xcodeAnswers(0, "succeeded\n", {}, 5);
    ASSERT_TRUE(model->triggerXcodeAction(Action::run));
    // Looked at before the loop moves on, since the completion puts another event in its place.
    const auto& start = *model->activeEvent.get();
    EXPECT_EQ(start.title, "Building…");
    EXPECT_EQ(start.systemImage, "hammer.fill");
    EXPECT_EQ(start.tint, IslandEvent::Tint::blue);
    EXPECT_EQ(start.duration, 1800);
    // Compared exactly, so the clock must not move between the trigger and this check.
    EXPECT_EQ(start.progressStart, Clock::date());
    EXPECT_EQ(start.progressEstimate, 12.0);
    // The second argument is false for a run and true for a test, as the request test further down
    // shows.
    EXPECT_TRUE(BuildEstimator::shared().currentRun("App", false)) << "the start is recorded under the scheme";
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].outcome, XcodeOutcome::running());
    EXPECT_FALSE(model->triggerXcodeAction(Action::build)) << "one waited action at a time";
    EXPECT_FALSE(model->performRequestedXcodeAction(Action::test, std::nullopt, std::nullopt, std::nullopt));
    EXPECT_EQ(reports.size(), 1u) << "a refused action reports nothing";

    // Brings the clock to the moment the build answers; draining the loop then also lets the
    // launch go out.
    loop.advance(5);
    loop.runUntilIdle();
    EXPECT_EQ(event(), "Build Succeeded");
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].action, Action::run);
    EXPECT_EQ(reports[1].outcome, XcodeOutcome::succeeded());
    EXPECT_EQ(reports[1].eventTitle, "Build Succeeded") << "the event comes before the report";
    EXPECT_FALSE(model->xcodeActionGate.isInFlight);
    const auto sent = scripts();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0].find("set actionResult to build workspaceDocument"), std::string::npos);
    // Compared whole, including the eight-second timeout around it. The default selector is
    // expected because no workspace was chosen.
    EXPECT_EQ(sent[1], "with timeout of 8 seconds\n" + xcodeLaunchScript("Xcode", model->defaultXcodeSelector()) + "\nend timeout");
    EXPECT_EQ(reports.size(), 2u) << "the launch reports nothing";
}

// A stop sent while the build is waiting also cancels the launch that would follow, unless it is
// known to be meant for another workspace. An unset selection on one side does not prove that, so
// it counts as the same; the launch survives when the names differ, A at dispatch and B at the
// stop.
TEST_F(XcodeActionsTest, AStopCallsOffALaunchOnlyForItsOwnWorkspace) {
    // The two selections are what is chosen when the run and when the stop is triggered; launches
    // tells whether a launch script is expected after the build.
    struct Case {
        std::optional<std::string> atDispatch, atStop;
        std::string out;
        bool launches;
    };
    // In the first row Xcode answers "succeeded", yet the outcome is cancelled, because the stop
    // was for A as well. In the last row the same answer stays a success, since the stop went to
    // B.
    const std::vector<Case> cases {
        { "A", "A", "succeeded", false },
        { "A", "A", "cancelled", false },
        { std::nullopt, "B", "succeeded", false },
        { "A", std::nullopt, "succeeded", false },
        { "A", "B", "succeeded", true },
    };
    for (const auto& c : cases) {
        reports.clear();
        // A fresh gate, so that a stop noted in one case cannot call off the launch of the next.
        model->xcodeActionGate = {};
        // The list of runs grows over the cases; this count marks where the scripts of this one
        // begin.
        const auto runsBefore = sim.processes.runs().size();
        model->selectedXcodeWorkspace = c.atDispatch;
        xcodeAnswers(0, c.out, {}, 10);
        ASSERT_TRUE(model->triggerXcodeAction(Action::run));
        model->selectedXcodeWorkspace = c.atStop;
        EXPECT_TRUE(model->triggerXcodeAction(Action::stop));
        EXPECT_TRUE(model->xcodeActionGate.isInFlight) << "the stop leaves the gate in flight";
        // The build keeps the answer it was dispatched with, so it still ends after ten seconds
        // with c.out.
        xcodeAnswers(0, "", {}, 0);  // the stop and any launch
        loop.advance(10);
        loop.runUntilIdle();
        const auto all = scripts();
        const std::vector<std::string> sent(all.begin() + std::ptrdiff_t(runsBefore), all.end());
        // Counted by text and not by position, because changing the selected workspace sends
        // context reads of its own.
        std::size_t launches = 0, stops = 0;
        for (const auto& s : sent) {
            // Indentation and the closing "end tell" are part of the pattern, so it matches a
            // script that ends with the bare command.
            launches += s.find("    run workspaceDocument\nend tell") != std::string::npos ? 1 : 0;
            stops += s.find("    stop workspaceDocument\nend tell") != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(stops, 1u);
        EXPECT_EQ(launches, c.launches ? 1u : 0u) << c.out << " " << c.atStop.value_or("none");
        ASSERT_FALSE(reports.empty());
        // The last report is the build's end, as the stop adds none of its own.
        EXPECT_EQ(reports.back().outcome, c.launches ? XcodeOutcome::succeeded() : XcodeOutcome::cancelled());
        EXPECT_EQ(event(), c.launches ? "Build Succeeded" : "Build Cancelled");
    }
}

// The first output line carries the verdict and the second the detail. A non-zero status becomes a
// dispatch error instead, worded from what was written to the error output.
TEST_F(XcodeActionsTest, CompletionsShowTheirEventsAndReports) {
    struct Case {
        Action action;
        int status;
        std::string out, err;
        std::string title;
        std::optional<std::string> detail;
        XcodeOutcome outcome;
        IslandEvent::Tint tint;
        double duration;
    };
    // 85 characters, so that shortening shows: the event's detail holds 79 of them and an
    // ellipsis, 80 in all, while the outcome keeps the full 85.
    const std::string longLine(85, 'x');
    // "failed\nAssertion failed\nsecond line" yields the detail "Assertion failed" and drops the
    // rest. "error occurred" is a failure with no second line, so its detail is empty.
    const std::vector<Case> cases {
        { Action::test, 0, "succeeded", "", "Tests Passed", std::nullopt, XcodeOutcome::succeeded(), IslandEvent::Tint::green, 3.0 },
        { Action::test, 0, "failed\nAssertion failed\nsecond line", "", "Tests Failed", "Assertion failed",
          XcodeOutcome::failed("Assertion failed"), IslandEvent::Tint::amber, 4.5 },
        { Action::build, 0, "failed\n" + longLine, "", "Build Failed", std::string(79, 'x') + "…", XcodeOutcome::failed(longLine),
          IslandEvent::Tint::amber, 4.5 },
        { Action::build, 0, "error occurred", "", "Build Failed", std::nullopt, XcodeOutcome::failed(std::nullopt),
          IslandEvent::Tint::amber, 4.5 },
        { Action::test, 0, "cancelled", "", "Tests Cancelled", std::nullopt, XcodeOutcome::cancelled(), IslandEvent::Tint::neutral, 2.4 },
        { Action::build, 1, "", "execution error (-600)", "Xcode isn’t running", std::nullopt,
          XcodeOutcome::dispatchError("Xcode isn’t running"), IslandEvent::Tint::amber, 3.6 },
    };
    for (const auto& c : cases) {
        reports.clear();
        xcodeAnswers(c.status, c.out, c.err);
        // The gate is not reset between cases: the end of one action has to free it for the next,
        // or this assertion fails.
        ASSERT_TRUE(model->triggerXcodeAction(c.action));
        EXPECT_EQ(event(), c.action == Action::test ? "Testing…" : "Building…");
        loop.runUntilIdle();
        const auto& shown = *model->activeEvent.get();
        EXPECT_EQ(shown.title, c.title) << c.out;
        EXPECT_EQ(shown.detail, c.detail) << c.out;
        EXPECT_EQ(shown.tint, c.tint) << c.out;
        EXPECT_EQ(shown.duration, c.duration) << c.out;
        EXPECT_FALSE(shown.progressStart) << "only the start event carries progress";
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[1].action, c.action);
        EXPECT_EQ(reports[1].outcome, c.outcome) << c.out;
    }
}

// With no answer scripted the dispatch fails, but not inside the trigger: that still returns true
// and reports running, and the error follows as the second report.
TEST_F(XcodeActionsTest, OnThisDesktopAnActionAnswersCouldNotReachXcodeAtOnce) {
    // Nothing answers for the program: it is not installed.
    ASSERT_TRUE(model->triggerXcodeAction(Action::build));
    loop.runUntilIdle();
    EXPECT_EQ(event(), "Couldn’t reach Xcode");
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].outcome, XcodeOutcome::dispatchError("Couldn’t reach Xcode"));
    // A failure has to free the gate too, or later builds and tests would be refused.
    EXPECT_FALSE(model->xcodeActionGate.isInFlight);
    model->triggerXcodeAction(Action::stop);
    loop.runUntilIdle();
    EXPECT_EQ(event(), "Couldn’t reach Xcode") << "a failed stop shows the error too";
    EXPECT_EQ(reports.size(), 2u) << "and reports nothing";
}

// Both entry points refuse a build or a run while a project is opening and let a stop through. The
// list stays empty because neither refusals nor stops report.
TEST_F(XcodeActionsTest, OpeningAProjectRefusesEverythingButStop) {
    model->isOpeningXcodeProject = true;
    EXPECT_FALSE(model->triggerXcodeAction(Action::build));
    EXPECT_FALSE(model->performRequestedXcodeAction(Action::run, std::nullopt, std::nullopt, std::nullopt));
    EXPECT_TRUE(model->triggerXcodeAction(Action::stop));
    EXPECT_TRUE(model->performRequestedXcodeAction(Action::stop, std::nullopt, std::nullopt, std::nullopt));
    EXPECT_TRUE(reports.empty());
}

// The names hold quotes and a backslash on purpose: the model has to store them as given, while
// the script has to carry them escaped.
TEST_F(XcodeActionsTest, ARequestFromTheIntentsChoosesItsTargetAndNamesItsRun) {
    xcodeAnswers(0, "succeeded", {}, 1);
    ASSERT_TRUE(model->performRequestedXcodeAction(Action::test, std::string("My \"App\""), std::string("Kit\\Tests"), std::string("")));
    EXPECT_EQ(model->selectedXcodeWorkspace.get(), "My \"App\"");
    EXPECT_EQ(model->activeXcodeScheme.get(), "Kit\\Tests");
    EXPECT_TRUE(BuildEstimator::shared().currentRun("Kit\\Tests", true)) << "named after the given scheme";
    const auto sent = scripts();
    ASSERT_FALSE(sent.empty());
    // The scheme Kit\Tests becomes Kit\\Tests inside an AppleScript string, which takes four
    // backslashes in this literal.
    const std::string expectedSelector =
        "    set matches to (every workspace document whose name is \"My \\\"App\\\"\")\n"
        "    if (count of matches) is 0 then error \"That project isn't open in Xcode.\"\n"
        "    set workspaceDocument to item 1 of matches\n"
        "set active scheme of workspaceDocument to (first scheme of workspaceDocument whose name is \"Kit\\\\Tests\")";
    // The last script is taken, so whatever the same request sent earlier does not matter.
    EXPECT_EQ(sent.back(), xcodeWaitedActionScript("Xcode", expectedSelector, "test")) << "an empty destination adds no line";

    // The test action is still waiting here, as the loop has not run, and the stop is accepted all
    // the same. Its destination goes both into the model and into the stored defaults.
    ASSERT_TRUE(model->performRequestedXcodeAction(Action::stop, std::nullopt, std::nullopt, std::string("iPhone")));
    EXPECT_EQ(model->selectedXcodeRunDestination.get(), "iPhone");
    EXPECT_EQ(UserDefaults::standard().string("tarnwick.selectedRunDestination.v1"), "iPhone");
}

}
}
