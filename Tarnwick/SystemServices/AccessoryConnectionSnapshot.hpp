#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Foundation/Date.hpp"

namespace tarnwick {

// In this order: the first six are the audio families that are announced, the first four wear like earbuds.
enum class AccessoryFamily { airPods, airPodsPro, airPodsMax, beats, headphones, speaker, car, other };

// The family's case name, and back; any other text names none.
std::string_view toRaw(AccessoryFamily family);
std::optional<AccessoryFamily> accessoryFamilyFromRaw(std::string_view raw);

// What an accessory is, as its card draws it.
struct AccessoryIdentity {
    std::string name;
    AccessoryFamily family { AccessoryFamily::other };
    std::string heroSymbol;
    std::optional<std::string> caseSymbol;
    bool wearsPair { false };
    bool operator==(const AccessoryIdentity&) const = default;

    // From the name first, else from the Bluetooth major and minor device classes.
    static AccessoryIdentity classify(std::string_view name, int majorClass, int minorClass);
};

// Whole percentages within 1...100; absent where the accessory reports none.
struct AccessoryBattery {
    std::optional<int> left;
    std::optional<int> right;
    std::optional<int> enclosure;
    std::optional<int> single;
    bool operator==(const AccessoryBattery&) const = default;
    bool isEmpty() const { return !left && !right && !enclosure && !single; }
};

// An audio accessory that just connected or disconnected, shown as a card.
struct AccessoryConnectionSnapshot {
    enum class Phase { connected, disconnected };
    std::string address;
    AccessoryIdentity identity;
    AccessoryBattery battery;
    Phase phase { Phase::connected };
    Date startedAt;
    bool isPreview { false };
    bool operator==(const AccessoryConnectionSnapshot&) const = default;

    // "address|up|startedAt" ("down" once disconnected), the start in seconds since 1970.
    std::string id() const;
    // Battery readings of one connection keep its start, so they are the same card.
    bool isSameCard(const AccessoryConnectionSnapshot& other) const {
        return address == other.address && startedAt == other.startedAt;
    }
};

}
