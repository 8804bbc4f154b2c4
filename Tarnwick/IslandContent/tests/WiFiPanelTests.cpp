/*
 * Drives the Wi-Fi panel against a simulated interface and location service, from the plain choice
 * of content and order of networks up to clicks and typing in a laid-out panel. Some tests call
 * WiFiPanelBody directly; the others open a panel, wait for the first completed scan, and then
 * read the views, the service's published values and the joins the simulated device recorded.
 * Answers arrive from other threads, so the fixture turns the loop and updates the views together
 * before anything is checked. Device scripts are changed before the action that should meet them.
 */
#include <gtest/gtest.h>

#include "Platform/Sim/SimWiFi.hpp"
#include "Tarnwick/IslandContent/EarPanelView.hpp"
#include "Tarnwick/IslandContent/WiFiPanelBody.hpp"
#include "Tarnwick/IslandContent/WiFiPasswordPrompt.hpp"
#include "Tarnwick/IslandContent/tests/IslandContentFixture.hpp"
#include "Tarnwick/Island/SystemActivity.hpp"
#include "Tarnwick/SystemServices/WiFiService.hpp"

namespace tarnwick {
namespace {

using platform::LocationAuthorization;
using Content = WiFiPanelBody::Content;
using Script = platform::sim::SimWiFiInterface::Script;
using ui::testing::symbol;
using ui::testing::text;

// Shows its content while `on`, so closing takes the panel out of a live tree as the island does.
struct Shown : ObservableObject {
    Published<bool> on { this, true };
};
// Observes the flag, so setting it to false evaluates this body again and swaps the panel for an
// empty view. The flag is held by raw pointer and must outlive the view.
struct WhileShown {
    Shown* shown;
    ui::View content;
    ui::View body(const ui::Environment&) const { return ui::View(shown->on.get() ? content : ui::View()).observe(*shown); }
};

// The simulated network's last field says that it is open, hence the negation. WiFiNetwork, used
// further down, has the opposite sense: there true means secured.
platform::WiFiScannedNetwork scanned(std::string ssid, int rssi, bool secure) { return { ssid, ssid + "-ap", rssi, !secure }; }

struct WiFiPanel : test::IslandContentFixture {
    void SetUp() override {
        // Shared by the whole process, so it is set for every test instead of relying on what an
        // earlier one left behind.
        SystemActivity::shared().isDormant = false;
        auto& i = sim.wifi.addInterface();
        // Home is current and remembered, Office only remembered, and the other three are neither,
        // which places them under Other Networks. The two Library entries have equal signal, so
        // only their names can order them.
        i.update([](Script& s) {
            s.ssid = "Home";
            s.rssi = -50;
            s.remembered = std::vector<std::string> { "Home", "Office" };
            s.scan.networks = { scanned("Home", -50, true), scanned("Office", -60, true), scanned("Cafe", -70, true),
                                scanned("Library 2", -75, true), scanned("Library 10", -75, true) };
        });
        sim.location.setStatus(LocationAuthorization::authorizedAlways);
        loop.runUntilIdle();
    }
    // The interface may be gone, since one test removes it, hence the check. The views go before
    // the last turn of the loop, so whatever their closing queues still runs while the fixture is
    // alive.
    void TearDown() override {
        if (auto* i = sim.wifi.scripted()) i->release();
        views.clear();
        loop.runUntilIdle();
    }
    WiFiService& wifi() { return *model->wifi; }
    // Dereferences without a check: it may not be called once a test has removed the interface.
    platform::sim::SimWiFiInterface& device() { return *sim.wifi.scripted(); }
    // Adds one flag and one view per call, so both lists share an index and close(i) reaches the
    // right panel. Each is allocated on its own because the panel keeps the flag's address and the
    // test keeps the returned reference; a second open() may move the lists' storage but not these
    // objects.
    ui::testing::LaidOutView& open() {
        flags.push_back(std::make_unique<Shown>());
        views.push_back(std::make_unique<ui::testing::LaidOutView>(
            ui::View(WhileShown { flags.back().get(), EarPanelView { model, EarSlot::wifi, [this](double h) { heights.push_back(h); } } })
                .frame(ui::size(470, 425)),
            ui::ProposedSize {}, island(), nullptr, &loop.main()));
        settle();
        return *views.back();
    }
    // Repeats because each side can give the other work: a task on the loop changes a published
    // value, and the update that follows may queue another task. One pass could stop halfway
    // through such a chain.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            loop.runUntilIdle();
            for (auto& v : views) v->root().update();
        }
    }
    // Background work answers from other threads; the views are brought up to date as it lands.
    void waitFor(const std::function<bool()>& done) {
        // The views are updated before the condition is asked, so a condition may look for text
        // and not only at the service's values. On a timeout the assertion leaves just this
        // helper: the failure is recorded, the last settling is skipped, and the calling test goes
        // on.
        ASSERT_TRUE(loop.runUntil([&] {
            for (auto& v : views) v->root().update();
            return done();
        }));
        settle();
    }
    // Only the content is taken out; the view and its flag stay in their lists, so the indexes of
    // the other panels remain valid.
    void close(std::size_t i) {
        flags[i]->on = false;
        settle();
    }
    // Declared before the views so that it is destroyed after them, as they point into it.
    std::vector<std::unique_ptr<Shown>> flags;
    std::vector<std::unique_ptr<ui::testing::LaidOutView>> views;
    std::vector<double> heights;
};

