/*
 * Checks how the model keeps its workspaces, schemes, destinations and selections in step with
 * what a context script prints. A test scripts the printed text, asks for a refresh or changes a
 * selection, drains the loop and reads the model. Scripts that set a scheme or destination go
 * through the same program, so context reads are told apart by their <<WS>> marker. The parsing
 * test at the end needs no model and feeds text straight to the parser.
 */
#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/Model/tests/StartedModelFixture.hpp"
#include "Tarnwick/Xcode/XcodeScriptRunner.hpp"
#include "Tarnwick/Xcode/XcodeScripts.hpp"

namespace tarnwick {
namespace {

using Strings = std::vector<std::string>;
// Has to be the key the model itself stores the chosen destination under, since the tests read and
// write the defaults directly.
constexpr const char* destinationKey = "tarnwick.selectedRunDestination.v1";

// What the context script prints for a context.
std::string printed(const XcodeContext& c) {
    // The newline goes before an item, so an empty list leaves its marker alone on the line with
    // the next marker right below.
    const auto lines = [](const Strings& list) {
        std::string out;
        for (const auto& s : list) out += "\n" + s;
        return out;
    };
    std::string out = "<<WS>>" + lines(c.workspaces);
    // Without a context workspace the output ends after the workspace list, and schemes or
    // destinations set in c are not printed.
    if (c.contextWorkspace)
        out += "\n<<CW>>\n" + *c.contextWorkspace + "\n<<SC>>" + lines(c.schemes) + "\n<<AS>>\n" + c.activeScheme.value_or("")
            + "\n<<DS>>" + lines(c.destinations);
    return out;
}

// The first workspace becomes the context one, so the list must not be empty. Schemes are filled
// in here, which makes an empty destination list one that the model asks for again.
XcodeContext context(Strings destinations, Strings workspaces = { "App.xcworkspace" }) {
    return { workspaces, workspaces.front(), { "App", "Tests" }, "App", std::move(destinations) };
}

// Xcode runs; each context read of a workspace answers as the test scripts it.
struct XcodeSelection : test::StartedModelFixture {
    XcodeSelection() { sim.workspace.launch(platform::sim::AppSpec::named("Xcode", "com.apple.dt.Xcode")); }

