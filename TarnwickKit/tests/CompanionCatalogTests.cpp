#include <gtest/gtest.h>

#include "TarnwickKit/CompanionXcodeCatalog.hpp"

using namespace tarnwick;

namespace {
const Date kT0 = Date::fromTimeIntervalSinceReferenceDate(100);
const Date kT1 = Date::fromTimeIntervalSinceReferenceDate(200);

XcodeContextPayload context(std::vector<std::string> workspaces, std::optional<std::string> contextWorkspace,
                            std::vector<std::string> schemes = {}, std::optional<std::string> activeScheme = {},
                            std::vector<std::string> destinations = {}) {
    XcodeContextPayload c;
    c.workspaces = std::move(workspaces);
    c.contextWorkspace = std::move(contextWorkspace);
    c.schemes = std::move(schemes);
    c.activeScheme = std::move(activeScheme);
    c.runDestinations = std::move(destinations);
    return c;
}
}

TEST(CompanionXcodeTargets, HaveExactIdentityStrings) {
    EXPECT_EQ(CompanionXcodeProject { "App.xcodeproj" }.id(), "hv.xcode.project.v1.WyJBcHAueGNvZGVwcm9qIl0=");
    EXPECT_EQ((CompanionXcodeScheme { "My/App.xcworkspace", "App" }.id()),
              "hv.xcode.scheme.v1.WyJNeVwvQXBwLnhjd29ya3NwYWNlIiwiQXBwIl0=");
    EXPECT_EQ((CompanionXcodeDestination { "App.xcodeproj", "App", "iPhone 15 Pro" }.id()),
              "hv.xcode.destination.v1.WyJBcHAueGNvZGVwcm9qIiwiQXBwIiwiaVBob25lIDE1IFBybyJd");
    const CompanionXcodeDestination d { "Wörk/space", "Sch\"eme", " padded " };
    EXPECT_EQ(CompanionXcodeDestination::parse(d.id()), d);
    EXPECT_EQ(CompanionXcodeScheme::parse(CompanionXcodeScheme { "My/App.xcworkspace", "App" }.id())->workspace,
              "My/App.xcworkspace");
}

TEST(CompanionXcodeTargets, RefuseMalformedIdentities) {
    const auto b64 = [](const std::string& json) { return base64::encode(bytesOf(json)); };
    const std::string scheme = "hv.xcode.scheme.v1.";
    const std::string cases[] = {
        scheme + b64(R"(["A"])"),
        scheme + b64(R"(["A","B","C"])"),
        scheme + b64(R"(["A"," \n"])"),
        scheme + b64(R"(["A",null])"),
        scheme + b64(R"(["A",1])"),
        scheme + b64(R"({"a":"b"})"),
        scheme + b64("not json"),
        scheme + "WyJBQiIsIkMiXQ",  // padding left out
        scheme + " " + b64(R"(["A","B"])"),
        "hv.xcode.project.v1." + b64(R"(["A","B"])"),
        "hv.xcode.scheme.v2." + b64(R"(["A","B"])"),
        "hv.xcode.scheme.v1.",
    };
    for (const auto& id : cases) EXPECT_EQ(CompanionXcodeScheme::parse(id), std::nullopt) << id;
    EXPECT_TRUE(CompanionXcodeScheme::parse(scheme + b64(R"(["A","B"])")));
    EXPECT_EQ(CompanionXcodeProject::parse(CompanionXcodeScheme { "A", "B" }.id()), std::nullopt);
}

TEST(CompanionXcodeTargets, ProjectTitlesDropOneKnownEnding) {
    EXPECT_EQ(CompanionXcodeProject { "App.xcworkspace" }.title(), "App");
    EXPECT_EQ(CompanionXcodeProject { "App.xcodeproj" }.title(), "App");
    EXPECT_EQ(CompanionXcodeProject { "App.xcworkspace.xcodeproj" }.title(), "App.xcworkspace");
    EXPECT_EQ(CompanionXcodeProject { "App.XCODEPROJ" }.title(), "App.XCODEPROJ");
}