// Each row fixes one step of the precedence: power first, then location, then the list, and last
// whether a scan has completed. The first row has networks and a finished scan and is still off;
// the sixth shows its networks although no scan has completed, so results are not held back for
// that flag.
TEST_F(WiFiPanel, TheFirstContentStateThatAppliesIsShown) {
    struct Case {
        bool power;
        LocationAuthorization auth;
        bool networks;
        bool completed;
        Content content;
    };
    const Case cases[] = {
        { false, LocationAuthorization::denied, true, true, Content::off },
        { false, LocationAuthorization::notDetermined, false, false, Content::off },
        { true, LocationAuthorization::restricted, true, true, Content::locationDenied },
        { true, LocationAuthorization::denied, true, false, Content::locationDenied },
        { true, LocationAuthorization::notDetermined, true, true, Content::locationUndetermined },
        { true, LocationAuthorization::authorizedAlways, true, false, Content::networks },
        { true, LocationAuthorization::authorizedAlways, false, true, Content::noNetworks },
        { true, LocationAuthorization::authorizedAlways, false, false, Content::looking },
    };
    // Has neither model nor device behind it: the rows write the published values directly, and
    // content() depends on nothing else here.
    WiFiService service(nullptr, nullptr);
    for (const auto& c : cases) {
        service.isPoweredOn = c.power;
        service.locationAuthorization = c.auth;
        service.scannedNetworks = c.networks ? std::vector<WiFiNetwork> { { "A", std::nullopt, -50, false } } : std::vector<WiFiNetwork> {};
        service.hasCompletedScan = c.completed;
        EXPECT_EQ(WiFiPanelBody::content(service), c.content) << int(c.content);
    }
}

// Home has the weakest signal, -80, yet leads while it is current and falls to the end when
// nothing is. Zeta follows at -40. The three at -75 go by name with digits read as numbers: 2
// comes before 10, where comparing characters would put Library 10 ahead of Library 2.
TEST_F(WiFiPanel, NetworksSortByCurrentThenSignalThenNameWithNumbersByValue) {
    const std::vector<WiFiNetwork> networks { { "Zeta", {}, -40, true },      { "Library 10", {}, -75, true },
                                              { "Home", {}, -80, false },     { "Library 2", {}, -75, true },
                                              { "Alpha", {}, -75, false } };
    auto names = [](const std::vector<WiFiNetwork>& ns) {
        std::vector<std::string> out;
        for (const auto& n : ns) out.push_back(n.ssid);
        return out;
    };
    EXPECT_EQ(names(WiFiPanelBody::sortedNetworks(networks, std::string("Home"))),
              (std::vector<std::string> { "Home", "Zeta", "Alpha", "Library 2", "Library 10" }));
    EXPECT_EQ(names(WiFiPanelBody::sortedNetworks(networks, std::nullopt)),
              (std::vector<std::string> { "Zeta", "Alpha", "Library 2", "Library 10", "Home" }));
    EXPECT_EQ(WiFiPanelBody::sortedNetworks(networks, std::nullopt).size(), networks.size()) << "nothing merged";

    WiFiService service(nullptr, nullptr);
    // Home is left out of the remembered names on purpose: being current is enough to put it among
    // the known ones, and both groups keep the sorted order.
    service.ssid = std::string("Home");
    service.knownNetworkSSIDs = std::set<std::string> { "Zeta" };
    service.scannedNetworks = networks;
    const auto [known, others] = WiFiPanelBody::groups(service);
    EXPECT_EQ(names(known), (std::vector<std::string> { "Home", "Zeta" })) << "the current network though not remembered";
    EXPECT_EQ(names(others), (std::vector<std::string> { "Alpha", "Library 2", "Library 10" }));
}

