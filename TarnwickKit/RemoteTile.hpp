#pragma once
#include <optional>
#include <string>

#include "Foundation/Bytes.hpp"
#include "Foundation/Json.hpp"

namespace tarnwick {

// One of the Mac's action tiles as the companion lists it.
struct RemoteTile {
    std::string id;
    std::string label;
    std::string systemImage;
    std::string tintHex;
    std::optional<Bytes> iconPNG;

    template <class S, class V> static void jsonFields(S& s, V& f) {
        f("id", s.id);
        f("label", s.label);
        f("systemImage", s.systemImage);
        f("tintHex", s.tintHex);
        f("iconPNG", s.iconPNG);
    }
    bool operator==(const RemoteTile&) const = default;
};

// The phone's battery. The constructor brings `level` into 0…1 (NaN passes); decoding keeps it as sent.
struct PhoneBatteryPayload {
    double level { 0 };
    bool isCharging { false };
    bool isFull { false };

    PhoneBatteryPayload() = default;
    PhoneBatteryPayload(double level, bool isCharging, bool isFull);

    template <class S, class V> static void jsonFields(S& s, V& f) {
        f("level", s.level);
        f("isCharging", s.isCharging);
        f("isFull", s.isFull);
    }
    bool operator==(const PhoneBatteryPayload&) const = default;
};

}
