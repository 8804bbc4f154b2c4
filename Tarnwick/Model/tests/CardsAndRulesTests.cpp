/*
 * Each test puts events into the view model or its simulated machine, moves the virtual loop by
 * hand, and reads the state left behind. The first group follows which communication card is
 * showing and which notification banner is uncovered when a card leaves. The accessory groups
 * follow a card from its report to its timed removal, and the preview group adds an island whose
 * settings ask for a sample card. Since timed work runs on the loop, a result is due only after an
 * advance that covers its delay.
 */
#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/Communication/NativeNotificationBannerSuppressor.hpp"
#include "Tarnwick/Model/CommunicationAppRules.hpp"
#include "Tarnwick/Model/tests/StartedModelFixture.hpp"
#include "Tarnwick/SystemServices/AccessoryConnectionService.hpp"

namespace tarnwick {
namespace {

// Bundle and identifier are fixed, so two of these differ as cards only by row: row 42 gives
// "com.example.app|42|abc". The body is not part of that ID, which lets a test revise the text
// without changing the card.
AppNotificationState notification(std::int64_t row, std::string body = "hi") {
    AppNotificationState n;
    n.bundleIdentifier = "com.example.app";
    n.rowID = row;
    n.identifier = "abc";
    n.body = std::move(body);
    return n;
}

struct HandOver : test::StartedModelFixture {
    static const std::string& lastDisarmed() { return NativeNotificationBannerSuppressor::shared().lastDisarmRequest(); }
    // The suppressor is shared by the whole process and its count carries on from earlier tests.
    // The count is therefore taken while the fixture is built, and newDisarms() reports the
    // difference.
    int disarmedBefore = NativeNotificationBannerSuppressor::shared().disarmRequestCount();
    int newDisarms() { return NativeNotificationBannerSuppressor::shared().disarmRequestCount() - disarmedBefore; }
};

TEST_F(HandOver, ExpansionLastsForTheSameCardAndTheLeavingBannerIsUncovered) {
    EXPECT_EQ(communicationActivityID(notification(42)), "com.example.app|42|abc");
    model->setCommunicationActivity(notification(42));
    model->isCommunicationUserExpanded = true;
    // The ID is still "com.example.app|42|abc", so this is an update of the showing card: the
    // expansion survives and no banner is uncovered.
    model->setCommunicationActivity(notification(42, "revised"));
    EXPECT_TRUE(model->isCommunicationUserExpanded);
    EXPECT_EQ(newDisarms(), 0);

    // Row 43 makes a new ID. The user's expansion belonged to row 42, so it is dropped, and the
    // one disarm request names the card that left, not the one that came.
    model->setCommunicationActivity(notification(43));
    EXPECT_FALSE(model->isCommunicationUserExpanded);
    ASSERT_EQ(newDisarms(), 1);
    EXPECT_EQ(lastDisarmed(), "com.example.app|42|abc");

    // A call moving from ringing to active is the same card; a message replaced by a call is not.
    model->setCommunicationActivity(CallCommunicationState { .callID = "call-1", .isPreview = false, .showsVideoPane = false });
    EXPECT_EQ(lastDisarmed(), "com.example.app|43|abc");
    model->isCommunicationUserExpanded = true;
    // The call ID decides whether it is the same card; a change of the video pane alone keeps the
    // expansion.
    model->setCommunicationActivity(CallCommunicationState { .callID = "call-1", .isPreview = false, .showsVideoPane = true });
    EXPECT_TRUE(model->isCommunicationUserExpanded);
    model->setCommunicationActivity(MessageCommunicationState { .messageGUID = "m-1", .chatGUID = "", .isPreview = false });
    EXPECT_FALSE(model->isCommunicationUserExpanded);
    model->setCommunicationActivity(std::nullopt);
    // The leaving message uncovers the banner of its Messages notification.
    EXPECT_EQ(lastDisarmed(), "com.apple.MobileSMS|0|m-1");
    // No card is showing now, so setting none again is no change. The flag raised here by hand
    // would fall if the model treated it as another handover.
    model->isCommunicationUserExpanded = true;
    model->setCommunicationActivity(std::nullopt);
    EXPECT_TRUE(model->isCommunicationUserExpanded);
    // The three requests are for row 42, row 43 and the message m-1. The leaving call added none,
    // and neither did the repeated empty activity.
    EXPECT_EQ(newDisarms(), 3);
}

// Bundle matching ignores case and accepts FaceTime inside a longer name, but MobileSMS followed
// by a further suffix does not count. For senders the bundle stays the same, so the title alone
// changes the answer.
TEST(ContactLookup, CommunicationAppsAndSendersThatLookLikeAddresses) {
    EXPECT_TRUE(isCommunicationAppBundle("COM.apple.MobileSMS"));
    EXPECT_TRUE(isCommunicationAppBundle("com.apple.messages"));
    EXPECT_TRUE(isCommunicationAppBundle("com.apple.mobilephone"));
    EXPECT_TRUE(isCommunicationAppBundle("com.example.FaceTimeHelper"));
    EXPECT_FALSE(isCommunicationAppBundle("com.apple.MobileSMS.extension"));
    const auto titled = [](std::string title) {
        AppNotificationState n;
        n.bundleIdentifier = "com.example.chat";
        n.title = std::move(title);
        return n;
    };
    // Punctuation is skipped and digits are counted: this title has 11 and passes, while the next
    // has 9 and fails.
    EXPECT_TRUE(isContactLookupCandidate(titled("+1 (415) 555-01-23")));
    EXPECT_FALSE(isContactLookupCandidate(titled("415 555 012")));
    // These are ten digits of two UTF-8 bytes each, so the title has to be read by character and
    // not by byte.
    EXPECT_TRUE(isContactLookupCandidate(titled("\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669\u0660")))
        << "digits of any script";
    EXPECT_TRUE(isContactLookupCandidate(titled("ann@example.com")));
}

struct AccessoryCards : test::StartedModelFixture {
    // The address doubles as the name, and the ID joins address, up or down, and start time. The
    // same address with another start time is thus another connection.
    AccessoryConnectionSnapshot snapshot(const char* address, double startedAt, AccessoryConnectionSnapshot::Phase phase
                                         = AccessoryConnectionSnapshot::Phase::connected) {
        AccessoryConnectionSnapshot s;
        s.address = address;
        s.identity.name = address;
        s.startedAt = Date { startedAt };
        s.phase = phase;
        return s;
    }
    void bind() { model->bindAccessoryConnections(); }
};

TEST_F(AccessoryCards, ACardIsReplacedRefreshedAndGoesAfterItsOwnTime) {
    EXPECT_EQ(snapshot("aa:bb", 1700000000).id(), "aa:bb|up|1700000000.0");
    EXPECT_EQ(snapshot("aa:bb", 1.5, AccessoryConnectionSnapshot::Phase::disconnected).id(), "aa:bb|down|1.5");
    bind();
    model->accessoryConnections->onEvent(snapshot("first", 1));
    loop.advance(1);
    // The second report replaces the first card one second in. The first card's own 3.6 s run out
    // during the later 1.5 s advance and must not take the second card away.
    model->accessoryConnections->onEvent(snapshot("second", 2));
    EXPECT_EQ(model->lastAccessoryAnnouncement->first, "second");
    loop.advance(2);
    auto update = snapshot("second", 2);
    update.battery.single = 40;
    model->accessoryConnections->onBatteryUpdate(update);
    // Neither this update nor the next matches the showing card: one has another start time, the
    // other another address. snapshot() sets no battery, so accepting either would lose the 40.
    model->accessoryConnections->onBatteryUpdate(snapshot("second", 3));
    model->accessoryConnections->onBatteryUpdate(snapshot("other", 2));
    ASSERT_TRUE(model->accessoryCard.get());
    EXPECT_EQ(model->accessoryCard.get()->battery.single, 40);
    // This is 3.5 s after the second report, and the next step makes it 3.61 s. The battery update
    // came 2 s after that report; had it restarted the time, the card would still show at the end.
    loop.advance(1.5);
    EXPECT_TRUE(model->accessoryCard.get());
    loop.advance(0.11);
    EXPECT_FALSE(model->accessoryCard.get()) << "3.6 s after the second report";
}

TEST_F(AccessoryCards, NothingShowsOverACommunicationCardAndDisconnectionsAnnounceNothing) {
    // A disconnection does get a card, but it leaves no announcement behind.
    model->showAccessoryCard(snapshot("gone", 1, AccessoryConnectionSnapshot::Phase::disconnected));
    EXPECT_TRUE(model->accessoryCard.get());
    EXPECT_FALSE(model->lastAccessoryAnnouncement);
    model->dismissAccessoryCard();
    model->setCommunicationActivity(CallCommunicationState { .callID = "c", .isPreview = false, .showsVideoPane = false });
    // While the call shows, the card is refused before anything is recorded, so the announcement
    // stays empty too.
    model->showAccessoryCard(snapshot("pods", 1));
    EXPECT_FALSE(model->accessoryCard.get());
    EXPECT_FALSE(model->lastAccessoryAnnouncement);
    model->accessoryCardsEnabled = false;
    model->startAccessoryConnectionsIfEnabled();
    EXPECT_FALSE(model->accessoryConnections->isRunning());
    model->accessoryCardsEnabled = true;
    model->startAccessoryConnectionsIfEnabled();
    EXPECT_TRUE(model->accessoryConnections->isRunning());
}

TEST_F(AccessoryCards, TheSampleUsesAConnectedHeadsetElseAirPodsPro) {
    // A car kit and headphones of the audio class, both reporting a battery.
    sim.bluetooth.devices = { { "AA-01", "Car", "", 4, 8, true, true, { { "batteryPercentSingle", 80 } } },
                              { "AA-02", "AirPods Max", "", 4, 6, true, true, { { "batteryPercentSingle", 55 } } } };
    // The car comes first in the list and reports a battery, yet the headset is chosen, so list
    // order does not decide.
    model->showSampleAccessoryCard();
    ASSERT_TRUE(model->accessoryCard.get());
    EXPECT_EQ(model->accessoryCard.get()->identity, AccessoryIdentity::classify("AirPods Max", 4, 6));
    EXPECT_EQ(model->accessoryCard.get()->battery.single, 55);
    EXPECT_TRUE(model->accessoryCard.get()->isPreview);
    // The sample borrows the headset's identity and its 55 percent but not its address AA-02,
    // which keeps it apart from a real connection of that device.
    EXPECT_EQ(model->accessoryCard.get()->address, "tarnwick.accessory.preview");

    // Only the car is left, which does not serve as a sample, so the built-in AirPods Pro values
    // are used.
    sim.bluetooth.devices.pop_back();
    loop.advance(0.1);
    model->showSampleAccessoryCard();
    const auto& card = *model->accessoryCard.get();
    EXPECT_EQ(card.identity.family, AccessoryFamily::airPodsPro);
    EXPECT_EQ(card.identity.name, "AirPods Pro");
    EXPECT_EQ(card.battery, (AccessoryBattery { 95, 95, 100, std::nullopt }));
}

struct AccessoryPreview : AccessoryCards {
    std::vector<std::shared_ptr<IslandPresentation>> began;
    std::optional<Uuid> request;
    AccessoryPreview() {
        auto& island = addIsland();
        island.settingsSection = SettingsSection::general;
        // Stands in for the island's side of the request. With settings closed it refuses;
        // otherwise it marks the island with a fresh ID and a context that names no accessory yet.
        model->islandCommands.beginSettingsAccessoryPreview = [this](IslandPresentation& from) -> std::optional<Uuid> {
            if (!from.settingsSection.get()) return std::nullopt;
            request = Uuid::random();
            from.settingsAccessoryPreview = IslandPresentation::SettingsAccessoryPreviewContext { *request, false, std::nullopt, true };
            return request;
        };
        model->islandCommands.isSettingsAccessoryPreviewPending = [this](const Uuid& id, const IslandPresentation* p) {
            // The pointer is looked up among the islands still held before it is used, so a null
            // or removed island answers false without being dereferenced.
            return p && std::any_of(islands.begin(), islands.end(), [&](auto& i) { return i.get() == p; })
                && p->isSettingsAccessoryPreviewPending(id);
        };
    }
    IslandPresentation& island() { return *islands.front(); }
};

TEST_F(AccessoryPreview, TheSampleCardsIdGoesToTheIslandThatAsked) {
    model->previewAccessoryCard(islands.front());
    ASSERT_TRUE(request);
    // The card waits between 0.43 and 0.45 s after the request, so the island is still pending
    // until then.
    loop.advance(0.43);
    EXPECT_FALSE(model->accessoryCard.get());
    loop.advance(0.02);
    ASSERT_TRUE(model->accessoryCard.get());
    ASSERT_TRUE(island().settingsAccessoryPreview.get());
    EXPECT_EQ(island().settingsAccessoryPreview.get()->accessoryID, model->accessoryCard.get()->id());
    EXPECT_FALSE(island().settingsAccessoryPreview.get()->isPending);
}

TEST_F(AccessoryPreview, ClosedSettingsOrACallEndThePreviewWithoutACard) {
    model->previewAccessoryCard(islands.front());
    // Settings close during the wait. The request is looked at again when the wait ends, so no
    // card appears and the island's preview is cleared.
    island().settingsSection = std::nullopt;
    loop.advance(0.5);
    EXPECT_FALSE(model->accessoryCard.get());
    EXPECT_FALSE(island().settingsAccessoryPreview.get());

    island().settingsSection = SettingsSection::general;
    model->previewAccessoryCard(islands.front());
    model->setCommunicationActivity(CallCommunicationState { .callID = "c", .isPreview = false, .showsVideoPane = false });
    loop.advance(0.5);
    EXPECT_FALSE(model->accessoryCard.get());
    EXPECT_FALSE(island().settingsAccessoryPreview.get()) << "no card came: the island clears its preview";

    // Asked while the call shows: nothing at all.
    request.reset();
    model->previewAccessoryCard(islands.front());
    // Settings are still open, so the begin command would have stored an ID had it been called. An
    // empty request shows that the call card stops the preview before the island is asked.
    EXPECT_FALSE(request);
    loop.advance(1);
    EXPECT_FALSE(model->accessoryCard.get());
}

TEST_F(AccessoryPreview, WithoutAnIslandOnlyTheSampleShows) {
    // With no island there is nobody to hand the card's ID to: the begin command is not called,
    // but the sample still comes after the same delay.
    model->previewAccessoryCard(nullptr);
    loop.advance(0.45);
    EXPECT_TRUE(model->accessoryCard.get());
    EXPECT_FALSE(request);
    EXPECT_FALSE(island().settingsAccessoryPreview.get());
}

TEST(PreviewModel, HoldsTheSamplesAndWritesNothingBeyondConstruction) {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    auto& defaults = UserDefaults::standard();
    { IslandViewModel ordinary; }
    // An ordinary model was built and destroyed first, so whatever construction writes is already
    // in the defaults. Any difference after this point comes from the preview model.
    const auto afterConstruction = defaults.dictionaryRepresentation();
    auto preview = IslandViewModel::previewNowPlayingState();
    EXPECT_EQ(defaults.dictionaryRepresentation(), afterConstruction);
    EXPECT_FALSE(defaults.object("tarnwick.tiles.v1"));
    EXPECT_EQ(preview->battery->percentage, 69);
    EXPECT_EQ(preview->battery->timeRemaining, 247);
    EXPECT_FALSE(preview->battery->isCharging);
    EXPECT_EQ(preview->outputDeviceName.get(), "MacBook Pro Speakers");
    EXPECT_FLOAT_EQ(preview->volume.get(), 0.42f);
    EXPECT_EQ(preview->tiles.get(), Tile::defaultTiles());
    ASSERT_TRUE(preview->nowPlaying.get());
    EXPECT_EQ(preview->nowPlaying.get()->elapsed, 73);
    EXPECT_EQ(preview->nowPlaying.get()->bundleIdentifier, "com.apple.Music");
    EXPECT_FALSE(preview->hasStarted());
    preview->volume = 0.9f;
    // Raising the sample's volume must not unmute or mute the simulated output.
    EXPECT_TRUE(sim.audioOutputs.muteWrites.empty());
}

}
}
