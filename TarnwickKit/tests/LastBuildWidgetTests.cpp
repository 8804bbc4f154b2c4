#include <gtest/gtest.h>

#include "TarnwickKit/LastBuildWidgetState.hpp"

using namespace tarnwick;

namespace {
using Op = LastBuildWidgetOperation;
using Stage = LastBuildWidgetStage;

const CompanionXcodeProject kA { "A.xcodeproj" }, kB { "B.xcworkspace" };
const CompanionXcodeScheme kAS { "A.xcodeproj", "S" }, kAT { "A.xcodeproj", "T" }, kBS { "B.xcworkspace", "S" };
const CompanionXcodeDestination kASD { "A.xcodeproj", "S", "iPhone" };

// Two projects; A has schemes S and T, S with destinations iPhone, iPad and Mac.
CompanionXcodeCatalog catalog() {
    XcodeContextPayload a;
    a.workspaces = { "A.xcodeproj", "B.xcworkspace" };
    a.contextWorkspace = "A.xcodeproj";
    a.schemes = { "S", "T" };
    a.activeScheme = "S";
    a.runDestinations = { "iPhone", "iPad", "Mac" };
    XcodeContextPayload b = a;
    b.contextWorkspace = "B.xcworkspace";
    b.activeScheme = std::nullopt;
    b.schemes = { "S" };
    b.runDestinations = {};
    return CompanionXcodeCatalog::empty().updated(b, Date {}).updated(a, Date {});
}

LastBuildWidgetState at(Stage stage, std::int64_t page = 0, CompanionXcodeSelection selection = {}) {
    return LastBuildWidgetState(std::move(selection), stage, page);
}
}

TEST(LastBuildWidgetState, ScopeOfTheEmptySelectionIsFixed) {
    EXPECT_EQ(LastBuildWidgetState::scope({}), "hv.lastBuild.scope.v1.W251bGwsbnVsbCxudWxsXQ==");
    EXPECT_EQ(LastBuildWidgetState::selectionForScope("hv.lastBuild.scope.v1.W251bGwsbnVsbCxudWxsXQ=="), CompanionXcodeSelection {});
    const CompanionXcodeSelection full { kA, kAS, kASD };
    EXPECT_EQ(LastBuildWidgetState::selectionForScope(LastBuildWidgetState::scope(full)), full);
    const std::string oneBad = "hv.lastBuild.scope.v1." + base64::encode(bytesOf(R"(["hv.xcode.project.v1.x",null,null])"));
    EXPECT_EQ(LastBuildWidgetState::selectionForScope(oneBad), std::nullopt);
    EXPECT_EQ(LastBuildWidgetState::restore(std::nullopt, oneBad), LastBuildWidgetState {});
    EXPECT_EQ(LastBuildWidgetState::selectionForScope("hv.lastBuild.scope.v1." + base64::encode(bytesOf("[null,null]"))), std::nullopt);
}

