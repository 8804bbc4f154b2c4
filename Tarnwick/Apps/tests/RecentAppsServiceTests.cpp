/*
 * These tests drive the recent-applications service against a simulated machine and a virtual
 * clock, so launches, query delays and time-outs happen when a test advances the loop. A test
 * usually writes a list into the defaults suite, builds the service with make(), triggers it
 * through recordUse, start or an activation, then compares the published list with the stored one.
 * The order matters: the stored list, and often the running applications, have to be in place
 * before the service is built or started. The later tests check the tile, tint and identifier
 * helpers, several of which are static and need no service.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "Foundation/Crypto.hpp"
#include "Foundation/CryptoBackend.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/JsonWriter.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Apps/RecentAppsDock.hpp"
#include "Tarnwick/Apps/RecentAppsService.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick {
namespace {

using platform::Bitmap;
using platform::RecentApplicationUse;
using platform::sim::AppSpec;
using Ids = std::vector<std::string>;

struct RecentApps : ::testing::Test {
    // Declaration order is also lifetime order: the loop has to exist before the simulated machine
    // that is built on it, and the service goes away before the defaults whose raw pointer it was
    // given. The subscription comes last, so it is dropped first.
    VirtualRunLoop loop;
    test::TemporaryHome home;
    platform::sim::SimMachine sim { loop };
    std::shared_ptr<UserDefaults> defaults = UserDefaults::suite("test.recentApps");
    std::unique_ptr<RecentAppsService> service;
    int publications = 0;
    Cancellable watch;

    // Builds a service over whatever the defaults hold at that moment, so store() has to come
    // before it. A second call replaces the service, which is how a test makes a newly stored list
    // take effect.
    void make() {
        service = std::make_unique<RecentAppsService>(defaults.get());
        watch = service->recentBundleIDs.publisher().sink([this](const Ids&) { ++publications; });
        // Reset after subscribing, so that anything delivered by the construction or the
        // subscription itself is not counted as a change.
        publications = 0;
    }
    void store(const Ids& ids) {
        PlistValue::Array list;
        for (const auto& id : ids) list.emplace_back(id);
        defaults->set(RecentAppsService::defaultsKey, PlistValue(std::move(list)));
    }
    Ids stored() const { return defaults->stringArray(RecentAppsService::defaultsKey).value_or(Ids { "<none>" }); }
    std::shared_ptr<platform::sim::SimRunningApplication> run(const std::string& id, bool activates = false) {
        loop.advance(1);  // distinct launch dates
        return sim.workspace.launch(AppSpec::named(id, id), activates);
    }
    // The defaults describe a visible application that has been used. Each used entry gets the
    // same date, so the order a test expects comes from the position in the results and not from
    // the time of use.
    static RecentApplicationUse use(const std::string& id, std::optional<std::string> noDisplay = std::nullopt,
                                    std::optional<std::string> hidden = std::nullopt, bool used = true) {
        RecentApplicationUse u;
        u.path = "/usr/share/applications/" + id + ".desktop";
        if (used) u.lastUsed = Date::fromTimeIntervalSince1970(1'700'000'000);
        u.entry = RecentApplicationUse::Entry { id, std::move(noDisplay), std::move(hidden) };
        return u;
    }
};

// Both ends are included: numbered(1, 4) gives App1 to App4, and a start beyond the end gives an
// empty list.
Ids numbered(int from, int to) {
    Ids ids;
    for (int i = from; i <= to; ++i) ids.push_back("org.example.App" + std::to_string(i));
    return ids;
}

TEST_F(RecentApps, RecordingMovesToTheFrontKeepsOneCopyAndCapsTheList) {
    store({ "org.example.A", "org.example.B", "org.example.C" });
    make();
    service->recordUse("org.example.A");
    EXPECT_EQ(publications, 0) << "the identifier already in front changes nothing";
    // C moves from the back to the front, so A, B, C becomes C, A, B in one publication, with no
    // second C left behind.
    service->recordUse("org.example.C");
    EXPECT_EQ(service->recentBundleIDs.get(), (Ids { "org.example.C", "org.example.A", "org.example.B" }));
    EXPECT_EQ(stored(), service->recentBundleIDs.get());
    for (const auto& ignored : { std::string(), std::string("com.apple.controlcenter"), std::string(platform::sim::SimWorkspace::ownBundleIdentifier) })
        service->recordUse(ignored);
    EXPECT_EQ(publications, 1) << "empty, excluded and this application's identifiers are ignored";

    // Three identifiers are already listed, so 24 new ones would make 27. The cap of 24 pushes out
    // the three old ones, and App1, the first of the new ones recorded, ends up last.
    for (const auto& id : numbered(1, 24)) service->recordUse(id);
    ASSERT_EQ(service->recentBundleIDs->size(), 24u);
    EXPECT_EQ(service->recentBundleIDs->front(), "org.example.App24");
    EXPECT_EQ(service->recentBundleIDs->back(), "org.example.App1") << "the oldest went first";
    EXPECT_EQ(stored().size(), 24u);
}

TEST_F(RecentApps, AnUnreadableStoredListIsKeptAsideBeforeTheFirstWrite) {
    // One number among the strings is enough to make the whole list unreadable; the valid
    // identifier beside it is not salvaged.
    defaults->set(RecentAppsService::defaultsKey, PlistValue(PlistValue::Array { PlistValue("org.example.A"), PlistValue(7) }));
    make();
    EXPECT_TRUE(service->recentBundleIDs->empty());
    service->recordUse("org.example.B");
    EXPECT_EQ(stored(), (Ids { "org.example.B" }));
    int aside = 0;
    // The copy is searched for by prefix because the rest of its key is not fixed here. Its value
    // has to match the original exactly, the number included.
    for (const auto& [key, value] : defaults->dictionaryRepresentation())
        if (key.starts_with(std::string(RecentAppsService::defaultsKey) + ".unreadable-")) {
            ++aside;
            EXPECT_EQ(value, PlistValue(PlistValue::Array { PlistValue("org.example.A"), PlistValue(7) }));
        }
    EXPECT_EQ(aside, 1);
}

TEST_F(RecentApps, StartRunsOnceAndCountsAfterTheFrontmostApplication) {
    struct Case {
        Ids stored;
        std::string front;
        bool seeds;
    };
    // The query starts when fewer than five identifiers are listed once the frontmost application
    // has been recorded. App2 is already among the four, so four remain and it starts; a new
    // identifier makes five and it does not.
    const Case cases[] = {
        { numbered(1, 4), "org.example.App2", true },   // the frontmost is among the four
        { numbered(1, 4), "org.example.New", false },   // four plus a new frontmost make five
        { numbered(1, 5), "", false },
        { {}, "", true },
    };
    for (const auto& c : cases) {
        store(c.stored);
        // Launched before the service exists, so start() has to find it as the frontmost
        // application and cannot rely on an activation event.
        if (!c.front.empty()) run(c.front, true);
        loop.runUntilIdle();
        make();
        // An unfinished query keeps the first start pending, so the second call arrives while
        // seeding is still under way.
        sim.recentApplications().neverFinishes = true;
        // The counter runs on across the cases, so each case compares with its own starting value.
        const int before = sim.recentApplications().starts();
        service->start();
        service->start();
        EXPECT_EQ(sim.recentApplications().starts() - before, c.seeds ? 1 : 0) << c.front << " " << c.stored.size();
        if (!c.front.empty()) {
            EXPECT_EQ(service->recentBundleIDs->front(), c.front);
            // The application has to quit before the next case, otherwise it would still be
            // running in the cases that expect no frontmost application.
            sim.workspace.quit(sim.workspace.application(c.front)->processIdentifier());
        }
        service.reset();
        loop.runUntilIdle();
    }
}

TEST_F(RecentApps, ActivationsOfRegularApplicationsAreRecorded) {
    make();
    // With the query held open, no query results can reach the list, so what it holds comes from
    // the activations.
    sim.recentApplications().neverFinishes = true;
    service->start();
    auto mail = run("org.example.Mail");
    auto helper = run("org.example.Helper");
    helper->setActivationPolicy(platform::ActivationPolicy::accessory);
    sim.workspace.launch(AppSpec::named("Nameless"));
    // Each running application is activated, but Mail alone is recorded: Helper has the accessory
    // policy, and the third was launched from a name with no identifier given.
    for (auto& app : sim.workspace.runningApplications()) app->activate();
    loop.runUntilIdle();
    EXPECT_EQ(service->recentBundleIDs.get(), (Ids { "org.example.Mail" }));
}

TEST_F(RecentApps, TheSeedTakesRegularUsedEntriesAfterTheStoredOnes) {
    store({ "org.example.Kept" });
    make();
    auto& query = sim.recentApplications();
    // Of these nine, Viewer and Shown get through. Tray and Agent are flagged as not for display,
    // Never has no date of use, Kept is already stored, the second Viewer is a duplicate, and the
    // last two are excluded identifiers. The survivors follow the stored entry in result order.
    query.results = {
        use("org.example.Viewer"),
        use("org.example.Tray", "YES"),           // upper-case text counts as true
        use("org.example.Agent", std::nullopt, "true"),
        use("org.example.Shown", "0"),            // a false text keeps it
        use("org.example.Never", std::nullopt, std::nullopt, false),
        use("org.example.Kept"),
        use("org.example.Viewer"),
        use(platform::sim::SimWorkspace::ownBundleIdentifier),
        use("com.apple.systemuiserver"),
    };
    service->start();
    // The results arrive after the query's delay, so the service has to report seeding until the
    // clock has moved that far.
    EXPECT_TRUE(service->isSeeding());
    loop.advance(query.delay);
    EXPECT_FALSE(service->isSeeding());
    EXPECT_EQ(service->recentBundleIDs.get(), (Ids { "org.example.Kept", "org.example.Viewer", "org.example.Shown" }));
    EXPECT_EQ(stored(), service->recentBundleIDs.get());
    EXPECT_EQ(query.stops(), 1);
}

TEST_F(RecentApps, TheEntryTruthRule) {
    // Letter case is ignored but blanks are not trimmed: "TRUE" counts as true and " true" does
    // not. An absent or empty value is false.
    const std::pair<std::optional<std::string>, bool> values[] = {
        { std::nullopt, false }, { "1", true }, { "true", true }, { "TRUE", true }, { "Yes", true },
        { "0", false },          { "false", false }, { "no", false }, { " true", false }, { "", false },
    };
    for (const auto& [value, truth] : values) {
        EXPECT_EQ(RecentAppsService::entryValueIsTrue(value), truth) << value.value_or("<absent>");
        // Either of the two values being true is enough to disqualify an entry, so each is tested
        // with the other left absent.
        EXPECT_EQ(RecentAppsService::isRegularApplication({ "a", value, std::nullopt }), !truth);
        EXPECT_EQ(RecentAppsService::isRegularApplication({ "a", std::nullopt, value }), !truth);
    }
}

TEST_F(RecentApps, TheRunningApplicationsSeedFollowsEveryFailedQuery) {
    enum class Failure { startFails, failsOnceStarted, nothingUsable, neverFinishes };
    // The four ways a query can yield nothing have to end in the same list: the stored entry
    // first, then the running applications with the latest launch first.
    for (const Failure failure : { Failure::startFails, Failure::failsOnceStarted, Failure::nothingUsable, Failure::neverFinishes }) {
        store({ "org.example.Kept" });
        auto older = run("org.example.Older");
        auto newer = run("org.example.Newer");
        make();
        auto& query = sim.recentApplications();
        query.failsToStart = failure == Failure::startFails;
        query.failsOnceStarted = failure == Failure::failsOnceStarted;
        query.neverFinishes = failure == Failure::neverFinishes;
        // The one result is flagged as not for display. In the nothingUsable pass no failure flag
        // is set, so the query itself succeeds and the fallback has to come from filtering this
        // entry out.
        query.results = { use("org.example.Tray", "true") };
        service->start();
        const Ids seeded { "org.example.Kept", "org.example.Newer", "org.example.Older" };
        if (failure == Failure::neverFinishes) {
            // Stopping 0.1 seconds short proves that the fallback waits for the whole time-out;
            // the next advance completes it.
            loop.advance(RecentAppsService::seedTimeout - 0.1);
            EXPECT_EQ(service->recentBundleIDs.get(), Ids { "org.example.Kept" }) << "not before the time-out";
            loop.advance(0.1);
        } else {
            loop.advance(query.delay);
        }
        EXPECT_EQ(service->recentBundleIDs.get(), seeded) << int(failure);
        EXPECT_FALSE(service->isSeeding());
        // Service and applications are removed before the next pass, which launches the same two
        // identifiers again and stores the short list afresh.
        service.reset();
        sim.workspace.quit(older->processIdentifier());
        sim.workspace.quit(newer->processIdentifier());
        loop.runUntilIdle();
    }
}

TEST_F(RecentApps, SeedingStopsAtTheCap) {
    store(numbered(1, 3));
    make();
    // The results overlap the stored list at App2 and App3, which are not added twice. App4 to
    // App24 fill the 21 free places, and App25 to App30 are left out.
    for (const auto& id : numbered(2, 30)) sim.recentApplications().results.push_back(use(id));
    service->start();
    loop.advance(sim.recentApplications().delay);
    ASSERT_EQ(service->recentBundleIDs->size(), 24u);
    EXPECT_EQ(Ids(service->recentBundleIDs->begin(), service->recentBundleIDs->begin() + 3), numbered(1, 3));
    EXPECT_EQ(service->recentBundleIDs->back(), "org.example.App24");
}

TEST_F(RecentApps, StableTileIdentifierIsTheVersion3Md5) {
    // A literal value pins the scheme: any change to the derivation would give existing tiles
    // different identifiers.
    EXPECT_EQ(RecentAppsService::stableTileID("com.apple.finder").uuidString(), "75B13DF0-F607-3C8D-A9D7-AAA06DAD7C7B");
    for (const std::string id : { "org.example.Editor", "", "ünïcode.app" }) {
        auto digest = crypto::insecureMd5(id);
        // The high half of byte 6 becomes the version digit 3 and the top two bits of byte 8
        // become 10; the other bits come straight from the digest. Only the identifier is hashed,
        // with no namespace in front.
        digest[6] = std::uint8_t((digest[6] & 0x0F) | 0x30);
        digest[8] = std::uint8_t((digest[8] & 0x3F) | 0x80);
        std::array<std::uint8_t, 16> bytes {};
        std::copy_n(digest.begin(), 16, bytes.begin());
        EXPECT_EQ(RecentAppsService::stableTileID(id), Uuid(bytes)) << id;
    }
}

// Without the crypto module an app's tile still gets an identifier of its own, the same on every call.
TEST_F(RecentApps, WithoutTheCryptoModuleEachAppStillHasItsOwnSteadyIdentifier) {
    crypto::reloadCryptoModuleForTesting("/nonexistent/tarnwick-crypto.so");
    // The module setting outlives this test, so a destructor puts it back on every way out of the
    // scope.
    struct Restore {
        ~Restore() { crypto::reloadCryptoModuleForTesting(""); }
    } restore;
    const Uuid editor = RecentAppsService::stableTileID("org.example.Editor");
    EXPECT_EQ(RecentAppsService::stableTileID("org.example.Editor"), editor);
    EXPECT_NE(RecentAppsService::stableTileID("org.example.Mail"), editor);
    EXPECT_NE(RecentAppsService::stableTileID(""), editor);
    // Index 14 is the version digit: eight digits, a hyphen, four digits and another hyphen come
    // before it. The fallback identifier keeps the version 3 form.
    EXPECT_EQ(editor.uuidString()[14], '3');
}

TEST_F(RecentApps, AStoredAppTileWithTheEarlierIdentifierTakesTheNewOne) {
    const std::string id = "org.example.Editor";
    const auto sha = crypto::sha256(id);
    // The earlier identifier is the first 16 of the 32 SHA-256 bytes, with no version or variant
    // bits set.
    std::array<std::uint8_t, 16> old {};
    std::copy_n(sha.begin(), 16, old.begin());
    // A tile as an earlier run saved it.
    const auto json = [&](const Uuid& uuid, const std::string& bundle) {
        Tile tile;
        tile.id = uuid;
        tile.label = "Editor";
        tile.action = TileAction::openApp(bundle);
        return encodeJson(tile).value();
    };
    // The replacement shows after a round trip through JSON, so a saved layout picks up the new
    // identifier when it is read.
    const auto decode = [](const std::string& text) { return decodeJson<Tile>(text).value(); };
    EXPECT_EQ(decode(json(Uuid(old), id)).id, RecentAppsService::stableTileID(id));
    const Uuid other = Uuid::random();
    EXPECT_EQ(decode(json(other, id)).id, other) << "an identifier of its own stays";
    EXPECT_EQ(decode(json(Uuid(old), "org.example.Other")).id, Uuid(old)) << "only its own bundle's old identifier is replaced";
}

// The last colour worked through: (0.2, 0.2, 0.3) has saturation 0.33 and brightness 0.3, both
// below their floors. At 0.55 and 0.72 with the hue kept, blue is 0.72 × 255 = 184 (B8), and red
// and green are 0.72 × 0.45 × 255 = 83 (53).
TEST_F(RecentApps, Tints) {
    const auto withPixels = [](std::function<platform::Color(int, int)> colour) {
        std::vector<std::uint8_t> px;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const auto c = colour(x, y);
                for (double v : { c.red, c.green, c.blue, c.alpha }) px.push_back(std::uint8_t(v * 255 + 0.5));
            }
        return Bitmap(32, 32, std::move(px));
    };
    EXPECT_EQ(RecentAppsService::averageTint(Bitmap::filled(32, 32, { 1, 0, 0, 0 })), std::nullopt) << "transparent";
    // Grey has no hue to strengthen, so there is no tint even though the pixels are opaque.
    EXPECT_EQ(RecentAppsService::averageTint(Bitmap::filled(32, 32, { 0.5, 0.5, 0.5, 1 })), std::nullopt) << "grey";
    EXPECT_EQ(RecentAppsService::averageTint(Bitmap::filled(32, 32, { 1, 0, 0, 1 })), "#FF0000");
    // Only the opaque pixels count: a red half over a clear half is still red.
    EXPECT_EQ(RecentAppsService::averageTint(withPixels([](int x, int) { return x < 16 ? platform::Color { 1, 0, 0, 1 } : platform::Color { 0, 0, 1, 0 }; })),
              "#FF0000");
    // A dark, dull blue is lifted to the floor of saturation 0.55 and brightness 0.72.
    EXPECT_EQ(RecentAppsService::averageTint(Bitmap::filled(32, 32, { 0.2, 0.2, 0.3, 1 })), "#5353B8");

    make();
    EXPECT_EQ(service->tint("org.example.Missing"), RecentAppsService::defaultTint);
}

TEST_F(RecentApps, TilesSkipUninstalledApplicationsUpToTheLimit) {
    Ids ids { "org.example.Missing" };
    for (const auto& id : numbered(1, 26)) {
        // The prefix "org.example.App" is 15 characters long, so the substring is the number alone
        // and App1 is labelled "App 1".
        sim.workspace.install(AppSpec::named("App " + id.substr(15), id));
        ids.push_back(id);
    }
    store(ids);
    make();
    ASSERT_EQ(service->recentBundleIDs->size(), 24u) << "a stored list longer than 24 is cut";
    // The cut list holds the missing application and App1 to App23, so a limit of 24 still gives
    // 23 tiles.
    EXPECT_EQ(service->recentAppTiles(24, {}).size(), 23u);
    // The limit counts tiles made, not identifiers looked at: the missing one in front uses up no
    // place, and App1 to App5 fill all five.
    const auto tiles = service->recentAppTiles(5, { true, false, false });
    ASSERT_EQ(tiles.size(), 5u);
    EXPECT_EQ(tiles.front().action, TileAction::openApp("org.example.App1"));
    EXPECT_EQ(tiles.front().label, "App 1");
    EXPECT_EQ(tiles.front().id, RecentAppsService::stableTileID("org.example.App1"));
    EXPECT_EQ(tiles.front().dynamicRole, TileDynamicRole::app);
    EXPECT_EQ(tiles.front().appearance, (TileAppearance { true, false, false }));
    EXPECT_EQ(tiles.back().action, TileAction::openApp("org.example.App5"));
    EXPECT_EQ(service->recentBundleIDs->front(), "org.example.Missing") << "it stays in the list";

    // With an empty name the label falls back to the bundle's file name without its extension, so
    // "/opt/Bare.app" becomes "Bare".
    auto unnamed = AppSpec::named("", "org.example.Bare");
    unnamed.bundleURL = "/opt/Bare.app";
    sim.workspace.install(unnamed);
    const auto made = RecentAppsService::tiles({ "org.example.Bare", "org.example.Missing", "org.example.App2" }, {});
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].label, "Bare");
    EXPECT_EQ(RecentAppsService::launcherTile({}).label, "Apps");
    EXPECT_EQ(RecentAppsService::launcherTile({}).systemImage, "square.grid.3x3.fill");
}

TEST_F(RecentApps, TheApplicationInUse) {
    make();
    EXPECT_FALSE(service->currentAppTile()) << "this application alone runs";

    auto mail = run("org.example.Mail");
    auto notes = run("org.example.Notes");
    // The launcher is frontmost but is passed over as a candidate. With nothing recorded yet, the
    // choice falls to Mail, which was launched first.
    auto launcher = run(launcherBundleIdentifier, true);
    EXPECT_EQ(service->currentAppTile()->action, TileAction::openApp("org.example.Mail")) << "the first candidate";
    // Gone leads the list but is not running, so the search moves on to Notes, although Mail was
    // launched earlier.
    store({ "org.example.Gone", "org.example.Notes", "org.example.Mail" });
    make();
    EXPECT_EQ(service->currentAppTile()->action, TileAction::openApp("org.example.Notes")) << "the first recent one running";
    // A regular frontmost application outranks the recent list, where Notes still stands ahead of
    // Mail.
    mail->activate();
    EXPECT_EQ(service->currentAppTile()->action, TileAction::openApp("org.example.Mail")) << "the frontmost";
    EXPECT_EQ(service->currentAppTile()->label, "org.example.Mail");
}

}
}
