/*
 * Drives the Wi-Fi service against a scripted interface, with the timers on a virtual clock. A
 * test edits the script, calls the service or advances the loop, and then reads the published
 * values. Backend work answers on a later turn, so results are awaited with settle(), and hold()
 * and release() keep an answer back while the state in between is checked. The base fixture covers
 * readings, power and location permission; two derived ones add the sampling and scanning session
 * and the joining of networks.
 */
#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "Foundation/Logger.hpp"
#include "Tarnwick/Island/SystemActivity.hpp"
#include "Tarnwick/Island/SystemPromptYield.hpp"
#include "Tarnwick/SystemServices/WiFiService.hpp"
#include "Tests/Support/Platform/SimFixture.hpp"

namespace tarnwick {
namespace {

using platform::LocationAuthorization;
using platform::WiFiScannedNetwork;
using Script = platform::sim::SimWiFiInterface::Script;

// Builds one scan result; a null BSSID becomes an absent one. The last flag says open, the reverse
// of the secured flag in WiFiNetwork.
WiFiScannedNetwork ap(std::optional<std::string> ssid, const char* bssid, int rssi, bool open = false) {
    return { std::move(ssid), bssid ? std::optional<std::string>(bssid) : std::nullopt, rssi, open };
}

class WiFiTest : public platform::test::SimFixture {
protected:
    // The activity object is shared by the whole process, so a dormant state left by another test
    // would pause the timers here.
    void SetUp() override { SystemActivity::shared().isDormant = false; }
    // Releases held calls first, so no background work stays blocked, then drops the service, and
    // last drains the loop so that late answers run now. A test may have removed the interface,
    // hence the null check.
    void TearDown() override {
        if (auto* i = sim.wifi.scripted()) i->release();
        service.reset();
        loop.runUntilIdle();
    }
    // Adds the interface but makes no service, so a test can go on editing the script, or build
    // the service first.
    platform::sim::SimWiFiInterface& powered(int rssi = -52, std::optional<std::string> name = "Home") {
        auto& i = sim.wifi.addInterface();
        i.update([&](Script& s) {
            s.rssi = rssi;
            s.ssid = name;
        });
        return i;
    }
    // Kept apart from SetUp because some tests must script the simulator before the service
    // exists.
    void make() { service = std::make_unique<WiFiService>(); }
    // Background work answers on a later turn.
    void settle(const std::function<bool()>& done) { ASSERT_TRUE(loop.runUntil(done)); }