TEST(LastBuildWidgetState, PagesTwoOptionsAtATime) {
    const auto empty = CompanionXcodeCatalog::empty();
    const auto alone = at(Stage::project);
    EXPECT_EQ(alone.options(empty), (std::vector<LastBuildWidgetOption> { { "", "Current on This Computer" } }));
    EXPECT_EQ(alone.pageCount(empty), 1);
    EXPECT_FALSE(alone.hasPreviousPage(empty));
    EXPECT_FALSE(alone.hasNextPage(empty));

    const auto c = catalog();
    const auto projects = at(Stage::project);  // Current on Mac, A, B
    EXPECT_EQ(projects.pageCount(c), 2);
    EXPECT_EQ(projects.visibleOptions(c), (std::vector<LastBuildWidgetOption> { { "", "Current on This Computer" }, { kA.id(), "A" } }));
    EXPECT_TRUE(projects.hasNextPage(c));
    const auto second = projects.applying(Op::nextPage, std::nullopt, c);
    EXPECT_EQ(second.page, 1);
    EXPECT_EQ(second.visibleOptions(c), (std::vector<LastBuildWidgetOption> { { kB.id(), "B" } }));
    EXPECT_EQ(second.applying(Op::nextPage, std::nullopt, c).page, 1);
    EXPECT_EQ(projects.applying(Op::previousPage, std::nullopt, c).page, 0);

    const auto beyond = at(Stage::project, 7);
    EXPECT_EQ(beyond.visibleOptions(c), second.visibleOptions(c));
    EXPECT_EQ(beyond.applying(Op::nextPage, std::nullopt, c).page, 1);
    EXPECT_EQ(beyond.applying(Op::previousPage, std::nullopt, c).page, 0);

    const auto schemesOfB = at(Stage::scheme, 5, { kB, std::nullopt, std::nullopt });  // n = 2
    EXPECT_EQ(schemesOfB.visibleOptions(c).size(), 2u);
    EXPECT_EQ(schemesOfB.pageCount(c), 1);
    EXPECT_FALSE(schemesOfB.hasNextPage(c));
    EXPECT_EQ(at(Stage::result, 4).applying(Op::nextPage, std::nullopt, c), at(Stage::result, 0));
    EXPECT_EQ(at(Stage::target, 4).applying(Op::previousPage, std::nullopt, c), at(Stage::target, 0));
    EXPECT_EQ(LastBuildWidgetState({}, Stage::result, -3).page, 0);
}

TEST(LastBuildWidgetState, StageOperationsOpenPickersAndReturnToTheResult) {
    const auto c = catalog();
    const auto paged = at(Stage::destination, 1, { kA, kAS, kASD });
    const struct { Op op; Stage stage; } cases[] = {
        { Op::open, Stage::result }, { Op::done, Stage::result }, { Op::target, Stage::result },
        { Op::project, Stage::project }, { Op::scheme, Stage::scheme }, { Op::destination, Stage::destination },
    };
    for (const auto& k : cases) {
        const auto next = paged.applying(k.op, std::nullopt, c);
        EXPECT_EQ(next.stage, k.stage) << toRaw(k.op);
        EXPECT_EQ(next.page, 0);
        EXPECT_EQ(next.selection, paged.selection);
    }
    const auto cleared = paged.applying(Op::currentMac, std::nullopt, c);
    EXPECT_EQ(cleared, at(Stage::result));
}

TEST(LastBuildWidgetState, ChoosingKeepsOnlyPartsThatStillBelongTogether) {
    const auto c = catalog();
    const auto full = at(Stage::project, 0, { kA, kAS, kASD });

    EXPECT_EQ(full.applying(Op::chooseProject, kA.id(), c).selection, full.selection);
    EXPECT_EQ(full.applying(Op::chooseProject, kB.id(), c).selection, (CompanionXcodeSelection { kB, std::nullopt, std::nullopt }));
    EXPECT_EQ(full.applying(Op::chooseProject, "", c), at(Stage::result));
    EXPECT_EQ(full.applying(Op::chooseProject, "hv.xcode.project.v1.nope", c), full);
    EXPECT_EQ(at(Stage::project, 0, { std::nullopt, kAS, std::nullopt }).applying(Op::chooseProject, kA.id(), c).selection,
              (CompanionXcodeSelection { kA, kAS, std::nullopt }));
    EXPECT_EQ(at(Stage::project).applying(Op::chooseProject, kA.id(), c).selection,
              (CompanionXcodeSelection { kA, std::nullopt, std::nullopt }));

    // No scheme before: the destination goes, even one of the chosen scheme.
    const auto destinationOnly = at(Stage::scheme, 0, { kA, std::nullopt, kASD });
    EXPECT_EQ(destinationOnly.applying(Op::chooseScheme, kAS.id(), c).selection, (CompanionXcodeSelection { kA, kAS, std::nullopt }));
    EXPECT_EQ(full.applying(Op::chooseScheme, kAS.id(), c).selection, full.selection);
    EXPECT_EQ(full.applying(Op::chooseScheme, kAT.id(), c).selection, (CompanionXcodeSelection { kA, kAT, std::nullopt }));
    EXPECT_EQ(full.applying(Op::chooseScheme, kBS.id(), c), full);
    EXPECT_EQ(full.applying(Op::chooseScheme, "", c).selection, (CompanionXcodeSelection { kA, std::nullopt, std::nullopt }));

    const CompanionXcodeDestination ipad { "A.xcodeproj", "S", "iPad" };
    EXPECT_EQ(full.applying(Op::chooseDestination, ipad.id(), c).selection, (CompanionXcodeSelection { kA, kAS, ipad }));
    EXPECT_EQ(full.applying(Op::chooseDestination, std::nullopt, c).selection, (CompanionXcodeSelection { kA, kAS, std::nullopt }));
    EXPECT_EQ(full.applying(Op::chooseDestination, kASD.id() + "x", c), full);
    EXPECT_EQ(full.applying(Op::chooseDestination, ipad.id(), c).stage, Stage::result);
}

