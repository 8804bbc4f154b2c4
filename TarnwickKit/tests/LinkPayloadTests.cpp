#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TarnwickKit/RemoteClipboard.hpp"
#include "TarnwickKit/RemoteTile.hpp"
#include "TarnwickKit/SystemStatsPayload.hpp"
#include "TarnwickKit/XcodeContextPayload.hpp"

using namespace tarnwick;

TEST(RemoteClipboard, CodesItemsHistoryAndContent) {
    RemoteClipboardItem item { "a", RemoteClipboardKind::color, "Red", std::nullopt,
                               Date::fromTimeIntervalSinceReferenceDate(10.5), std::nullopt, std::nullopt, std::nullopt,
                               std::nullopt };
    EXPECT_EQ(encodeJson(item).value(), R"({"id":"a","kind":"color","preview":"Red","date":10.5})");
    item.byteCount = 0;
    EXPECT_EQ(encodeJson(item).value(), R"({"id":"a","kind":"color","preview":"Red","date":10.5,"byteCount":0})");
    EXPECT_FALSE(item.isCopiableInline());
    item.inlineText = "";
    EXPECT_TRUE(item.isCopiableInline());

    auto later = item;
    later.date = item.date.addingTimeInterval(0.001);
    EXPECT_NE(later, item);

    const auto relay = RemoteClipboardHistory::unavailable(std::string(RemoteClipboardHistory::relayReason));
    EXPECT_EQ(RemoteClipboardHistory::relayReason.size(), 77u);
    const std::string text = encodeJson(relay).value();
    EXPECT_EQ(text, R"({"items":[],"isAvailable":false,"unavailableReason":")" + std::string(RemoteClipboardHistory::relayReason) + "\"}");
    EXPECT_EQ(decodeJson<RemoteClipboardHistory>(text).value(), relay);

    EXPECT_EQ(encodeJson(RemoteClipboardContent::failure("a", RemoteClipboardKind::file, "Gone")).value(),
              R"({"id":"a","kind":"file","error":"Gone"})");
    const auto base = std::string(R"({"id":"a","preview":"p","date":0,"sourceName":null,"kind":)");
    EXPECT_EQ(decodeJson<RemoteClipboardItem>(base + R"("link"})")->sourceName, std::nullopt);
    EXPECT_FALSE(decodeJson<RemoteClipboardItem>(base + R"("Text"})").ok());
    EXPECT_FALSE(decodeJson<RemoteClipboardItem>(base + R"("png"})").ok());
    EXPECT_EQ(allCases<RemoteClipboardKind>().front(), RemoteClipboardKind::text);
    EXPECT_EQ(allCases<RemoteClipboardKind>().back(), RemoteClipboardKind::image);
}

TEST(PhoneBatteryPayload, ConstructionNormalisesTheLevelButDecodingDoesNot) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct { double in, out; } cases[] = { { -0.2, 0 }, { 0, 0 }, { 1, 1 }, { 1.7, 1 }, { inf, 1 }, { -inf, 0 }, { 0.42, 0.42 } };
    for (const auto& c : cases) EXPECT_EQ(PhoneBatteryPayload(c.in, false, false).level, c.out) << c.in;
    EXPECT_FALSE(std::signbit(PhoneBatteryPayload(-0.0, false, false).level));
    EXPECT_TRUE(std::isnan(PhoneBatteryPayload(std::nan(""), false, false).level));
    PhoneBatteryPayload p(0.5, true, false);
    p.level = 1.7;
    EXPECT_EQ(p.level, 1.7);
    EXPECT_FALSE(decodeJson<PhoneBatteryPayload>(R"({"level":0.5,"isCharging":true})").ok());
}