TEST_F(WiFiPanel, TheStatusLineShowsTheJoinErrorBeforeTheScanErrorAndNothingUnderThePrompt) {
    WiFiPanelBody panel { model, {} };
    const std::tuple<std::optional<std::string>, std::optional<std::string>, std::optional<std::string>> cases[] = {
        { std::nullopt, std::nullopt, std::nullopt },
        { std::nullopt, "Scan failed: busy", "Scan failed: busy" },
        { "Wrong password", "Scan failed: busy", "Wrong password" },
    };
    // The values are written straight into the model's service, and the panel is asked without
    // being laid out, since the message is computed from them on every call.
    for (const auto& [join, scan, shown] : cases) {
        wifi().lastAssociationError = join;
        wifi().lastScanError = scan;
        EXPECT_EQ(panel.statusMessage(), shown);
    }
    // Both errors of the last row are still set, so the empty result comes from the prompt alone.
    // The prompt shows the join error itself, and a status line would repeat it.
    panel.passwordPromptNetwork.set(WiFiNetwork { "Cafe", {}, -70, true });
    EXPECT_EQ(panel.statusMessage(), std::nullopt);
}

// Every open panel registers as its own scan owner, and scanning lasts as long as at least one is
// left. Closing the first of two therefore takes the owners from 2 to 1 without stopping anything;
// closing the second empties the set and ends the scans.
TEST_F(WiFiPanel, TheOpenPanelListsScannedNetworksAndIsOneScanOwnerWhileItShows) {
    auto& first = open();
    waitFor([&] { return wifi().hasCompletedScan.get(); });
    EXPECT_TRUE(first.find(text("Home")));
    EXPECT_TRUE(first.find(text("Office")));
    EXPECT_EQ(wifi().monitoring().scanOwners.size(), 1u);
    EXPECT_TRUE(wifi().monitoring().isScanning());
    EXPECT_FALSE(heights.empty()) << "the frame reports its height";

    open();
    EXPECT_EQ(wifi().monitoring().scanOwners.size(), 2u) << "two panels, two owners";
    close(0);
    EXPECT_EQ(wifi().monitoring().scanOwners.size(), 1u);
    EXPECT_TRUE(wifi().monitoring().isScanning()) << "still scanning for the other";
    close(1);
    EXPECT_TRUE(wifi().monitoring().scanOwners.empty());
    EXPECT_FALSE(wifi().monitoring().isScanning());
    // Read after the last panel has closed, so any later scan would have to come from a timer
    // still running.
    const int scans = device().scanCount();
    loop.advance(3600);
    EXPECT_EQ(device().scanCount(), scans) << "an hour after closing nothing scans";
}

TEST_F(WiFiPanel, TappingTheCurrentNetworkDoesNothingAndAnOpenOneJoinsWithoutThePrompt) {
    WiFiPanelBody panel { model, {} };
    wifi().refreshState();
    panel.join({ "Home", {}, -50, true });
    // Gives a join started by mistake the time to reach the device before its list is checked.
    loop.advance(1);
    EXPECT_TRUE(device().associations().empty());
    EXPECT_FALSE(panel.passwordPromptNetwork.get());

    // A refusal leaves an error in the service, which gives the wait below a definite end.
    device().update([](Script& s) { s.associationError = "The network refused the join."; });
    panel.join({ "Cafe", {}, -70, false });
    ASSERT_TRUE(loop.runUntil([&] { return wifi().lastAssociationError.get().has_value(); }));
    ASSERT_EQ(device().associations().size(), 1u);
    EXPECT_EQ(device().associations()[0].password, std::nullopt);
    EXPECT_FALSE(panel.passwordPromptNetwork.get()) << "an open network never asks";
    EXPECT_EQ(panel.statusMessage(), "The network refused the join.");
}

TEST_F(WiFiPanel, ASecuredNetworkTriesTheRememberedCredentialsFirstThenAsksWithoutAStaleError) {
    WiFiPanelBody panel { model, {} };
    // The attempt with remembered credentials fails, which is what leads on to the prompt. It is
    // not recorded among the associations, so their list stays empty until a password or open join
    // is made.
    device().update([](Script& s) { s.rememberedJoin = false; });
    // Planted so that the check below can tell whether the join clears it: otherwise the prompt
    // would open with an error from another attempt.
    wifi().lastAssociationError = std::string("an older failure");
    panel.join({ "Library 2", {}, -75, true });
    ASSERT_TRUE(loop.runUntil([&] { return panel.passwordPromptNetwork.get().has_value(); }));
    EXPECT_EQ(panel.passwordPromptNetwork.get()->ssid, "Library 2");
    EXPECT_EQ(wifi().lastAssociationError.get(), std::nullopt);
    EXPECT_TRUE(device().associations().empty()) << "no password join yet";

    // A remembered network that joins asks nothing.
    WiFiPanelBody other { model, {} };
    device().update([](Script& s) { s.rememberedJoin = true; });
    other.join({ "Office", {}, -60, true });
    // Nothing marks the absence of a prompt, so time is passed in which one could still have
    // appeared.
    loop.advance(5);
    EXPECT_FALSE(other.passwordPromptNetwork.get());
}

