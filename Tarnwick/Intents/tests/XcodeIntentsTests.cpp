// The Xcode entities over the model's lists and the five Xcode intents' answers.
#include <gtest/gtest.h>

#include "Tarnwick/Intents/XcodeSchemeIntents.hpp"
#include "Tarnwick/Model/tests/StartedModelFixture.hpp"
#include "Tarnwick/Xcode/IslandRemoteService.hpp"

namespace tarnwick {
namespace {

using Strings = std::vector<std::string>;
using Action = xcode::XcodeSchemeAction;

struct XcodeIntents : test::StartedModelFixture {
    // Reduces a list to its ids in order, for any entity type with an id member, so the workspace,
    // scheme and destination tests can share it.
    template <class Entity> static Strings ids(const std::vector<Entity>& entities) {
        Strings out;
        for (const auto& e : entities) out.push_back(e.id);
        return out;
    }
};

// At most one ending is removed: "App.xcworkspace.xcodeproj" keeps its inner ".xcworkspace". A
// name that is nothing but an ending gives an empty title.
TEST(XcodeWorkspaceTitle, DropsTheFirstEndingThatEndsTheNameInExactCase) {
    const std::pair<const char*, const char*> cases[] = {
        { "Alpha.xcodeproj", "Alpha" },           { "Beta.xcworkspace", "Beta" }, { "App.XCODEPROJ", "App.XCODEPROJ" },
        { "App.xcworkspace.xcodeproj", "App.xcworkspace" }, { ".xcodeproj", "" },     { "Plain", "Plain" },
    };
    for (const auto& [name, title] : cases) EXPECT_EQ((XcodeWorkspaceEntity { name, name }.title()), title) << name;
}

// An absent and an empty selection both leave the list alone, and one already listed is not
// repeated. A new one goes to the end, so the listed names keep their places.
TEST(XcodeSelection, IsAppendedOnlyWhenSetNewAndNotEmpty) {
    EXPECT_EQ(appendingMissingSelection(std::nullopt, { "A" }), Strings { "A" });
    EXPECT_EQ(appendingMissingSelection(std::string(), { "A" }), Strings { "A" });
    EXPECT_EQ(appendingMissingSelection(std::string("A"), { "A", "B" }), (Strings { "A", "B" }));
    EXPECT_EQ(appendingMissingSelection(std::string("a"), { "A" }), (Strings { "A", "a" })) << "exact case";
    EXPECT_EQ(appendingMissingSelection(std::string("W"), {}), Strings { "W" });
}

TEST_F(XcodeIntents, ListsKeepTheirOrderAndSearchesTrimAndIgnoreCase) {
    model->xcodeWorkspaces = Strings { "Alpha.xcodeproj" };
    // The selected workspace is not in the model's list, so it is the appended second entry in the
    // results below.
    model->selectedXcodeWorkspace = std::optional<std::string>("Beta.xcworkspace");
    model->xcodeSchemes = Strings { "A", "B", "A" };
    const auto workspaces = XcodeWorkspaceQuery::currentEntities(*model);
    EXPECT_EQ(ids(workspaces), (Strings { "Alpha.xcodeproj", "Beta.xcworkspace" }));
    EXPECT_EQ(workspaces[1].title(), "Beta");
    EXPECT_EQ(ids(XcodeSchemeQuery::currentEntities(*model)), (Strings { "A", "B", "A" })) << "repeats kept";
    // The request's order and repeats do not matter: B, A, Z, B gives A, B, A, which is the
    // model's order with its repeated A returned twice and the unknown Z dropped.
    EXPECT_EQ(ids(XcodeSchemeQuery::entities(*model, Strings { "B", "A", "Z", "B" })), (Strings { "A", "B", "A" }));
    EXPECT_EQ(ids(XcodeWorkspaceQuery::entities(*model, " \n ")), (Strings { "Alpha.xcodeproj", "Beta.xcworkspace" }));
    EXPECT_EQ(ids(XcodeWorkspaceQuery::entities(*model, "  ALPHA ")), Strings { "Alpha.xcodeproj" });
    // The search looks at the full name. The title "Alpha" alone would not match "xcodeproj".
    EXPECT_EQ(ids(XcodeWorkspaceQuery::entities(*model, "xcodeproj")), Strings { "Alpha.xcodeproj" }) << "the ending is searched";
}

TEST_F(XcodeIntents, SuggestionsAndSearchesAskForARefreshOnlyWhileWorkspacesOrSchemesAreMissing) {
    // The id goes up by one with each refresh asked for, so it serves as a counter. The test
    // compares against the value at its start and does not assume zero.
    auto refreshes = [this] { return model->xcodeContextRefreshID; };
    const int before = refreshes();
    XcodeRunDestinationQuery::entities(*model, Strings { "x" });
    EXPECT_EQ(refreshes(), before) << "a lookup never refreshes";
    EXPECT_TRUE(XcodeRunDestinationQuery::suggestedEntities(*model).empty());
    EXPECT_EQ(refreshes(), before + 1);
    // Workspaces alone are not enough: while the scheme list is empty, a search still asks for a
    // refresh.
    model->xcodeWorkspaces = Strings { "W" };
    XcodeSchemeQuery::entities(*model, "a");
    EXPECT_EQ(refreshes(), before + 2) << "still no scheme";
    model->xcodeSchemes = Strings { "S" };
    // Both lists are filled now, so the counter stays at before + 2 although there is still no
    // destination to suggest.
    EXPECT_EQ(ids(XcodeRunDestinationQuery::suggestedEntities(*model)), Strings {});
    EXPECT_EQ(refreshes(), before + 2) << "an empty destination list alone asks for nothing";
}

// The calls share one model and each may change its selection, so their order is part of the test.
TEST_F(XcodeIntents, AnswersNameTheTargetByTheFallbackRules) {
    const std::optional<XcodeWorkspaceEntity> workspace = XcodeWorkspaceEntity { "Shop.xcodeproj", "Shop.xcodeproj" };
    const std::optional<XcodeSchemeEntity> scheme = XcodeSchemeEntity { "ShopTests", "ShopTests" };
    auto answer = [&](Action action, bool withWorkspace, bool withScheme) {
        // The answer is kept in a local so that the gate can be reopened before it is returned.
        const auto result = XcodeSchemeIntents::performSchemeIntent(*model, action, withWorkspace ? workspace : std::nullopt,
                                                                    withScheme ? scheme : std::nullopt, std::nullopt);
        // Each request may start a waited action; the next one must find none in flight.
        model->xcodeActionGate.isInFlight = false;
        return result;
    };
    // With neither arguments nor a selection, the wording depends on the action: a build speaks of
    // the active scheme, a stop of the frontmost workspace.
    EXPECT_EQ(answer(Action::build, false, false), "Build requested for the active scheme. Check the island for progress and the result.");
    EXPECT_EQ(answer(Action::stop, false, false), "Stop requested for the frontmost workspace.");
    EXPECT_EQ(answer(Action::run, true, false), "Run requested for Shop.xcodeproj. Check the island for progress and the result.");
    // When both are given, the scheme is named and the workspace is not.
    EXPECT_EQ(answer(Action::test, true, true), "Test requested for ShopTests. Check the island for progress and the result.");
    EXPECT_EQ(answer(Action::stop, false, false), "Stop requested for Shop.xcodeproj.") << "the selection the request made";
    // Shop.xcodeproj is still selected, yet a build without arguments now names App: an active
    // scheme comes before the selected workspace.
    model->activeXcodeScheme = std::optional<std::string>("App");
    EXPECT_EQ(answer(Action::build, false, false), "Build requested for App. Check the island for progress and the result.");

    // The flag stays set for both calls below. The build is turned away although it names both
    // targets, while the stop goes through.
    model->isOpeningXcodeProject = true;
    EXPECT_EQ(answer(Action::build, true, true), XcodeSchemeIntents::busyAnswer);
    EXPECT_EQ(answer(Action::stop, true, false), "Stop requested for Shop.xcodeproj.") << "a stop is never declined";
}

TEST_F(XcodeIntents, StatusIsTheNoStatusSentenceUntilABuildWasObserved) {
    IslandRemoteService service(*model);
    EXPECT_EQ(XcodeSchemeIntents::status(service), "I don't have an observed Xcode status yet.");
    // One observed start is enough to leave the fixed sentence; the build need not have finished.
    // Only the opening words are compared, so the rest of the status can vary.
    service.buildStarted("log-1", false, "Shop");
    EXPECT_TRUE(XcodeSchemeIntents::status(service).starts_with("Last observed Xcode status")) << XcodeSchemeIntents::status(service);
}

}
}