TEST(RemoteTile, KeepsAnEmptyIconApartFromNone) {
    RemoteTile tile { "t", "Lock", "lock.fill", "#000000", std::nullopt };
    EXPECT_EQ(encodeJson(tile).value(), R"({"id":"t","label":"Lock","systemImage":"lock.fill","tintHex":"#000000"})");
    tile.iconPNG = Bytes {};
    const std::string text = encodeJson(tile).value();
    EXPECT_NE(text.find(R"("iconPNG":"")"), std::string::npos);
    EXPECT_EQ(decodeJson<RemoteTile>(text)->iconPNG, Bytes {});
    EXPECT_NE(tile, (RemoteTile { "t", "Lock", "lock.fill", "#000000", std::nullopt }));
}

TEST(SystemStatsPayload, ReadsTheFiveRequiredFieldsAndDerivesMemory) {
    const std::string five = R"({"cpu":0.5,"memoryUsed":12,"memoryTotal":16,"netDownBytesPerSec":1,"netUpBytesPerSec":2)";
    const auto stats = decodeJson<SystemStatsPayload>(five + "}");
    ASSERT_TRUE(stats.ok());
    EXPECT_EQ(stats->gpu, std::nullopt);
    EXPECT_EQ(stats->memoryFraction(), 0.75);
    EXPECT_EQ(stats->memoryFree(), 4u);
    EXPECT_FALSE(decodeJson<SystemStatsPayload>(R"({"cpu":0.5,"memoryUsed":12,"memoryTotal":16,"netDownBytesPerSec":1})").ok());
    EXPECT_FALSE(decodeJson<SystemStatsPayload>(five + R"(,"topProcesses":[{"name":"a","memoryBytes":1}]})").ok());
    EXPECT_FALSE(decodeJson<SystemStatsPayload>(R"({"cpu":0,"memoryUsed":1.5,"memoryTotal":1,"netDownBytesPerSec":0,"netUpBytesPerSec":0})").ok());

    SystemStatsPayload over;
    over.memoryUsed = 20;
    over.memoryTotal = 16;
    EXPECT_EQ(over.memoryFraction(), 1);
    EXPECT_EQ(over.memoryFree(), 0u);
    EXPECT_EQ(SystemStatsPayload::empty().memoryFraction(), 0);
    EXPECT_EQ(encodeJson(SystemStatsPayload::empty()).value(),
              R"({"cpu":0,"memoryUsed":0,"memoryTotal":0,"netDownBytesPerSec":0,"netUpBytesPerSec":0})");

    SystemStatsPayload a, b;
    a.topProcesses = std::vector<TopProcessPayload> { { "x", 1, 0 }, { "y", 2, 0 } };
    b.topProcesses = std::vector<TopProcessPayload> { { "y", 2, 0 }, { "x", 1, 0 } };
    EXPECT_NE(a, b);
}

TEST(XcodeContextPayload, HasItsOwnDefaultsForMissingMembers) {
    const auto empty = decodeJson<XcodeContextPayload>(std::string("{}"));
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(*empty, XcodeContextPayload::empty());
    EXPECT_EQ(encodeJson(*empty).value(),
              R"({"workspaces":[],"schemes":[],"runDestinations":[],"isRefreshingRunDestinations":false})");

    XcodeContextPayload p;
    p.isOpeningProject = true;
    p.recentProjects = std::vector<XcodeProject> {};
    const std::string text = encodeJson(p).value();
    EXPECT_NE(text.find(R"("recentProjects":[],"isOpeningProject":true)"), std::string::npos);
    EXPECT_EQ(decodeJson<XcodeContextPayload>(text)->recentProjects, std::vector<XcodeProject> {});
    EXPECT_NE(*decodeJson<XcodeContextPayload>(text), XcodeContextPayload::empty());
    EXPECT_EQ(decodeJson<XcodeContextPayload>(R"({"schemes":null,"activeScheme":null})").value(), XcodeContextPayload::empty());
    EXPECT_FALSE(decodeJson<XcodeContextPayload>(R"({"schemes":"App"})").ok());

    const auto context = [](std::vector<std::string> workspaces, std::vector<std::string> schemes, bool refreshing) {
        XcodeContextPayload c;
        c.workspaces = std::move(workspaces);
        c.schemes = std::move(schemes);
        c.isRefreshingRunDestinations = refreshing;
        return c.hasContext();
    };
    EXPECT_FALSE(context({ "A" }, {}, false));
    EXPECT_TRUE(context({ "A", "B" }, {}, false));
    EXPECT_TRUE(context({}, { "App" }, false));
    EXPECT_TRUE(context({}, {}, true));
}

TEST(XcodeProjectAndRequest, DeriveNamesAndCodeTheirMembers) {
    const XcodeProject project { "/Users/me/Code/MyApp.xcodeproj" };
    EXPECT_EQ(project.name(), "MyApp");
    EXPECT_EQ(project.directory(), "/Users/me/Code");
    EXPECT_EQ(XcodeProject { "/a/MyApp.xcworkspace/" }.name(), "MyApp");
    EXPECT_EQ(XcodeProject { "/a/Folder" }.name(), "Folder");
    EXPECT_TRUE(XcodeProject { "rel/App.xcodeproj" }.directory().starts_with("/"));

    EXPECT_EQ(encodeJson(XcodeRunRequest { XcodeSchemeAction::build, std::nullopt, std::nullopt, std::nullopt }).value(),
              R"({"action":"build"})");
    const auto missing = decodeJson<XcodeRunRequest>(R"({"scheme":"App"})");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind, DecodingError::Kind::keyNotFound);
}
