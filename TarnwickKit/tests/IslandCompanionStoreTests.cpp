#include <gtest/gtest.h>

#include <filesystem>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "TarnwickKit/IslandCompanionStore.hpp"

using namespace tarnwick;

namespace {
BuildActivityState finished(BuildStatus status) {
    BuildActivityState s;
    s.status = std::move(status);
    return s;
}

BuildHistoryEntry entry(const std::string& id) {
    auto state = finished(BuildStatus::Succeeded { XcodeSchemeAction::build });
    state.buildID = id;
    return *BuildHistoryEntry::fromState(state, "App", Date::fromTimeIntervalSince1970(1000));
}
}

TEST(BuildHistoryEntry, IsMadeOnlyFromFinishedStates) {
    const Date end = Date::fromTimeIntervalSince1970(10'000);
    auto state = finished(BuildStatus::Running { XcodeSchemeAction::build });
    EXPECT_EQ(BuildHistoryEntry::fromState(state, "App", end), std::nullopt);

    state = finished(BuildStatus::Failed { XcodeSchemeAction::build, "Linker failed" });
    state.buildID = "b1";
    state.errorCount = 2;
    const auto durationAfter = [&](std::optional<double> started) {
        state.startedAtEpoch = started;
        return BuildHistoryEntry::fromState(state, "App", end)->duration;
    };
    EXPECT_EQ(durationAfter(9'900), 100);
    EXPECT_EQ(durationAfter(10'100), std::nullopt);
    EXPECT_EQ(durationAfter(10'000 - 86'400), std::nullopt);
    EXPECT_EQ(durationAfter(std::nullopt), std::nullopt);

    const auto e = *BuildHistoryEntry::fromState(state, "App", end);
    EXPECT_EQ(e.id, "b1");
    EXPECT_EQ(e.title, "App");
    EXPECT_EQ(e.firstDiagnostic, "Linker failed");
    EXPECT_EQ(e.errorCount, 2);

    state.buildID.reset();
    state.title = "Scheme";
    const auto fresh = *BuildHistoryEntry::fromState(state, "App", end);
    EXPECT_TRUE(Uuid::parse(fresh.id));
    EXPECT_EQ(fresh.title, "Scheme");
    EXPECT_EQ(encodeJson(entry("x")).value(), R"({"id":"x","title":"App","status":{"succeeded":{"_0":"build"}},"date":-978306200})");
}

TEST(BuildHistoryEntry, InsertingKeepsOneEntryPerIdAndSixtyAtMost) {
    std::vector<BuildHistoryEntry> history;
    for (int i = 0; i < 60; ++i) history = BuildHistoryEntry::inserting(entry(std::to_string(i)), history);
    ASSERT_EQ(history.size(), 60u);
    auto again = BuildHistoryEntry::inserting(entry("30"), history);
    EXPECT_EQ(again.size(), 60u);
    EXPECT_EQ(again.front().id, "30");
    EXPECT_EQ(std::count_if(again.begin(), again.end(), [](const auto& e) { return e.id == "30"; }), 1);
    auto more = BuildHistoryEntry::inserting(entry("new"), history);
    EXPECT_EQ(more.size(), 60u);
    EXPECT_EQ(more.back().id, "1");
}

TEST(MacSnapshot, CopiesVitalsAndMeasuresThem) {
    SystemStatsPayload stats;
    stats.cpu = 0.3;
    stats.memoryUsed = 12;
    stats.memoryTotal = 8;
    stats.batteryPercent = 80;
    stats.gpu = 0.9;
    const MacSnapshot s("Mac", Date::fromTimeIntervalSince1970(100), stats);
    EXPECT_EQ(s.memoryFraction(), 1);
    EXPECT_EQ(s.batteryPercent, 80);
    EXPECT_TRUE(s.isFresh(Date::fromTimeIntervalSince1970(159), 60));
    EXPECT_FALSE(s.isFresh(Date::fromTimeIntervalSince1970(160), 60));
    EXPECT_TRUE(s.isFresh(Date::fromTimeIntervalSince1970(50), 60));
    stats.memoryTotal = 0;
    EXPECT_EQ(MacSnapshot(std::nullopt, Date {}, stats).memoryFraction(), 0);
    EXPECT_EQ(CachedTile::fromRemoteTile(RemoteTile { "t", "L", "s", "#fff", Bytes { 1 } }), (CachedTile { "t", "L", "s", "#fff" }));
}

TEST(IslandCompanionStore, ReadsAndWritesEachRecordUnderItsKey) {
    InMemoryCompanionDefaults defaults;
    IslandCompanionStore store(defaults);
    EXPECT_TRUE(store.buildHistory().empty());
    EXPECT_EQ(store.macSnapshot(), std::nullopt);

    store.setBuildHistory({ entry("a") });
    EXPECT_EQ(store.buildHistory(), (std::vector { entry("a") }));
    store.setCachedTiles({ { "t", "L", "s", "#fff" } });
    EXPECT_EQ(store.cachedTiles().size(), 1u);
    MacSnapshot snapshot;
    snapshot.memoryTotal = 4;
    store.setMacSnapshot(snapshot);
    EXPECT_EQ(store.macSnapshot(), snapshot);
    store.setMacSnapshot(std::nullopt);
    EXPECT_FALSE(defaults.hasValue("hv.macSnapshot"));

    store.setMacName("Studio");
    EXPECT_EQ(store.macName(), "Studio");
    store.setMacName("");
    EXPECT_FALSE(defaults.hasValue("hv.macName"));
    EXPECT_EQ(store.macName(), std::nullopt);

    defaults.set("hv.buildHistory", std::string("[]"));  // text, not data
    EXPECT_TRUE(store.buildHistory().empty());

    store.modifyXcodeCatalog([](CompanionXcodeCatalog& c) { c.date = Date::fromTimeIntervalSinceReferenceDate(5); });
    EXPECT_EQ(store.xcodeCatalog().date, Date::fromTimeIntervalSinceReferenceDate(5));
    EXPECT_THROW(store.modifyXcodeCatalog([](CompanionXcodeCatalog& c) {
        c.date = Date::fromTimeIntervalSinceReferenceDate(6);
        throw std::runtime_error("abandoned");
    }), std::runtime_error);
    EXPECT_EQ(store.xcodeCatalog().date, Date::fromTimeIntervalSinceReferenceDate(6));
}

TEST(IslandCompanionStore, KeepsAnUndecodableValueAsideBeforeOverwritingIt) {
    VirtualRunLoop loop;
    loop.setWallDate(Date::fromTimeIntervalSince1970(1'781'620'200));  // 2026-06-16 14:30:00 UTC
    InMemoryCompanionDefaults defaults;
    IslandCompanionStore store(defaults);
    const Bytes broken = bytesOf(R"([{"id":"x"}])");
    defaults.setData("hv.buildHistory", broken);
    defaults.setData("hv.xcodeCatalog", bytesOf("{"));
    defaults.set("hv.cachedTiles", 3.0);

    EXPECT_TRUE(store.buildHistory().empty());
    EXPECT_EQ(defaults.data("hv.buildHistory"), broken);  // reading leaves it in place

    store.setBuildHistory({ entry("a") });
    store.setXcodeCatalog(CompanionXcodeCatalog::empty());
    store.setCachedTiles({});
    EXPECT_EQ(defaults.data("hv.buildHistory.unreadable-2026-06-16T143000Z"), broken);
    EXPECT_EQ(defaults.data("hv.xcodeCatalog.unreadable-2026-06-16T143000Z"), bytesOf("{"));
    EXPECT_EQ(std::get<double>(defaults.values().at("hv.cachedTiles.unreadable-2026-06-16T143000Z")), 3.0);
    EXPECT_EQ(store.buildHistory().size(), 1u);

    // A readable value is simply replaced; a second bad one in the same second gets its own name.
    store.setBuildHistory({});
    defaults.setData("hv.buildHistory", bytesOf("nope"));
    store.setBuildHistory({});
    EXPECT_EQ(defaults.data("hv.buildHistory.unreadable-2026-06-16T143000Z-1"), bytesOf("nope"));
    EXPECT_EQ(defaults.keys().size(), 7u);
}

TEST(IslandCompanionStore, SharedRecordsLiveInTheAppGroupSuite) {
    auto defaults = IslandCompanionStore::defaults();
    auto& suite = static_cast<UserDefaultsCompanionDefaults&>(*defaults).userDefaults();
    EXPECT_EQ(suite.suiteName(), "group.HV.TarnwickPhone");

    IslandCompanionStore::shared().setMacName("Studio");
    IslandCompanionStore::shared().setBuildHistory({ entry("a") });
    suite.set("hv.cachedTiles", PlistValue(true));
    IslandCompanionStore::shared().setCachedTiles({});
    ASSERT_TRUE(suite.synchronize().ok());
    EXPECT_TRUE(std::filesystem::exists(suite.path()));

    EXPECT_EQ(IslandCompanionStore::shared().macName(), "Studio");
    EXPECT_EQ(IslandCompanionStore::shared().buildHistory(), (std::vector { entry("a") }));
    EXPECT_EQ(suite.data("hv.buildHistory"), bytesOf(encodeJson(std::vector { entry("a") }).value()));
    const auto keys = defaults->keys();
    EXPECT_EQ(std::count_if(keys.begin(), keys.end(), [](const auto& k) { return k.starts_with("hv.cachedTiles.unreadable-"); }), 1);
}
