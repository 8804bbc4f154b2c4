#include <gtest/gtest.h>

#include <deque>

#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/Model/tests/StartedModelFixture.hpp"

namespace tarnwick {
namespace {

using Strings = std::vector<std::string>;
constexpr const char* destinationKey = "tarnwick.selectedRunDestination.v1";

// Xcode scripted by the test: each read waits until the test answers it; scripts and actions are recorded.
struct ScriptedXcode {
    struct Read {
        std::optional<std::string> workspace;
        XcodeAutomation::ContextReply reply;
        double at;
    };
    std::deque<Read> reads;
    Strings scripts;
    std::vector<XcodeSchemeAction> actions;
    std::vector<std::function<void(bool)>> pendingActions;
    std::optional<std::string> scriptError;

    explicit ScriptedXcode(VirtualRunLoop& loop) {
        auto& a = XcodeAutomation::shared();
        a.readContext = [this, &loop](std::optional<std::string> w, XcodeAutomation::ContextReply r) {
            reads.push_back({ std::move(w), std::move(r), loop.uptime() });
        };
        a.runScript = [this](std::string s, std::function<void(std::optional<std::string>)> reply) {
            scripts.push_back(std::move(s));
            reply(scriptError);
        };
        a.sendAction = [this](XcodeSchemeAction action, auto, auto, auto, std::function<void(bool)> done) {
            actions.push_back(action);
            pendingActions.push_back(std::move(done));
        };
    }
    ~ScriptedXcode() { XcodeAutomation::shared() = XcodeAutomation::unavailable(); }