TEST(LastBuildWidgetState, OffersDestinationsOfTheEffectiveProjectAndScheme) {
    const auto c = catalog();
    EXPECT_EQ(at(Stage::destination).options(c).size(), 4u);  // current project A, active scheme S
    EXPECT_TRUE(at(Stage::destination, 0, { kB, kAS, std::nullopt }).destinationChoices(c).empty());
    EXPECT_EQ(at(Stage::destination, 0, { std::nullopt, std::nullopt, kASD }).destinationChoices(c).size(), 3u);
    EXPECT_EQ(at(Stage::scheme, 0, { kB, std::nullopt, std::nullopt }).options(c),
              (std::vector<LastBuildWidgetOption> { { "", "Current on This Computer" }, { kBS.id(), "S" } }));
}

TEST(LastBuildWidgetState, SavesAndRestoresPerScope) {
    InMemoryCompanionDefaults store;
    const CompanionXcodeSelection chosen { kA, kAS, std::nullopt };
    const std::string scope = LastBuildWidgetState::scope(chosen);
    EXPECT_EQ(LastBuildWidgetState::load(scope, store), at(Stage::result, 0, chosen));

    const auto state = at(Stage::scheme, 1, { kA, kAS, kASD });
    state.save(scope, store);
    EXPECT_EQ(LastBuildWidgetState::load(scope, store), state);
    const auto saved = stringOf(*store.data("hv.lastBuild.widgetState." + scope));
    EXPECT_EQ(saved, R"({"projectID":")" + kA.id() + R"(","schemeID":")" + kAS.id() + R"(","destinationID":")" + kASD.id()
                         + R"(","stage":"scheme","page":1})");

    const auto restore = [&](const std::string& json) { return LastBuildWidgetState::restore(bytesOf(json), scope); };
    EXPECT_EQ(restore(R"({"schemeID":")" + kA.id() + R"("})"), at(Stage::result, 0, chosen));
    EXPECT_EQ(restore(R"({"stage":"nowhere"})"), at(Stage::result, 0, chosen));
    EXPECT_EQ(restore(R"({"page":1.5})"), at(Stage::result, 0, chosen));
    EXPECT_EQ(restore(R"({"page":-3})"), at(Stage::result));
    EXPECT_EQ(restore(R"({"page":0,"stage":"target"})"), at(Stage::target));
    const auto bad = decodeJson<LastBuildWidgetState>(R"({"projectID":"x"})");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().kind, DecodingError::Kind::dataCorrupted);
    EXPECT_EQ(bad.error().debugDescription, "Invalid saved Xcode target identity");

    store.setString("hv.macName", "Mac");
    store.setData("hv.lastBuild.widgetState.other", {});
    LastBuildWidgetState::removeAllSaved(store);
    EXPECT_EQ(store.keys(), (std::vector<std::string> { "hv.macName" }));
    EXPECT_EQ(fromRaw<LastBuildWidgetOperation>("chooseScheme"), Op::chooseScheme);
    EXPECT_EQ(fromRaw<LastBuildWidgetStage>("Result"), std::nullopt);
}
