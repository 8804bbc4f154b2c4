#include "Tarnwick/SystemServices/AccessoryConnectionService.hpp"

#include "Foundation/JsonWriter.hpp"
#include "Foundation/Text.hpp"

namespace tarnwick {

namespace {
std::string comparable(std::string_view name) {
    std::string text = text::folding(name, text::diacriticInsensitive | text::widthInsensitive);
    for (std::size_t at = text.find("\u2019"); at != std::string::npos; at = text.find("\u2019", at))
        text.replace(at, 3, "'");
    return text::trimmingWhitespace(text::folding(text, text::caseInsensitive));
}
}

bool AccessoryConnectionService::namesMatch(std::string_view a, std::string_view b) {
    return comparable(a) == comparable(b);
}

std::string AccessoryConnectionSnapshot::id() const {
    // The start as the platform prints a double: a whole number keeps its ".0".
    std::string seconds = jsonNumberText(startedAt.timeIntervalSince1970()).value_or("0");
    if (seconds.find_first_of(".e") == std::string::npos) seconds += ".0";
    return address + (phase == Phase::connected ? "|up|" : "|down|") + seconds;
}

AccessoryIdentity AccessoryIdentity::classify(std::string_view name, int majorClass, int minorClass) {
    const std::string folded = text::folding(name, text::caseInsensitive | text::diacriticInsensitive);
    const auto has = [&](std::string_view word) { return folded.find(word) != std::string::npos; };
    AccessoryIdentity id;
    id.name = std::string(name);
    if (has("airpods pro")) id.family = AccessoryFamily::airPodsPro;
    else if (has("airpods max")) id.family = AccessoryFamily::airPodsMax;
    else if (has("airpods")) id.family = AccessoryFamily::airPods;
    else if (has("beats")) id.family = AccessoryFamily::beats;
    // Audio/video major class 4: headphones and headsets (minor 1, 2, 6), loudspeakers (5), car audio (8).
    else if (majorClass == 4 && (minorClass == 1 || minorClass == 2 || minorClass == 6)) id.family = AccessoryFamily::headphones;
    else if (majorClass == 4 && minorClass == 5) id.family = AccessoryFamily::speaker;
    else if (majorClass == 4 && minorClass == 8) id.family = AccessoryFamily::car;
    switch (id.family) {
    case AccessoryFamily::airPodsPro:
        id.heroSymbol = "airpodspro";
        id.caseSymbol = "airpodspro.chargingcase.wireless.fill";
        id.wearsPair = true;
        break;
    case AccessoryFamily::airPods:
        id.heroSymbol = "airpods";
        id.caseSymbol = "airpods.chargingcase.fill";
        id.wearsPair = true;
        break;
    case AccessoryFamily::airPodsMax: id.heroSymbol = "airpodsmax"; break;
    case AccessoryFamily::beats: id.heroSymbol = "beats.headphones"; break;
    case AccessoryFamily::headphones: id.heroSymbol = "headphones"; break;
    case AccessoryFamily::speaker: id.heroSymbol = "hifispeaker.fill"; break;
    case AccessoryFamily::car: id.heroSymbol = "car.fill"; break;
    case AccessoryFamily::other: id.heroSymbol = "headphones"; break;
    }
    return id;
}

}

namespace tarnwick {

std::string AccessoryConnectionService::displayName(const platform::BluetoothDeviceRecord& device, platform::Bluetooth* bluetooth) {
    std::vector<platform::BluetoothDeviceRecord> candidates;
    if (!device.address.empty() && bluetooth)
        if (auto fresh = bluetooth->device(device.address)) candidates.push_back(*fresh);
    candidates.push_back(device);
    for (const auto& candidate : candidates) {
        const std::string shown = text::trimmingWhitespaceAndNewlines(candidate.displayName);
        if (!shown.empty()) return shown;
        if (!candidate.name.empty()) return candidate.name;
    }
    if (!device.address.empty()) return device.address;
    return "Bluetooth Device";
}

}