TEST(CompanionXcodeSelection, MakesARunRequestOrNamesTheMismatch) {
    using E = CompanionXcodeSelectionError;
    const CompanionXcodeProject a { "A" };
    const CompanionXcodeScheme bScheme { "B", "S" }, aScheme { "A", "S" };
    const CompanionXcodeDestination cDest { "C", "S", "D" }, aDest { "A", "S", "D" }, aOther { "A", "T", "D" };

    EXPECT_EQ(CompanionXcodeSelection({ a, bScheme, cDest }).runRequest(XcodeSchemeAction::build).error(), E::schemeProjectMismatch);
    EXPECT_EQ(CompanionXcodeSelection({ a, std::nullopt, cDest }).runRequest(XcodeSchemeAction::build).error(),
              E::destinationProjectMismatch);
    EXPECT_EQ(CompanionXcodeSelection({ std::nullopt, aScheme, aOther }).runRequest(XcodeSchemeAction::build).error(),
              E::destinationSchemeMismatch);
    EXPECT_EQ(errorDescription(E::schemeProjectMismatch),
              "The saved scheme belongs to another project. Choose a scheme for the selected project.");

    const auto onlyDestination = CompanionXcodeSelection({ std::nullopt, std::nullopt, aDest }).runRequest(XcodeSchemeAction::run);
    EXPECT_EQ(onlyDestination.value(), (XcodeRunRequest { XcodeSchemeAction::run, "A", "S", "D" }));
    EXPECT_EQ(CompanionXcodeSelection().runRequest(XcodeSchemeAction::test).value(),
              (XcodeRunRequest { XcodeSchemeAction::test, std::nullopt, std::nullopt, std::nullopt }));
    EXPECT_EQ(CompanionXcodeSelection({ a, aScheme, aDest }).runRequest(XcodeSchemeAction::stop).value(),
              (XcodeRunRequest { XcodeSchemeAction::stop, "A", "S", "D" }));
}

TEST(CompanionXcodeCatalog, UpdateFoldsAContextIntoItsWorkspaceRecord) {
    auto catalog = CompanionXcodeCatalog::empty().updated(
        context({ "A", "B" }, "A", { "S1", " ", "S1", "S2" }, "S3", { "iPhone", "", "iPhone", "Mac" }), kT0);
    ASSERT_EQ(catalog.workspaceRecords.size(), 1u);
    const auto& r = catalog.workspaceRecords[0];
    EXPECT_EQ(r.workspace, "A");
    EXPECT_EQ(r.schemes, (std::vector<std::string> { "S1", "S2", "S3" }));
    EXPECT_EQ(r.activeScheme, "S3");
    EXPECT_EQ(r.destinationsByScheme.at("S3"), (std::vector<std::string> { "iPhone", "Mac" }));
    EXPECT_EQ(catalog.date, kT0);

    // An empty scheme list without a resolved scheme keeps the record's schemes, but dates it.
    auto quiet = catalog.updated(context({ "A" }, "A"), kT1);
    EXPECT_EQ(quiet.workspaceRecords[0].schemes, r.schemes);
    EXPECT_EQ(quiet.workspaceRecords[0].activeScheme, "S3");
    EXPECT_EQ(quiet.workspaceRecords[0].date, kT1);

    // While destinations refresh, or when the list is empty, the saved list stays.
    auto refreshing = context({ "A" }, "A", {}, "S3", { "Other" });
    refreshing.isRefreshingRunDestinations = true;
    EXPECT_EQ(catalog.updated(refreshing, kT1).workspaceRecords[0].destinationsByScheme.at("S3"), r.destinationsByScheme.at("S3"));
    EXPECT_EQ(catalog.updated(context({ "A" }, "A", {}, "S3", {}), kT1).workspaceRecords[0].destinationsByScheme.at("S3"),
              r.destinationsByScheme.at("S3"));

    // The resolved scheme keeps its place when listed; context scheme wins over the active one.
    auto listed = context({ "A" }, "A", { "S2", "S1" }, "S1");
    listed.contextScheme = "S2";
    EXPECT_EQ(catalog.updated(listed, kT1).workspaceRecords[0].schemes, (std::vector<std::string> { "S2", "S1" }));
    EXPECT_EQ(catalog.updated(listed, kT1).workspaceRecords[0].activeScheme, "S2");
}

