/*
 * Holds the table of action kinds, builds the default tiles, and writes and reads tiles and their
 * actions as JSON. The table drives both directions: toJson stores a kind by its case name, and
 * fromJson finds the name's position and takes the kind from the same row. A tile's JSON contains
 * its action's JSON, so reading a tile runs through both fromJson functions. Parts that stored
 * tiles may lack are filled from a new id, the older global settings or an empty set.
 */
#include "Tarnwick/Pages/Tile.hpp"

#include "Foundation/Json.hpp"
#include "Foundation/JsonWriter.hpp"
#include "Foundation/UserDefaults.hpp"

namespace tarnwick {

namespace {
using Kind = TileAction::Kind;

// caseName is what stored JSON contains, so changing one makes tiles stored under the old name
// unrecognisable. title is not written and can change freely.
struct KindInfo {
    Kind kind;
    std::string_view caseName;
    std::string_view title;
};

// Rows must stand in the order of the Kind enum, because caseName and title index the table by the
// enum's value. runShortcut has value 2 and so must be the third row; a new kind goes at the same
// position in both.
constexpr KindInfo kinds[] = {
    { Kind::openApp, "openApp", "Open app" },
    { Kind::openURL, "openURL", "Open URL" },
    { Kind::runShortcut, "runShortcut", "Run Shortcut" },
    { Kind::toggleMute, "toggleMute", "Toggle mute" },
    { Kind::togglePin, "togglePin", "Toggle pin" },
    { Kind::startTimer, "startTimer", "Start timer" },
    { Kind::toggleMediaPlayPause, "toggleMediaPlayPause", "Play/pause music" },
    { Kind::lockScreen, "lockScreen", "Lock screen" },
    { Kind::startScreenSaver, "startScreenSaver", "Start screen saver" },
    { Kind::openLaunchpad, "openLaunchpad", "Open Launchpad" },
    { Kind::openWiFiPanel, "openWiFiPanel", "Wi-Fi" },
    { Kind::openBluetoothPanel, "openBluetoothPanel", "Bluetooth" },
    { Kind::openNotificationCenter, "openNotificationCenter", "Notifications" },
    { Kind::toggleLowPowerMode, "toggleLowPowerMode", "Low Power Mode" },
    { Kind::openWindowSwitcher, "openWindowSwitcher", "Window Switcher" },
    { Kind::openFiles, "openFiles", "Files" },
    { Kind::openPasswords, "openPasswords", "Passwords" },
};

// A setting that is missing or is not a boolean counts as true, so only a stored false hides a
// part.
bool legacyFlag(const char* key) {
    const auto value = UserDefaults::standard().object(key);
    const bool* b = value ? value->boolean() : nullptr;
    return b ? *b : true;
}

// The action gets no payload and 0 minutes, so this suits only kinds that need neither. The random
// id differs on each run of the program.
Tile builtIn(const char* label, const char* symbol, const char* tint, Kind kind) {
    Tile t;
    t.id = Uuid::random();
    t.label = label;
    t.systemImage = symbol;
    t.tintHex = tint;
    t.action = TileAction::of(kind);
    return t;
}
}

TileAppearance TileAppearance::legacyDefault() {
    return { legacyFlag("tile.showIcon"), legacyFlag("tile.showLabel"), legacyFlag("tile.showCapsule") };
}

std::vector<Kind> TileAction::allKinds() {
    std::vector<Kind> out;
    for (const auto& k : kinds) out.push_back(k.kind);
    return out;
}

std::string_view TileAction::caseName(Kind kind) { return kinds[int(kind)].caseName; }
std::string_view TileAction::title(Kind kind) { return kinds[int(kind)].title; }

const std::vector<Tile>& Tile::defaultTiles() {
    // Built on the first call and kept, so the tile ids stay the same for the life of the process.
    static const std::vector<Tile> tiles {
        builtIn("Wi-Fi", "wifi", "#0A84FF", Kind::openWiFiPanel),
        builtIn("Bluetooth", "wave.3.forward", "#5E5CE6", Kind::openBluetoothPanel),
        builtIn("Low Power", "battery.25", "#FFCC00", Kind::toggleLowPowerMode),
        builtIn("Lock", "lock.fill", "#5856D6", Kind::lockScreen),
    };
    return tiles;
}

const std::vector<Tile>& Tile::actionDockDefaults() {
    static const std::vector<Tile> tiles {
        builtIn("Passwords", "key.fill", "#FF9F0A", Kind::openPasswords),
        builtIn("Files", "folder.fill", "#5AC8FA", Kind::openFiles),
        builtIn("Wi-Fi", "wifi", "#0A84FF", Kind::openWiFiPanel),
        builtIn("Windows", "rectangle.3.group", "#5E5CE6", Kind::openWindowSwitcher),
        builtIn("Pin Island", "pin.fill", "#8E8E93", Kind::togglePin),
    };
    return tiles;
}

// The appearance and the hidden quick actions are carried over.
Tile Tile::freshCopy() const {
    Tile copy = *this;
    copy.id = Uuid::random();
    copy.dynamicRole.reset();
    return copy;
}

// Kinds without a payload write their case with no members. "_0" is the key Swift's Codable gives
// an unlabelled associated value. Each key here must match the one fromJson reads.
void toJson(JsonWriter& w, const TileAction& action) {
    w.beginCase(TileAction::caseName(action.kind));
    switch (action.kind) {
    case Kind::openApp: w.member("bundleID", action.payload); break;
    case Kind::openURL: w.member("_0", action.payload); break;
    case Kind::runShortcut: w.member("name", action.payload); break;
    case Kind::startTimer: w.member("minutes", action.minutes); break;
    default: break;
    }
    w.endCase();
}

void fromJson(const JsonReader& r, TileAction& action) {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> out;
        for (const auto& k : kinds) out.push_back(k.caseName);
        return out;
    }();
    // The names are listed in table order, so the index leads straight back to the row:
    // "togglePin" is at index 4, and kinds[4] is togglePin.
    const auto [index, payload] = r.singleCase(names);
    // Starting from a bare action clears any payload or minutes the target held before.
    action = TileAction::of(kinds[index].kind);
    switch (action.kind) {
    case Kind::openApp: action.payload = payload.get<std::string>("bundleID"); break;
    case Kind::openURL: action.payload = payload.get<std::string>("_0"); break;
    case Kind::runShortcut: action.payload = payload.get<std::string>("name"); break;
    case Kind::startTimer: action.minutes = payload.get<std::int64_t>("minutes"); break;
    default: break;
    }
}