// Follows one prompt through an empty submission, a refused password and an accepted one. It has
// to survive the first two with its field intact and close only on the third.
TEST_F(WiFiPanel, AFailedPasswordJoinKeepsThePromptWithItsErrorAndASuccessfulOneClosesIt) {
    auto& v = open();
    device().update([](Script& s) {
        s.rememberedJoin = false;
        s.associationError = "Incorrect password.";
    });
    waitFor([&] { return wifi().hasCompletedScan.get(); });
    // Cafe is not remembered, so its row sits in this group, which must be opened before the row
    // can be clicked.
    v.click(text("Other Networks"));
    loop.advance(1);  // past the disclosure's motion
    settle();
    v.click(text("Cafe"));
    waitFor([&] { return bool(v.find(text("Password for Cafe"))); });
    EXPECT_FALSE(v.find(text("Incorrect password."))) << "no error on opening";

    v.click(symbol("wifi"));  // Join with an empty field
    v.key(ui::keyCode::returnKey, "\r");
    loop.advance(2);
    EXPECT_TRUE(device().associations().empty()) << "an empty password is never submitted";

    // No click into the field comes first: the prompt has taken the keyboard focus by itself.
    v.type("hunter22");
    v.key(ui::keyCode::returnKey, "\r");
    // Both halves are needed: the device records the join as it is asked, while the refusal is
    // only in the service once connectingSSID is cleared.
    waitFor([&] { return !device().associations().empty() && !wifi().connectingSSID.get(); });
    EXPECT_EQ(device().associations().back().password, "hunter22");
    EXPECT_TRUE(v.find(text("Password for Cafe"))) << "the prompt stays";
    EXPECT_TRUE(v.find(text("Incorrect password.")));
    // The prompt's own copy is the one allowed; a second would be the status line showing the same
    // error.
    EXPECT_FALSE(v.findAll(text("Incorrect password.")).size() > 1) << "and the status line is hidden";

    device().update([](Script& s) { s.associationError = std::nullopt; });
    // Nothing is typed again, so this submission depends on the field having kept its text through
    // the refusal.
    v.click(symbol("wifi"));
    waitFor([&] { return !v.find(text("Password for Cafe")); });
    EXPECT_EQ(device().associations().back().password, "hunter22") << "the field kept what was typed";
    EXPECT_TRUE(v.find(text("Office"))) << "the list is back";
}

TEST_F(WiFiPanel, CancelClearsTheErrorAndReopeningStartsEmptyWithTheFocus) {
    auto& v = open();
    device().update([](Script& s) { s.rememberedJoin = false; });
    waitFor([&] { return wifi().hasCompletedScan.get(); });
    v.click(text("Other Networks"));
    loop.advance(1);  // past the disclosure's motion
    settle();
    v.click(text("Cafe"));
    waitFor([&] { return bool(v.find(text("Password for Cafe"))); });
    v.type("abc");
    // Written directly in place of a refused join, so that cancelling has an error to clear while
    // the device's list of joins stays empty.
    wifi().lastAssociationError = std::string("Incorrect password.");
    settle();
    v.click(symbol("xmark"));
    settle();
    EXPECT_FALSE(v.find(text("Password for Cafe")));
    EXPECT_EQ(wifi().lastAssociationError.get(), std::nullopt);

    // Clickable without opening Other Networks again: the group stays open across the prompt.
    v.click(text("Library 10"));
    waitFor([&] { return bool(v.find(text("Password for Library 10"))); });
    v.type("x");
    v.key(ui::keyCode::returnKey, "\r");
    // The first prompt was cancelled without submitting, so the first recorded join can only be
    // this one. Its password would read "abcx" if the old text had been kept, and the typing would
    // reach no field without the focus.
    waitFor([&] { return !device().associations().empty(); });
    EXPECT_EQ(device().associations().back().password, "x") << "typed into a fresh, focused field";
}