    void answer(std::optional<XcodeContext> context, std::size_t index = 0) {
        auto read = std::move(reads.at(index));
        reads.erase(reads.begin() + std::ptrdiff_t(index));
        read.reply(std::move(context));
    }
};

XcodeContext context(Strings destinations, Strings workspaces = { "App.xcworkspace" }) {
    return { workspaces, workspaces.front(), { "App", "Tests" }, "App", std::move(destinations) };
}

struct XcodeSelection : test::StartedModelFixture {
    ScriptedXcode xcode { loop };
};

TEST_F(XcodeSelection, OnlyTheLastOfTwoRefreshesIsApplied) {
    model->refreshXcodeContext();
    model->refreshXcodeContext();
    ASSERT_EQ(xcode.reads.size(), 2u);
    // The second answers first; the first, answering late, is dropped.
    xcode.answer(context({ "My Mac" }), 1);
    xcode.answer(context({ "Old" }));
    EXPECT_EQ(model->xcodeRunDestinations.get(), Strings { "My Mac" });
    EXPECT_EQ(model->xcodeSchemes.get(), (Strings { "App", "Tests" }));
    EXPECT_TRUE(model->hasXcodeContextChoices());
}

TEST_F(XcodeSelection, EmptyDestinationsAreAskedForFourTimesMoreAtGrowingIntervals) {
    model->refreshXcodeContext();
    std::vector<double> waits;
    double last = loop.uptime();
    for (int attempt = 0; attempt < 5; ++attempt) {
        ASSERT_EQ(xcode.reads.size(), 1u) << attempt;
        waits.push_back(xcode.reads.front().at - last);
        xcode.answer(context({}));
        last = loop.uptime();
        EXPECT_EQ(model->isXcodeRunDestinationsRefreshing.get(), attempt < 4);
        loop.advance(3);
    }
    EXPECT_TRUE(xcode.reads.empty()) << "the retries end";
    EXPECT_EQ(waits, (std::vector<double> { 0, 0.5, 1.0, 1.75, 2.5 }));
    EXPECT_TRUE(model->xcodeRunDestinations->empty());
}

TEST_F(XcodeSelection, ChoosingASchemeDropsTheRunningRefreshAndTheStoredDestination) {
    UserDefaults::standard().set(destinationKey, std::string("iPhone"));
    model->selectedXcodeRunDestination = std::string("iPhone");
    model->refreshXcodeContext();
    model->selectXcodeScheme("Tests");
    EXPECT_TRUE(model->isXcodeRunDestinationsRefreshing.get());
    EXPECT_TRUE(model->xcodeRunDestinations->empty());
    EXPECT_FALSE(UserDefaults::standard().object(destinationKey));
    ASSERT_EQ(xcode.scripts.size(), 1u);
    EXPECT_NE(xcode.scripts[0].find("set active scheme of theDocument to (first scheme of theDocument whose name is \"Tests\")"),
              std::string::npos);
    xcode.answer(context({ "Stale" }));
    EXPECT_TRUE(model->xcodeRunDestinations->empty()) << "superseded";
    loop.advance(0.5);
    ASSERT_EQ(xcode.reads.size(), 1u);
    xcode.answer(context({ "My Mac" }));
    EXPECT_EQ(model->xcodeRunDestinations.get(), Strings { "My Mac" });
    EXPECT_EQ(model->selectedXcodeRunDestination.get(), std::nullopt);
}

TEST_F(XcodeSelection, AStoredDestinationIsChosenAgainOnceXcodeListsIt) {
    model->selectedXcodeRunDestination = std::string("iPhone \"15\"");
    model->pendingRestoreDestination = "iPhone \"15\"";
    model->refreshXcodeContext();
    xcode.answer(context({ "My Mac" }));
    EXPECT_EQ(model->selectedXcodeRunDestination.get(), std::nullopt) << "not listed in a non-empty list";
    model->selectedXcodeRunDestination = std::string("iPhone \"15\"");
    model->refreshXcodeContext();
    xcode.answer(context({ "My Mac", "iPhone \"15\"" }));
    EXPECT_EQ(model->selectedXcodeRunDestination.get(), "iPhone \"15\"");
    EXPECT_EQ(UserDefaults::standard().string(destinationKey), "iPhone \"15\"");
    ASSERT_EQ(xcode.scripts.size(), 1u);
    EXPECT_NE(xcode.scripts[0].find("whose name is \"iPhone \\\"15\\\"\""), std::string::npos);
    EXPECT_EQ(model->pendingRestoreDestination, std::nullopt);
    EXPECT_EQ(xcode.reads.size(), 1u) << "and the context is read again at once";
}

TEST_F(XcodeSelection, WorkspaceChangesRefreshOnlyWhenTheyChange) {
    model->selectedXcodeWorkspace = std::string("B.xcworkspace");
    EXPECT_EQ(xcode.reads.size(), 1u);
    EXPECT_EQ(xcode.reads.front().workspace, "B.xcworkspace");
    model->selectedXcodeWorkspace = std::string("B.xcworkspace");
    EXPECT_EQ(xcode.reads.size(), 1u);
    // B is not open any more: back to the active workspace, read afresh.
    xcode.answer(context({ "My Mac" }, { "A.xcworkspace" }));
    EXPECT_EQ(model->selectedXcodeWorkspace.get(), std::nullopt);
    EXPECT_TRUE(model->xcodeSchemes->empty());
    ASSERT_EQ(xcode.reads.size(), 1u);
    EXPECT_EQ(xcode.reads.front().workspace, std::nullopt);
    xcode.answer(context({ "My Mac" }, { "A.xcworkspace" }));
    EXPECT_EQ(model->xcodeContextWorkspace.get(), "A.xcworkspace");
    EXPECT_FALSE((model->xcodeWorkspaces->size() > 1));
    // No Xcode: only the progress is cleared.
    model->refreshXcodeContext();
    xcode.answer(std::nullopt);
    EXPECT_EQ(model->xcodeRunDestinations.get(), Strings { "My Mac" });
    EXPECT_FALSE(model->isXcodeRunDestinationsRefreshing.get());
}

TEST_F(XcodeSelection, ChoicesAndActionsOneAtATime) {
    model->xcodeWorkspaces = Strings { "A" };
    EXPECT_FALSE(model->hasXcodeContextChoices());
    model->xcodeWorkspaces = Strings { "A", "B" };
    EXPECT_TRUE(model->hasXcodeContextChoices());

    EXPECT_TRUE(model->triggerXcodeAction(XcodeSchemeAction::run));
    EXPECT_TRUE(model->xcodeActionGate.launchOnSuccess);
    EXPECT_FALSE(model->triggerXcodeAction(XcodeSchemeAction::test));
    EXPECT_TRUE(model->triggerXcodeAction(XcodeSchemeAction::stop)) << "stop is sent whatever is in flight";
    xcode.pendingActions.front()(true);
    EXPECT_TRUE(model->triggerXcodeAction(XcodeSchemeAction::test));
    EXPECT_EQ(xcode.actions, (std::vector<XcodeSchemeAction> { XcodeSchemeAction::build, XcodeSchemeAction::stop,
                                                                XcodeSchemeAction::test }));
}

TEST(XcodeOnThisSystem, GivesNoContextAndSendsNothing) {
    VirtualRunLoop loop;
    auto automation = XcodeAutomation::unavailable();
    std::optional<std::optional<XcodeContext>> read;
    automation.readContext(std::nullopt, [&](std::optional<XcodeContext> c) { read = c; });
    loop.runUntilIdle();
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, std::nullopt);
}

}
}