    // The exact arguments of one context read. An empty workspace stands for no selection; a path
    // gives a different script and so needs an answer of its own.
    static Strings readArguments(const std::string& workspace = "", std::optional<std::string> path = std::nullopt) {
        return { "-e", xcodeTimeoutWrapped(xcodeContextScript("Xcode", workspace, path), xcodeScriptTimeoutSeconds) };
    }
    // Bound to exact arguments, so the answer is not used for scripts that choose something or for
    // a read of another workspace. A second call for the same workspace serves the reads that
    // start after it.
    void reads(const XcodeContext& c, double delay = 0, const std::string& workspace = "") {
        sim.processes.respond(xcodeScriptProgram, readArguments(workspace), 0, printed(c), delay);
    }
    std::size_t readCount() const {
        std::size_t n = 0;
        for (const auto& r : sim.processes.runs()) n += r.arguments.at(1).find("<<WS>>") != std::string::npos ? 1 : 0;
        return n;
    }
};

// The first read takes two seconds and the second one, so the newer answer arrives at second 1 and
// the outdated one at second 2, when it must change nothing.
TEST_F(XcodeSelection, OnlyTheLastOfTwoRefreshesIsApplied) {
    reads(context({ "Old" }), 2);
    model->refreshXcodeContext();
    reads(context({ "My Mac" }), 1);
    model->refreshXcodeContext();
    loop.advance(1);
    loop.runUntilIdle();
    EXPECT_EQ(model->xcodeRunDestinations.get(), Strings { "My Mac" });
    loop.advance(1);
    loop.runUntilIdle();
    EXPECT_EQ(model->xcodeRunDestinations.get(), Strings { "My Mac" }) << "the older read, answering late, is dropped";
    EXPECT_EQ(model->xcodeSchemes.get(), (Strings { "App", "Tests" }));
    EXPECT_TRUE(model->hasXcodeContextChoices());
}

// Schemes without destinations count as an unfinished answer. The reads come 0, 0.5, 1.5, 3.25 and
// 5.75 seconds after the first, and the fifth is taken as it is, even when still empty.
TEST_F(XcodeSelection, EmptyDestinationsAreAskedForFourTimesMoreAtGrowingIntervals) {
    reads(context({}));
    model->refreshXcodeContext();
    loop.runUntilIdle();
    std::vector<double> readAt { loop.uptime() };
    // The expected gaps are multiples of the quarter-second step, so the measured times can be
    // compared with ==. Sixty steps make 15 seconds, long enough past the last retry to show that
    // no sixth read follows.
    for (int i = 0; i < 60 && readCount() < 6; ++i) {
        const auto before = readCount();
        // The progress flag has to stay up between retries and may fall once five reads are done.
        EXPECT_TRUE(model->isXcodeRunDestinationsRefreshing.get() || before == 5);
        loop.advance(0.25);
        loop.runUntilIdle();
        if (readCount() > before) readAt.push_back(loop.uptime());
    }
    EXPECT_EQ(readCount(), 5u) << "the fifth read publishes what it finds";
    ASSERT_EQ(readAt.size(), 5u);
    const std::vector<double> gaps { readAt[1] - readAt[0], readAt[2] - readAt[1], readAt[3] - readAt[2], readAt[4] - readAt[3] };
    EXPECT_EQ(gaps, (std::vector<double> { 0.5, 1.0, 1.75, 2.5 }));
    EXPECT_FALSE(model->isXcodeRunDestinationsRefreshing.get());
    EXPECT_TRUE(model->xcodeRunDestinations->empty());

    // With no schemes at all the empty list is published at once.
    reads({ { "App.xcworkspace" }, "App.xcworkspace", {}, std::nullopt, {} });
    const auto before = readCount();
    model->refreshXcodeContext();
    loop.advance(5);
    // Five seconds would have brought several retries, so one more read means there was none.
    EXPECT_EQ(readCount(), before + 1);
    EXPECT_FALSE(model->isXcodeRunDestinationsRefreshing.get());
}

// The old destination is cleared at once, in the model's defaults as well, and the progress flag
// goes up before a script has answered. The quote in the scheme name checks the escaping.
TEST_F(XcodeSelection, ChoosingASchemeSendsItThenReadsAgainHalfASecondLater) {
    UserDefaults::standard().set(destinationKey, std::string("iPhone"));
    model->selectedXcodeRunDestination = std::string("iPhone");
    // Answers the choosing script; the context read gets its own answer below.
    sim.processes.respond(xcodeScriptProgram, std::nullopt, 0, "");
    model->selectXcodeScheme("Te\"sts");
    EXPECT_TRUE(model->isXcodeRunDestinationsRefreshing.get());
    EXPECT_FALSE(UserDefaults::standard().object(destinationKey));
    reads(context({ "My Mac" }));
    loop.runUntilIdle();
    // Just the choice has been sent so far; the read waits for its delay.
    ASSERT_EQ(sim.processes.runs().size(), 1u);
    EXPECT_EQ(sim.processes.runs()[0].arguments.at(1),
              "with timeout of 8 seconds\ntell application \"Xcode\"\n"
              "        if not (exists active workspace document) then error \"No project open in Xcode.\"\n"
              "    set workspaceDocument to active workspace document\n"
              "    set active scheme of workspaceDocument to (first scheme of workspaceDocument whose name is \"Te\\\"sts\")\n"
              "end tell\nend timeout");
    // 0.49 and then 0.01 seconds pin the delay from both sides: no read just before the half
    // second, one read at it.
    loop.advance(0.49);
    EXPECT_EQ(readCount(), 0u);
    loop.advance(0.01);
    loop.runUntilIdle();
    EXPECT_EQ(readCount(), 1u);
    EXPECT_EQ(model->xcodeRunDestinations.get(), Strings { "My Mac" });
    EXPECT_EQ(model->selectedXcodeRunDestination.get(), std::nullopt);
}

TEST_F(XcodeSelection, AFailedChoiceShowsTheErrorAndStillReadsAgain) {
    // Fails scripts in general, while the context read scripted next still succeeds, so the error
    // can come from nothing but the choice.
    sim.processes.respond(xcodeScriptProgram, std::nullopt, platform::ProcessOutput { 1, {}, bytesOf("Not authorized") });
    reads(context({ "My Mac" }));
    model->selectXcodeRunDestination("My Mac");
    loop.runUntilIdle();
    ASSERT_TRUE(model->activeEvent.get());
    EXPECT_EQ(model->activeEvent.get()->title, "Allow Automation in Settings");
    EXPECT_EQ(readCount(), 1u) << "read at once: a destination's delay is 0";
    // The destination stays stored although Xcode did not accept it.
    EXPECT_EQ(UserDefaults::standard().string(destinationKey), "My Mac");
}

// The remembered name and the selection are separate: a list without the name empties the
// selection, but the name waits until a later read lists it.
TEST_F(XcodeSelection, AStoredDestinationIsChosenAgainOnceXcodeListsIt) {
    sim.processes.respond(xcodeScriptProgram, std::nullopt, 0, "");
    model->selectedXcodeRunDestination = std::string("iPhone");
    model->pendingRestoreDestination = "iPhone";
    reads(context({}, { "App.xcworkspace" }));
    // With no schemes the empty list is published after one read, so the selection can be checked
    // without waiting for retries.
    reads({ { "App.xcworkspace" }, "App.xcworkspace", {}, std::nullopt, {} });
    model->refreshXcodeContext();
    loop.runUntilIdle();
    EXPECT_EQ(model->selectedXcodeRunDestination.get(), "iPhone") << "an empty list keeps it";
    reads(context({ "My Mac" }));
    model->refreshXcodeContext();
    loop.runUntilIdle();
    EXPECT_EQ(model->pendingRestoreDestination, "iPhone") << "not listed: still remembered";
    EXPECT_EQ(model->selectedXcodeRunDestination.get(), std::nullopt) << "not listed in a non-empty list";
    // Now the name is listed, which has four effects: it is selected, no longer pending, stored
    // again, and sent to Xcode as the active destination.
    reads(context({ "My Mac", "iPhone" }));
    model->refreshXcodeContext();
    loop.runUntilIdle();
    EXPECT_EQ(model->selectedXcodeRunDestination.get(), "iPhone");
    EXPECT_EQ(model->pendingRestoreDestination, std::nullopt);
    EXPECT_EQ(UserDefaults::standard().string(destinationKey), "iPhone");
    bool chosen = false;
    for (const auto& r : sim.processes.runs())
        chosen = chosen || r.arguments.at(1).find("set active run destination of workspaceDocument to (first run destination of "
                                                  "workspaceDocument whose name is \"iPhone\")") != std::string::npos;
    EXPECT_TRUE(chosen);
}

// Covers two ways a selection turns invalid: the workspace is missing from the list, or it is
// listed but no context comes back for its path.
TEST_F(XcodeSelection, AClosedOrUnfoundWorkspaceIsDroppedAndReadAfresh) {
    reads(context({ "My Mac" }, { "A.xcworkspace" }));
    // A read for B answers with A as the sole open workspace, as if B had been closed.
    reads(context({ "My Mac" }, { "A.xcworkspace" }), 0, "B.xcworkspace");
    model->selectedXcodeWorkspace = std::string("B.xcworkspace");
    model->selectedXcodeWorkspace = std::string("B.xcworkspace");
    // Checked before the loop runs: a changed selection starts its read at once, and assigning the
    // same value again starts none.
    EXPECT_EQ(readCount(), 1u) << "only a change reads";
    loop.runUntilIdle();
    EXPECT_EQ(model->selectedXcodeWorkspace.get(), std::nullopt) << "B is not open any more";
    // Dropping B is itself a change of selection, so a second read follows, now for no particular
    // workspace.
    EXPECT_EQ(readCount(), 2u);
    EXPECT_EQ(model->xcodeContextWorkspace.get(), "A.xcworkspace");

    // Known by path but no document found for it: invalid too.
    model->selectedXcodeWorkspace = std::string("A.xcworkspace");
    model->selectedXcodeWorkspacePath = "/src/A";
    // A is listed, but the <<CW>> section is absent, so name and path are both dropped.
    sim.processes.respond(xcodeScriptProgram, readArguments("A.xcworkspace", "/src/A"), 0, "<<WS>>\nA.xcworkspace");
    model->refreshXcodeContext();
    loop.runUntilIdle();
    EXPECT_EQ(model->selectedXcodeWorkspace.get(), std::nullopt);
    EXPECT_EQ(model->selectedXcodeWorkspacePath, std::nullopt);

    // A failed read clears only the progress.
    sim.processes.respond(xcodeScriptProgram, std::nullopt, 1, "");
    // Raised by hand so that the failed read has something to clear; the destinations of the last
    // good read must stay.
    model->isXcodeRunDestinationsRefreshing = true;
    model->refreshXcodeContext();
    loop.runUntilIdle();
    EXPECT_EQ(model->xcodeRunDestinations.get(), Strings { "My Mac" });
    EXPECT_FALSE(model->isXcodeRunDestinationsRefreshing.get());
}

// The old scheme is put in first so that the emptying can be seen. The loop is drained after the
// termination, before the selection changes.
TEST_F(XcodeSelection, WithoutXcodeRunningNothingIsAskedAndEverythingEmpties) {
    model->xcodeSchemes = Strings { "Old" };
    for (const auto& app : sim.workspace.runningApplications("com.apple.dt.Xcode")) app->forceTerminate();
    loop.runUntilIdle();
    // With Xcode running this change would start a read; here it is taken back and no process is
    // started.
    model->selectedXcodeWorkspace = std::string("App.xcworkspace");
    loop.runUntilIdle();
    EXPECT_TRUE(sim.processes.runs().empty());
    EXPECT_EQ(model->selectedXcodeWorkspace.get(), std::nullopt);
    EXPECT_TRUE(model->xcodeSchemes->empty());
    EXPECT_TRUE(model->xcodeWorkspaces->empty());
    EXPECT_FALSE(model->hasXcodeContextChoices());
}

// A context workspace counts when it is among the listed ones; otherwise the schemes and
// destinations printed with it are discarded.
TEST(XcodeContextParsing, SectionsMarkersAndTheContextWorkspaceCheck) {
    struct Case {
        std::string output;
        XcodeContext expected;
    };
    // Row two: text before the first marker is ignored, lines are trimmed and blank ones skipped,
    // so an empty <<AS>> section means no active scheme. Row three: Z is not listed, so what
    // follows is dropped. Row four: where one value is expected the last line wins, so B then A
    // gives A, and X then Y gives Y.
    const std::vector<Case> cases {
        { "<<WS>>\nA\nB", { { "A", "B" }, std::nullopt, {}, std::nullopt, {} } },
        { "noise\n<<WS>>\n  A \n\n   \n<<CW>>\nA\n<<SC>>\n\tApp\n\n<<AS>>\n\n<<DS>>\nMy Mac\n  \n",
          { { "A" }, "A", { "App" }, std::nullopt, { "My Mac" } } },
        { "<<WS>>\nA\n<<CW>>\nZ\n<<SC>>\nApp\n<<AS>>\nApp\n<<DS>>\nMy Mac", { { "A" }, std::nullopt, {}, std::nullopt, {} } },
        { "<<WS>>\nA\n<<CW>>\nB\nA\n<<AS>>\nX\nY", { { "A" }, "A", {}, "Y", {} } },
        { "", {} },
    };
    for (const auto& c : cases) EXPECT_EQ(parseXcodeContext(c.output), c.expected) << c.output;
}

}
}
