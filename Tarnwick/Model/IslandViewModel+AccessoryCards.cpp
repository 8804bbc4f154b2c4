// Accessory connection cards: shown unless a communication card is up, replaced by the next, gone 3.6 s
// after they appeared; and the settings' sample card.
#include "Tarnwick/Model/IslandViewModel.hpp"

#include "Tarnwick/Model/ShownIslandHooks.hpp"
#include "Tarnwick/SystemServices/AccessoryConnectionService.hpp"

namespace tarnwick {

namespace {

constexpr double cardDuration = 3.6;
// The island's collapse (0.34 s) and a moment more before the sample shows.
constexpr double previewDelay = 0.34 + 0.1;

bool showsAsSample(AccessoryFamily family) {
    switch (family) {
    case AccessoryFamily::airPods:
    case AccessoryFamily::airPodsPro:
    case AccessoryFamily::airPodsMax:
    case AccessoryFamily::beats:
    case AccessoryFamily::headphones:
    case AccessoryFamily::speaker: return true;
    case AccessoryFamily::car:
    case AccessoryFamily::other: return false;
    }
    return false;
}

}

void IslandViewModel::bindAccessoryConnections() {
    const auto weak = lifetime();
    accessoryConnections->onEvent = [weak, this](const AccessoryConnectionSnapshot& snapshot) {
        if (weak.lock()) showAccessoryCard(snapshot);
    };
    accessoryConnections->onBatteryUpdate = [weak, this](const AccessoryConnectionSnapshot& snapshot) {
        if (weak.lock()) updateAccessoryCardBattery(snapshot);
    };
}

void IslandViewModel::showAccessoryCard(const AccessoryConnectionSnapshot& snapshot) {
    // Dropped, not queued, while a message, notification or call is shown.
    if (communicationActivity.get()) return;
    accessoryCardDismissWorkItem.cancel();
    accessoryCard = snapshot;
    if (snapshot.phase == AccessoryConnectionSnapshot::Phase::connected)
        lastAccessoryAnnouncement = std::pair { snapshot.identity.name, Date::now() };
    accessoryCardDismissWorkItem = MainQueue::shared().after(cardDuration, [weak = lifetime(), this, snapshot] {
        if (weak.lock()) dismissAccessoryCardIfCurrent(snapshot);
    });
}

void IslandViewModel::dismissAccessoryCardIfCurrent(const AccessoryConnectionSnapshot& snapshot) {
    const auto& shown = accessoryCard.get();
    if (shown && shown->isSameCard(snapshot)) accessoryCard = std::nullopt;
}

void IslandViewModel::updateAccessoryCardBattery(const AccessoryConnectionSnapshot& snapshot) {
    // The card keeps the time it first appeared: the dismissal stays as it was.
    const auto& shown = accessoryCard.get();
    if (shown && shown->isSameCard(snapshot)) accessoryCard = snapshot;
}

void IslandViewModel::startAccessoryConnectionsIfEnabled() {
    if (accessoryCardsEnabled.get()) accessoryConnections->start();
}

void IslandViewModel::previewAccessoryCard(const std::shared_ptr<IslandPresentation>& from) {
    if (communicationActivity.get()) return;
    std::optional<Uuid> request;
    if (from && islandCommands.beginSettingsAccessoryPreview) request = islandCommands.beginSettingsAccessoryPreview(*from);
    if (from && !request && ShownIslandHooks::collapseAfterWindowSelection) ShownIslandHooks::collapseAfterWindowSelection(*from);
    std::weak_ptr<IslandPresentation> weakFrom = from;
    accessoryPreviewWorkItem = MainQueue::shared().after(previewDelay, [weak = lifetime(), this, request, weakFrom] {
        if (weak.lock()) showAccessoryCardPreview(request, weakFrom);
    });
}

void IslandViewModel::showAccessoryCardPreview(std::optional<Uuid> request, std::weak_ptr<IslandPresentation> from) {
    const auto islands = islandPresentations ? islandPresentations() : std::vector<std::shared_ptr<IslandPresentation>> {};
    if (request) {
        const auto source = from.lock();
        const bool pending = islandCommands.isSettingsAccessoryPreviewPending
            && islandCommands.isSettingsAccessoryPreviewPending(*request, source.get());
        if (!pending) {
            // The settings closed meanwhile: end the preview wherever it still waits.
            if (ShownIslandHooks::endSettingsAccessoryPreview)
                for (const auto& island : islands) ShownIslandHooks::endSettingsAccessoryPreview(*island, *request);
            return;
        }
    }
    const auto before = accessoryCard.get() ? std::optional(accessoryCard.get()->id()) : std::nullopt;
    showSampleAccessoryCard();
    if (!request) return;
    std::optional<std::string> shownID;
    if (const auto& card = accessoryCard.get(); card && card->isPreview && card->id() != before) shownID = card->id();
    if (ShownIslandHooks::resolveSettingsAccessoryPreview)
        for (const auto& island : islands) ShownIslandHooks::resolveSettingsAccessoryPreview(*island, *request, shownID);
}

void IslandViewModel::showSampleAccessoryCard() {
    AccessoryConnectionSnapshot sample;
    bool found = false;
    for (const auto& accessory : AccessoryConnectionService::batteryAccessories())
        if (showsAsSample(accessory.identity.family)) {
            sample.identity = accessory.identity;
            sample.battery = accessory.battery;
            found = true;
            break;
        }
    if (!found) {
        // Audio/video headphones: the sample that stands in when nothing suitable is connected.
        sample.identity = AccessoryIdentity::classify("AirPods Pro", 4, 6);
        sample.battery = { 95, 95, 100, std::nullopt };
    }
    sample.address = accessoryPreviewAddress;
    sample.phase = AccessoryConnectionSnapshot::Phase::connected;
    sample.startedAt = Date::now();
    sample.isPreview = true;
    showAccessoryCard(sample);
}

}