TEST_F(WiFiPanel, ThePromptStaysWhenWiFiGoesOffAndALongNameStaysOnOneLine) {
    auto& v = open();
    device().update([](Script& s) { s.rememberedJoin = false; });
    waitFor([&] { return wifi().hasCompletedScan.get(); });
    v.click(text("Other Networks"));
    loop.advance(1);  // past the disclosure's motion
    settle();
    v.click(text("Cafe"));
    waitFor([&] { return bool(v.find(text("Password for Cafe"))); });
    // Either value would change the panel underneath, one to the off message and the other to a
    // status line; with the prompt up neither may show, and what the user is typing is not torn
    // away.
    wifi().isPoweredOn = false;
    wifi().lastScanError = std::string("Scan failed: off");
    settle();
    EXPECT_TRUE(v.find(text("Password for Cafe")));
    EXPECT_FALSE(v.find(text("Wi-Fi is off")));
    EXPECT_FALSE(v.find(text("Scan failed: off")));

    const std::string name(120, 'W');
    // Laid out alone with callbacks that do nothing, in 300 by 200. Neither the 120 letters of the
    // name nor the 200 of the error contain a space, so the limits cannot be met by breaking
    // between words.
    ui::testing::Input prompt(ui::View(WiFiPasswordPrompt { { name, {}, -50, true }, std::string(200, 'e'), [] {}, [](const std::string&) {} }),
                              { 300, 200 });
    const Rect title = prompt.frameOf(text("Password for " + name));
    EXPECT_LE(title.width(), 300);
    EXPECT_LT(title.height(), 20);
    EXPECT_LT(prompt.frameOf(text(std::string(200, 'e'))).height(), 30) << "the error wraps to two lines at most";
}

TEST_F(WiFiPanel, TheLocationMessagesAskForAccessOrOpenThePrivacyPane) {
    sim.location.setStatus(LocationAuthorization::notDetermined);
    // Requests stay unanswered, so the status remains undecided and the message's button still has
    // a reason to ask a second time.
    sim.location.answerRequestsWith(std::nullopt);
    loop.runUntilIdle();
    // Every manager's permission requests (the weather keeps one too).
    auto requests = [&] {
        // The managers are held weakly, so those already destroyed are skipped. The sum is used
        // only as a difference from the count taken before opening, which cancels out requests
        // made earlier by others.
        int n = 0;
        for (const auto& m : sim.location.managers())
            if (auto sm = m.lock()) n += static_cast<platform::sim::SimLocationManager&>(*sm).requests();
        return n;
    };
    const int asked = requests();
    auto& v = open();
    EXPECT_EQ(requests(), asked + 1) << "asked on opening";
    ASSERT_TRUE(v.find(text("tarnwick needs location access to scan networks")));
    v.click(text("Click to allow location access"));
    EXPECT_EQ(requests(), asked + 2) << "the message's button asks again while undecided";

    sim.location.setStatus(LocationAuthorization::denied);
    // Gives the panel a list it could show, so that its absence proves the denial takes precedence
    // and not that there was nothing to list.
    wifi().scannedNetworks = std::vector<WiFiNetwork> { { "Home", {}, -50, false } };
    waitFor([&] { return wifi().locationAuthorization.get() == LocationAuthorization::denied; });
    EXPECT_FALSE(v.find(text("Home"))) << "never the list without location";
    v.click(text("Allow location access for Tarnwick in your desktop's privacy settings"));
    ASSERT_FALSE(sim.workspace.openedURLs().empty());
    EXPECT_EQ(sim.workspace.openedURLs().back(),
              "x-apple.systempreferences:com.apple.preference.security?Privacy_LocationServices");
}

TEST_F(WiFiPanel, NoNetworksOffersRescanAndThePowerSwitchReachesTheService) {
    // Emptied before the panel opens, so its first scan completes with no results; without a
    // completed scan the panel would still say that it is looking.
    device().update([](Script& s) { s.scan.networks.clear(); });
    auto& v = open();
    waitFor([&] { return wifi().hasCompletedScan.get(); });
    ASSERT_TRUE(v.find(text("No networks found")));
    // Opening has scanned already, so the button's scan is recognised by the count rising above
    // this value.
    const int scans = device().scanCount();
    v.click(symbol("arrow.clockwise"));
    waitFor([&] { return device().scanCount() > scans; });

    // With no interface left the request to switch power cannot be carried out, and the service's
    // error for it has to reach the open panel's status line.
    sim.wifi.removeInterface();
    wifi().setPower(false);
    settle();
    EXPECT_TRUE(v.find(text("No Wi-Fi interface available.")));
}

}
}