    std::unique_ptr<WiFiService> service;
};

TEST(WiFiSignal, QuantisesTheReadingInFiveDecibelStepsAndMapsTheLevel) {
    struct Case { int raw; int published; };
    // Readings go down to the next multiple of five: -47 becomes -50 and -93 becomes -95. The
    // exception is -86, which would become -90 and is published as -89. Since -90 maps to level 0,
    // this keeps a small level for signals above it.
    for (const Case c : std::initializer_list<Case> { { 0, 0 }, { -29, -30 }, { -45, -45 }, { -47, -50 }, { -86, -89 },
                                                      { -89, -89 }, { -90, -90 }, { -93, -95 } })
        EXPECT_EQ(WiFiService::quantizedRSSI(c.raw), c.published) << c.raw;
}

TEST_F(WiFiTest, TheLevelFollowsThePublishedReadingOnlyWithALink) {
    auto& i = powered();
    make();
    struct Case { int raw; double level; };
    // The level is (published + 90) / 60 held between 0 and 1. So -29 is published as -30 and
    // gives 1, -89 gives 1 / 60, and -95 would be negative and gives 0.
    for (const Case c : std::initializer_list<Case> { { -30, 1 }, { -29, 1 }, { -50, 2.0 / 3 }, { -60, 0.5 }, { -89, 1.0 / 60 }, { -95, 0 } }) {
        i.update([&](Script& s) { s.rssi = c.raw; });
        service->refreshState();
        EXPECT_DOUBLE_EQ(service->signalStrength(), c.level) << c.raw;
    }
    // Without a link the level is 0 whatever was published.
    service->publishedRSSI = -40;
    service->hasLink = false;
    EXPECT_EQ(service->signalStrength(), 0);
}

TEST_F(WiFiTest, RefreshReadsPowerNameAndSignalAndClearsWhenOffOrMissing) {
    make();
    // The service was made before the interface was added, and its constructor publishes no power
    // state.
    EXPECT_FALSE(service->isPoweredOn.get()) << "nothing is read before a consumer asks";
    auto& i = powered(0);
    service->refreshState();
    EXPECT_TRUE(service->isPoweredOn.get());
    EXPECT_FALSE(service->hasLink.get()) << "a reading of 0 is no link";
    EXPECT_EQ(service->publishedRSSI.get(), 0);

    i.update([](Script& s) {
        s.rssi = -61;
        s.ssid = std::nullopt;
    });
    service->refreshState();
    EXPECT_TRUE(service->hasLink.get()) << "a signal without a name still links";
    EXPECT_EQ(service->ssid.get(), std::nullopt);
    // -61 goes down to the next step of five.
    EXPECT_EQ(service->publishedRSSI.get(), -65);

    // Fills the fields by hand, so the clearing below has something to remove. The two about
    // joining are filled as well, to show that a refresh leaves them alone.
    service->scannedNetworks = { { "Home", "aa", -50, true } };
    service->knownNetworkSSIDs = { "Home" };
    service->hasCompletedScan = true;
    service->lastScanError = "Scan failed: x";
    service->connectingSSID = "Cafe";
    service->lastAssociationError = "Earlier";
    // Used for both ways of losing the radio, switched off and removed, which must end in the same
    // state.
    const auto clearedAndUntouched = [&](const char* what) {
        service->refreshState();
        EXPECT_FALSE(service->isPoweredOn.get()) << what;
        EXPECT_FALSE(service->hasLink.get()) << what;
        EXPECT_EQ(service->rssi, 0) << what;
        EXPECT_EQ(service->publishedRSSI.get(), 0) << what;
        EXPECT_TRUE(service->scannedNetworks->empty()) << what;
        EXPECT_TRUE(service->knownNetworkSSIDs->empty()) << what;
        EXPECT_FALSE(service->hasCompletedScan.get()) << what;
        EXPECT_EQ(service->lastScanError.get(), std::nullopt) << what;
        EXPECT_EQ(service->connectingSSID.get(), "Cafe") << what;
        EXPECT_EQ(service->lastAssociationError.get(), "Earlier") << what;
    };
    i.update([](Script& s) { s.powerOn = false; });
    clearedAndUntouched("powered off");
    sim.wifi.removeInterface();
    clearedAndUntouched("no interface");
}

TEST_F(WiFiTest, AnUnchangedSampleAnnouncesNothing) {
    powered(-52);
    make();
    service->monitoring().needsCrownStatus = true;
    // The first sample publishes the initial values. It runs before the counter is connected, so
    // those changes are not counted.
    service->monitoring().sample();
    service->monitoring().updateTimers();
    int announcements = 0;
    auto counting = service->objectWillChange.connect([&] { ++announcements; });
    loop.advance(60);
    EXPECT_EQ(announcements, 0) << "twelve samples of the same reading";
    // One sample by hand and one for each 5 s in 60 s make 13, so the silence is not due to
    // missing reads.
    EXPECT_EQ(sim.wifi.scripted()->readingCount(), 13);
}

TEST_F(WiFiTest, TheBackendsNewsIsReadOnlyWhileSampled) {
    auto& i = powered(-52);
    make();
    sim.wifi.readingsDidChange.emit();
    EXPECT_EQ(i.readingCount(), 0) << "at rest nothing is read";
    service->monitoring().needsCrownStatus = true;
    // Starting the timers reads nothing by itself; the one reading counted below comes from the
    // signal.
    service->monitoring().updateTimers();
    sim.wifi.readingsDidChange.emit();
    EXPECT_EQ(i.readingCount(), 1);
    EXPECT_EQ(service->publishedRSSI.get(), -55);
}

TEST_F(WiFiTest, SwitchingOffClearsAtOnceAndAFailedChangeRestoresTheRealPower) {
    auto& i = powered(-52);
    make();
    service->refreshState();
    service->scannedNetworks = { { "Home", "aa", -50, true } };
    // Set by hand, with no scan behind it, to see that switching off leaves the flag alone.
    service->isScanning = true;
    service->lastScanError = "Scan failed: busy";
    // Keeps the power change from completing, so the checks that follow see what setPower() does
    // before the hardware answers.
    i.hold();
    service->setPower(false);
    EXPECT_FALSE(service->isPoweredOn.get());
    EXPECT_TRUE(service->scannedNetworks->empty());
    EXPECT_EQ(service->ssid.get(), std::nullopt);
    EXPECT_FALSE(service->hasLink.get());
    EXPECT_TRUE(service->isScanning.get()) << "a running scan is left to finish";
    EXPECT_EQ(service->lastScanError.get(), "Scan failed: busy");
    i.release();
    // Waits for the recorded call and for its effect, since the next step relies on the radio
    // being off.
    settle([&] { return i.powerChanges().size() == 1 && !i.powerOn(); });
    // No scan is running that would reset the flag set above.
    service->isScanning = false;

    // The radio is off at this point and the change to on will fail, so the real state to return
    // to is off.
    i.update([](Script& s) { s.powerError = "The operation couldn't be completed."; });
    service->setPower(true);
    EXPECT_TRUE(service->isPoweredOn.get()) << "optimistic";
    // The sentence arrives with the backend's answer, on a later turn.
    settle([&] { return service->lastAssociationError->has_value(); });
    EXPECT_EQ(service->lastAssociationError.get(), "Couldn't change Wi-Fi power: The operation couldn't be completed.");
    EXPECT_FALSE(service->isPoweredOn.get()) << "the refresh brings back what the hardware reports";

    sim.wifi.removeInterface();
    service->setPower(true);
    // Without an interface the failure is published within the call, so nothing is awaited here.
    EXPECT_EQ(service->lastAssociationError.get(), "No Wi-Fi interface available.");
    EXPECT_FALSE(service->isPoweredOn.get());
}

TEST_F(WiFiTest, SwitchingOnScansOnceTheHardwareAgrees) {
    auto& i = powered();
    i.update([](Script& s) {
        s.powerOn = false;
        s.scan.networks = { ap("Home", "aa", -50) };
    });
    make();
    // No scan owner is registered and no timer runs, so the scan that completes comes from the
    // power change itself.
    service->setPower(true);
    settle([&] { return service->hasCompletedScan.get(); });
    EXPECT_EQ(service->scannedNetworks.get(), (std::vector<WiFiNetwork> { { "Home", "aa", -50, true } }));
}

TEST_F(WiFiTest, LocationAccessIsAskedOnlyWhileUndecidedAndTheIslandStepsAside) {
    // Leaves the request unanswered, so the authorization stays undecided until the test sets it.
    sim.location.answerRequestsWith(std::nullopt);
    make();
    // The simulator keeps weak pointers to the managers. The last one belongs to the service just
    // made, and the reference is valid while that service lives.
    auto& manager = static_cast<platform::sim::SimLocationManager&>(*sim.location.managers().back().lock());
    service->requestLocationAccess();
    EXPECT_EQ(manager.requests(), 1);
    loop.runUntilIdle();
    EXPECT_TRUE(SystemPromptYield::shared().isYielding.get());
    manager.setStatus(LocationAuthorization::denied);
    // The island comes back a moment after the answer, so the clock has to move before the flag is
    // read.
    loop.advance(0.3);
    EXPECT_FALSE(SystemPromptYield::shared().isYielding.get()) << "the prompt was answered";
    service->requestLocationAccess();
    EXPECT_EQ(manager.requests(), 1) << "already decided";
}

TEST_F(WiFiTest, APermissionFromAnotherThreadLandsOnTheMainThreadAndScansOnlyForOwners) {
    auto& i = powered();
    make();
    EXPECT_EQ(service->locationAuthorization.get(), LocationAuthorization::notDetermined);
    auto& manager = static_cast<platform::sim::SimLocationManager&>(*sim.location.managers().back().lock());
    // The thread is joined before the check, so the callback has already run. The status still
    // reads undecided because the new value waits on the main loop.
    std::thread([&] { manager.setStatus(LocationAuthorization::denied); }).join();
    EXPECT_EQ(service->locationAuthorization.get(), LocationAuthorization::notDetermined) << "not on the calling thread";
    loop.runUntilIdle();
    EXPECT_EQ(service->locationAuthorization.get(), LocationAuthorization::denied);
    // The interface is powered, so a refresh would have turned this true.
    EXPECT_FALSE(service->isPoweredOn.get()) << "denied only changes the status";

    std::thread([&] { manager.setStatus(LocationAuthorization::authorizedAlways); }).join();
    loop.runUntilIdle();
    EXPECT_TRUE(service->isPoweredOn.get()) << "granted refreshes";
    EXPECT_EQ(i.scanCount(), 0) << "no scan owner";

    // Inserted directly instead of through beginScan(), which would start a scan of its own and
    // spoil the count.
    service->monitoring().scanOwners.insert(Uuid::random());
    // The status is the same as before, yet reporting it again still leads to the refresh and,
    // with an owner present, to the scan.
    std::thread([&] { manager.setStatus(LocationAuthorization::authorizedAlways); }).join();
    loop.runUntilIdle();
    settle([&] { return i.scanCount() == 1 && !service->isScanning.get(); });
}

// The monitoring session on the virtual clock.
class WiFiMonitoringTest : public WiFiTest {
protected:
    // The interface and its scan result are in place before the service is made, so the counters
    // start from a known script.
    void SetUp() override {
        WiFiTest::SetUp();
        iface = &powered();
        iface->update([](Script& s) { s.scan.networks = { ap("Home", "aa", -50) }; });
        make();
    }
    // Counts hardware readings. A refresh takes one, so scans raise this number as well as the
    // sample timer.
    int samples() const { return iface->readingCount(); }
    int scans() const { return iface->scanCount(); }
    // Waits for a scan that has begun; with none running it returns at once.
    void finishScans() { settle([&] { return !service->isScanning.get(); }); }
    // Borrowed from the simulator, so it is not to be used after removeInterface().
    platform::sim::SimWiFiInterface* iface { nullptr };
};

TEST_F(WiFiMonitoringTest, TimersFollowTheDemandTable) {
    auto& m = service->monitoring();
    struct Case { bool paused; bool crown; bool owner; bool sampling; bool scanning; };
    // Sampling needs either demand, the scan timer needs an owner, and a pause stops both. The
    // rows run on one session, so timers must also stop and start again from row to row.
    for (const Case c : std::initializer_list<Case> { { true, true, true, false, false }, { false, false, false, false, false },
                                                      { false, true, false, true, false }, { false, false, true, true, true },
                                                      { false, true, true, true, true } }) {
        m.isPaused = c.paused;
        m.needsCrownStatus = c.crown;
        m.scanOwners.clear();
        if (c.owner) m.scanOwners.insert(Uuid::random());
        m.updateTimers();
        EXPECT_EQ(m.isSampling(), c.sampling) << c.paused << c.crown << c.owner;
        EXPECT_EQ(m.isScanning(), c.scanning) << c.paused << c.crown << c.owner;
    }
    // The last row had both demands, and still one monitor is active rather than one for each.
    EXPECT_EQ(sim.wifi.monitors(), 1) << "the hardware is followed while sampled";
    m.scanOwners.clear();
    m.needsCrownStatus = false;
    m.updateTimers();
    EXPECT_EQ(sim.wifi.monitors(), 0) << "and left alone at rest";
}

TEST_F(WiFiMonitoringTest, TimersFireOneIntervalAfterCreation) {
    auto& m = service->monitoring();
    // The owner's first sample and scan run at once; the timers created here fire for the first
    // time 5 s and 8 s later.
    service->beginScan(Uuid::random());
    finishScans();
    EXPECT_EQ(samples(), 3) << "beginScan samples, and the scan refreshes as it starts and as it ends";
    EXPECT_EQ(scans(), 1);
    loop.advance(4.9);
    EXPECT_EQ(samples(), 3);
    loop.advance(0.2);
    EXPECT_EQ(samples(), 4) << "the 5 s sample";
    // The clock is now at 8.1 s, just past the first scan interval.
    loop.advance(3);
    finishScans();
    EXPECT_EQ(scans(), 2) << "the 8 s scan";
    EXPECT_TRUE(m.isSampling());
}

TEST_F(WiFiMonitoringTest, BeginScanRunsForEachNewOwnerButOneScanAtATime) {
    auto& m = service->monitoring();
    const Uuid first = Uuid::random();
    // Keeps the first scan running, so the later owners meet a scan in progress.
    iface->hold();
    service->beginScan(first);
    EXPECT_TRUE(service->isScanning.get());
    const int afterFirst = samples();
    service->beginScan(first);
    EXPECT_EQ(samples(), afterFirst) << "a repeated owner does nothing";
    service->beginScan(Uuid::random());
    // One reading is the sample and one the refresh at the start of scanNetworks(). The refresh at
    // the end is missing, because no second scan runs.
    EXPECT_EQ(samples(), afterFirst + 2) << "a new owner samples; its scan only refreshes while one runs";
    iface->release();
    finishScans();
    EXPECT_EQ(scans(), 1);
    EXPECT_EQ(m.scanOwners.size(), 2u);

    // Removing the owners while the readout shows: the scan timer stops, the sample timer stays.
    m.needsCrownStatus = true;
    loop.advance(3);  // 3 s into the sample timer's 5
    const int before = samples();
    m.scanOwners.clear();
    m.updateTimers();
    EXPECT_FALSE(m.isScanning());
    // 3 + 2.1 = 5.1 s since the timer was last due. Had updateTimers() restarted it, the next
    // sample would come 5 s after the change and be missed here.
    loop.advance(2.1);
    EXPECT_EQ(samples(), before + 1) << "not restarted";
}

TEST_F(WiFiMonitoringTest, PausedSessionsScanOnBeginAndResumeWithOneSampleAndOneScan) {
    auto& m = service->monitoring();
    // The session follows the shared activity state within the assignment, without a turn of the
    // loop.
    SystemActivity::shared().isDormant = true;
    EXPECT_TRUE(m.isPaused);
    service->beginScan(Uuid::random());
    finishScans();
    EXPECT_EQ(scans(), 1) << "one scan at once while paused";
    EXPECT_FALSE(m.isSampling());
    EXPECT_FALSE(m.isScanning());
    // Long enough for several intervals of either timer, had one been left running.
    loop.advance(20);
    EXPECT_EQ(scans(), 1);

    const int before = samples();
    SystemActivity::shared().isDormant = false;
    finishScans();
    EXPECT_EQ(scans(), 2);
    EXPECT_EQ(samples(), before + 3) << "one sample, and the scan's two refreshes";
    EXPECT_TRUE(m.isSampling());
    EXPECT_TRUE(m.isScanning());

    // Takes the demand away without calling updateTimers(); the pause and the resume that follow
    // work out the timers again.
    m.scanOwners.clear();
    SystemActivity::shared().isDormant = true;
    const int resting = samples();
    SystemActivity::shared().isDormant = false;
    EXPECT_EQ(samples(), resting) << "resuming without demand runs nothing";
    EXPECT_FALSE(m.isSampling());
}

TEST_F(WiFiMonitoringTest, ScansGroupByNameStrongestFirstAndHideNamelessNetworks) {
    // Covers the grouping rules at once: Cafe keeps its stronger access point c2, Office has a tie
    // and keeps the first one, o1, and the missing and empty names are dropped although they are
    // the strongest after none of the named ones is considered.
    const auto networks = WiFiService::networksFromScan({ ap("Cafe", "c1", -70), ap("Home", "h1", -40, true),
                                                          ap(std::nullopt, "x", -20), ap("", "y", -30),
                                                          ap("Cafe", "c2", -55), ap("Office", "o1", -55),
                                                          ap("Office", "o2", -55) });
    EXPECT_EQ(networks, (std::vector<WiFiNetwork> { { "Home", "h1", -40, false }, { "Cafe", "c2", -55, true },
                                                    { "Office", "o1", -55, true } }));
    // The identity is the BSSID, or the name where there is none.
    EXPECT_EQ(networks[0].id(), "h1");
    EXPECT_EQ((WiFiNetwork { "Home", std::nullopt, -40, false }).id(), "Home");
    // Both have the identity Home, yet they differ: equality looks at the BSSID itself, not at the
    // identity made from it.
    EXPECT_NE((WiFiNetwork { "Home", std::nullopt, -40, false }), (WiFiNetwork { "Home", "Home", -40, false }));
}

TEST_F(WiFiMonitoringTest, AScanFallsBackOnCachedResultsAndExplainsAFailure) {
    struct Case {
        const char* what;
        platform::WiFiScanOutcome scan;
        std::optional<std::vector<WiFiScannedNetwork>> cached;
        std::optional<std::vector<std::string>> remembered;
        std::vector<std::string> names;
        std::optional<std::string> error;
        std::set<std::string> known;
    };
    // A result with hidden networks alone counts as empty and falls back on the cached list.
    // Cached networks also silence a scan error, which is published when there is nothing to show.
    // Remembered names lose empty entries, and an absent list gives an empty set.
    const std::vector<Case> cases {
        { "only hidden networks, cached ones", { { ap(std::nullopt, "x", -40) }, {} }, std::vector { ap("Cafe", "c", -60) },
          std::vector<std::string> { "Home", "" }, { "Cafe" }, std::nullopt, { "Home" } },
        { "only hidden networks, none cached", { { ap(std::nullopt, "x", -40) }, {} }, std::nullopt, std::nullopt, {},
          std::nullopt, {} },
        { "failed, cached ones", { {}, "Busy." }, std::vector { ap("Cafe", "c", -60) }, std::nullopt, { "Cafe" }, std::nullopt, {} },
        { "failed, none cached", { {}, "Busy." }, std::nullopt, std::nullopt, {}, "Scan failed: Busy.", {} },
    };
    // All cases run on one service, so each must also replace what the one before published: the
    // second has to empty both Cafe and the known Home.
    for (const auto& c : cases) {
        iface->update([&](Script& s) {
            s.scan = c.scan;
            s.cached = c.cached;
            s.remembered = c.remembered;
        });
        service->scanNetworks();
        finishScans();
        std::vector<std::string> names;
        for (const auto& n : service->scannedNetworks.get()) names.push_back(n.ssid);
        EXPECT_EQ(names, c.names) << c.what;
        EXPECT_EQ(service->lastScanError.get(), c.error) << c.what;
        EXPECT_EQ(service->knownNetworkSSIDs.get(), c.known) << c.what;
        // A failed scan counts as completed too.
        EXPECT_TRUE(service->hasCompletedScan.get()) << c.what;
    }
}

TEST_F(WiFiMonitoringTest, AResultThatArrivesAfterPowerOffIsDropped) {
    iface->hold();
    service->scanNetworks();
    // The radio goes off while the result is held back; the service has not refreshed since, so
    // the state has to be checked when the result arrives.
    iface->update([](Script& s) { s.powerOn = false; });
    iface->release();
    finishScans();
    EXPECT_TRUE(service->scannedNetworks->empty());
    EXPECT_FALSE(service->hasCompletedScan.get());

    iface->update([](Script& s) { s.powerOn = true; });
    iface->hold();
    service->scanNetworks();
    // Destroys the service while its scan is still out; the answer must not reach the destroyed
    // object.
    service.reset();
    iface->release();
    loop.runUntil([] { return false; }, 0.2);  // the result finds no service and is dropped
}

// Joining.
class WiFiJoinTest : public WiFiTest {
protected:
    // No network name is scripted at first, so a name seen later comes from a join. Cafe and cafe
    // differ in letter case alone, and the wrong one has the stronger signal.
    void SetUp() override {
        WiFiTest::SetUp();
        iface = &powered(-52, std::nullopt);
        iface->update([](Script& s) {
            s.scan.networks = { ap("Cafe", "c1", -60), ap("cafe", "c2", -40), ap("Home", "h1", -50) };
        });
        make();
    }
    // Returns when the join has ended, whether it succeeded or failed; the caller reads the
    // outcome from the service.
    void joinAndWait(std::string ssid, std::optional<std::string> password) {
        auto joining = service->join(std::move(ssid), std::move(password));
        settle([&] { return joining.isFinished(); });
    }
    void finishScansIfAny() { settle([&] { return !service->isScanning.get(); }); }
    platform::sim::SimWiFiInterface* iface { nullptr };
};

TEST_F(WiFiJoinTest, APasswordGoesOnlyToANetworkOfExactlyThatName) {
    // Set up before the join, so it captures what is logged on the way.
    LogCapture log;
    joinAndWait("Cafe", "correct horse battery");
    ASSERT_EQ(iface->associations().size(), 1u);
    // The weaker network is chosen because its name matches exactly; signal strength does not
    // override that.
    EXPECT_EQ(iface->associations()[0].network, ap("Cafe", "c1", -60));
    EXPECT_EQ(iface->associations()[0].password, "correct horse battery");
    EXPECT_EQ(iface->scansForNames(), (std::vector<std::optional<std::string>> { "Cafe" }));
    EXPECT_EQ(service->connectingSSID.get(), std::nullopt);
    EXPECT_EQ(service->lastAssociationError.get(), std::nullopt);
    EXPECT_EQ(service->ssid.get(), "Cafe") << "refreshed after the join";
    // Looks for one word of the password, so a line quoting part of it would also be found.
    for (const auto& line : log.messages()) EXPECT_EQ(line.find("horse"), std::string::npos) << line;

    // A scan that finds only a name differing in letter case: nothing is handed the password.
    iface->update([](Script& s) { s.scanForName = platform::WiFiScanOutcome { { ap("HOME", "h2", -40) }, {} }; });
    joinAndWait("Home", "secret");
    EXPECT_EQ(service->lastAssociationError.get(), "Network not found.");
    // Still the one association with Cafe, so the second join ended before handing anything over.
    EXPECT_EQ(iface->associations().size(), 1u);
    EXPECT_EQ(service->connectingSSID.get(), std::nullopt);
}

TEST_F(WiFiJoinTest, FailuresPublishTheSystemsSentence) {
    iface->update([](Script& s) { s.associationError = "The password is incorrect."; });
    joinAndWait("Home", "wrong");
    EXPECT_EQ(service->lastAssociationError.get(), "The password is incorrect.");
    // This failure comes from the scan by name, which precedes the association, so its sentence
    // replaces the association error still in the script.
    iface->update([](Script& s) { s.scanForName = platform::WiFiScanOutcome { {}, "The scan was refused." }; });
    joinAndWait("Home", std::nullopt);
    EXPECT_EQ(service->lastAssociationError.get(), "The scan was refused.");
    sim.wifi.removeInterface();
    joinAndWait("Home", std::nullopt);
    EXPECT_EQ(service->lastAssociationError.get(), "No Wi-Fi interface available.");
    EXPECT_EQ(service->connectingSSID.get(), std::nullopt);
}

TEST_F(WiFiJoinTest, TwoJoinsBackToBackShowTheSecondAndTheFirstToEndClears) {
    // Associations start but get no answer, so a join ends at its time limit.
    iface->update([](Script& s) { s.associationAnswers = false; });
    auto first = service->join("Cafe", std::nullopt);
    // Waits until the first join is in its association, so that the hold below catches the second
    // one alone.
    settle([&] { return iface->associations().size() == 1; });
    loop.advance(45);
    iface->hold();  // the second waits in its scan
    auto second = service->join("Home", std::nullopt);
    loop.runUntilIdle();
    EXPECT_EQ(service->connectingSSID.get(), "Home");
    // The first join has now run for 45 + 45 = 90 s and the second for 45, so one limit is reached
    // and the other is not.
    loop.advance(45);  // the first reaches its limit
    settle([&] { return first.isFinished(); });
    EXPECT_FALSE(second.isFinished());
    EXPECT_EQ(service->connectingSSID.get(), std::nullopt) << "cleared by the first to end";
    // Changed before the release, so the second join finds an interface that answers when its scan
    // is let go.
    iface->update([](Script& s) { s.associationAnswers = true; });
    iface->release();
    settle([&] { return second.isFinished(); });
    EXPECT_EQ(service->ssid.get(), "Home");
}

TEST_F(WiFiJoinTest, JoinsThatNeverAnswerEndAfterNinetySeconds) {
    iface->update([](Script& s) { s.associationAnswers = false; });
    auto joining = service->join("Home", "pw");
    settle([&] { return iface->associations().size() == 1; });
    loop.advance(89);
    // The condition never holds, so the loop turns for the whole wait and a join that ended too
    // early would show.
    loop.runUntil([] { return false; }, 0.05);
    EXPECT_FALSE(joining.isFinished());
    EXPECT_EQ(service->connectingSSID.get(), "Home");
    // The 89 s before and this one make up the limit of 90.
    loop.advance(1);
    settle([&] { return joining.isFinished(); });
    EXPECT_EQ(service->lastAssociationError.get(), "Joining the network took too long.");
    EXPECT_EQ(service->connectingSSID.get(), std::nullopt);
    EXPECT_EQ(iface->stoppedCalls(), 1) << "the backend was told to undo it";
}

TEST_F(WiFiJoinTest, ARememberedJoinAnswersTrueFalseOrFalseAfterTheLimit) {
    struct Case { std::optional<bool> answer; bool joined; };
    // An absent answer stands for a backend that stays silent, which ends as false after the
    // limit.
    for (const Case c : std::initializer_list<Case> { { true, true }, { false, false }, { std::nullopt, false } }) {
        iface->update([&](Script& s) {
            s.rememberedJoin = c.answer;
            // Clears the name from the pass before, so the one checked at the end comes from this
            // join.
            s.ssid = std::nullopt;
        });
        service->refreshState();
        // Recorded as published: a prompt answer can end the join within the first turns on a busy machine.
        std::vector<std::optional<std::string>> connecting;
        // Subscribed before the join starts, so the first published value is recorded too.
        const auto watching = service->connectingSSID.sink([&](const std::optional<std::string>& v) { connecting.push_back(v); });
        auto joining = service->joinKnownNetwork("Home");
        loop.runUntilIdle();
        EXPECT_NE(std::find(connecting.begin(), connecting.end(), std::optional<std::string>("Home")), connecting.end());
        // A silent join would otherwise not finish, as the limit runs on the virtual clock.
        if (!c.answer) loop.advance(90);
        settle([&] { return joining.isFinished(); });
        EXPECT_EQ(joining.result(), c.joined);
        EXPECT_EQ(service->connectingSSID.get(), std::nullopt);
        EXPECT_EQ(service->lastAssociationError.get(), std::nullopt) << "a remembered join publishes no sentence";
        EXPECT_EQ(service->ssid.get(), c.joined ? std::optional<std::string>("Home") : std::nullopt);
        // Lets a scan left by this pass end before the script changes for the next.
        finishScansIfAny();
    }
    // An interface without a name is treated like none: the join answers false and, unlike the
    // cases above, publishes a sentence.
    iface->update([](Script& s) { s.name = std::nullopt; });
    auto nameless = service->joinKnownNetwork("Home");
    settle([&] { return nameless.isFinished(); });
    EXPECT_EQ(nameless.result(), false);
    EXPECT_EQ(service->lastAssociationError.get(), "No Wi-Fi interface available.");
}

}
}