// dynamicRole is left out, so a tile read back has none.
void toJson(JsonWriter& w, const Tile& tile) {
    w.beginObject();
    w.member("id", tile.id.uuidString());
    w.member("label", tile.label);
    w.member("systemImage", tile.systemImage);
    w.member("tintHex", tile.tintHex);
    w.member("action", tile.action);
    w.key("appearance").beginObject();
    w.member("showIcon", tile.appearance.showIcon);
    w.member("showLabel", tile.appearance.showLabel);
    w.member("showCapsule", tile.appearance.showCapsule);
    w.endObject();
    // The set is sorted, so equal sets are written in the same order.
    w.member("hiddenQuickActions", std::vector<std::string>(tile.hiddenQuickActions.begin(), tile.hiddenQuickActions.end()));
    w.endObject();
}

void fromJson(const JsonReader& r, Tile& tile) {
    r.requireObject();
    tile = Tile {};
    // A tile stored without an id gets a new one on each read, so reading it twice gives two
    // different ids.
    tile.id = Uuid::random();
    if (const auto id = r.ifPresent("id")) tile.id = id->uuid();
    tile.label = r.get<std::string>("label");
    tile.systemImage = r.get<std::string>("systemImage");
    tile.tintHex = r.get<std::string>("tintHex");
    tile.action = r.get<TileAction>("action");
    // Symbols that were renamed keep drawing.
    if (tile.action.kind == Kind::startScreenSaver && tile.systemImage == "powersleep") tile.systemImage = "moon.fill";
    // Applies only together with this action; a tile with another action keeps the old symbol
    // name.
    if (tile.action.kind == Kind::openPasswords && tile.systemImage == "key.horizontal.fill") tile.systemImage = "key.fill";
    // A stored appearance supplies all three flags; the older settings are used only when the
    // whole object is absent.
    if (const auto appearance = r.ifPresent("appearance")) {
        appearance->requireObject();
        tile.appearance = { appearance->get<bool>("showIcon"), appearance->get<bool>("showLabel"),
                            appearance->get<bool>("showCapsule") };
    } else {
        tile.appearance = TileAppearance::legacyDefault();
    }
    if (const auto hidden = r.ifPresent("hiddenQuickActions"))
        for (const auto& key : hidden->elements()) tile.hiddenQuickActions.insert(key.string());
}

}