TEST(CompanionXcodeCatalog, UpdateResolvesWhichWorkspaceItTouches) {
    const auto base = CompanionXcodeCatalog::empty().updated(context({ "A" }, "A", { "S" }), kT0);

    auto conflicting = context({ "A", "B" }, "A", { "X" });
    conflicting.selectedWorkspace = "B";
    const auto untouched = base.updated(conflicting, kT1);
    EXPECT_EQ(untouched.workspaceRecords, base.workspaceRecords);
    EXPECT_EQ(untouched.latestContext, conflicting);
    EXPECT_EQ(untouched.date, kT1);
    EXPECT_EQ(untouched.currentProjectName(), "A");  // the query still takes the context workspace

    EXPECT_EQ(base.updated(context({ "A", "B" }, std::nullopt, { "X" }), kT1).workspaceRecords, base.workspaceRecords);
    const auto single = base.updated(context({ " ", "B", "B" }, std::nullopt, { "X" }), kT1);
    ASSERT_EQ(single.workspaceRecords.size(), 2u);
    EXPECT_EQ(single.workspaceRecords[1].workspace, "B");  // appended; A's record is kept

    auto selected = context({ "A", "B" }, std::nullopt, { "Y" });
    selected.selectedWorkspace = "A";
    EXPECT_EQ(base.updated(selected, kT1).workspaceRecords[0].schemes, (std::vector<std::string> { "Y" }));
}

TEST(CompanionXcodeCatalog, QueriesFollowTheCurrentProjectAndActiveScheme) {
    auto catalog = CompanionXcodeCatalog::empty()
                       .updated(context({ "A", "B" }, "A", { "S" }, "S", { "iPhone" }), kT0)
                       .updated(context({ "A", "B" }, "B", { "T" }, std::nullopt), kT1);
    EXPECT_EQ(catalog.projects(), (std::vector<CompanionXcodeProject> { { "A" }, { "B" } }));
    EXPECT_EQ(catalog.currentProjectName(), "B");
    EXPECT_EQ(catalog.schemes(std::nullopt), (std::vector<CompanionXcodeScheme> { { "B", "T" } }));
    EXPECT_EQ(catalog.destinations("A", std::nullopt), (std::vector<CompanionXcodeDestination> { { "A", "S", "iPhone" } }));
    EXPECT_TRUE(catalog.destinations("B", std::nullopt).empty());
    EXPECT_TRUE(catalog.destinations("A", "Other").empty());
    EXPECT_TRUE(catalog.schemes("Nope").empty());
}

TEST(CompanionXcodeCatalog, CodesItsDocumentWithReferenceDates) {
    auto catalog = CompanionXcodeCatalog::empty().updated(context({ "A" }, "A", { "S" }, "S", { "D" }), kT0);
    const std::string text = encodeJson(catalog).value();
    EXPECT_EQ(text,
              R"({"latestContext":{"workspaces":["A"],"schemes":["S"],"activeScheme":"S","runDestinations":["D"],)"
              R"("isRefreshingRunDestinations":false,"contextWorkspace":"A"},"date":100,"workspaceRecords":[{"workspace":"A",)"
              R"("schemes":["S"],"activeScheme":"S","destinationsByScheme":{"S":["D"]},"date":100}]})");
    EXPECT_EQ(decodeJson<CompanionXcodeCatalog>(text).value(), catalog);
    EXPECT_EQ(encodeJson(CompanionXcodeCatalog::empty()).value(),
              R"({"latestContext":{"workspaces":[],"schemes":[],"runDestinations":[],"isRefreshingRunDestinations":false},)"
              R"("workspaceRecords":[]})");
}
