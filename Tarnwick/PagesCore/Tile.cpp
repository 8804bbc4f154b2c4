/*
 * Defines what action tiles can do, how they look by default and how they are stored as JSON. The
 * kinds table is the centre: titles, symbols, labels, the system list and the JSON case names come
 * from it. TileAction::make turns a kind and a text into an action, and defaultLabel turns an
 * action back into words for display. Reading a tile also moves saved data forward, replacing
 * older identifiers and symbol names and filling in a missing appearance from UserDefaults.
 * Colours travel as hex text through colorFromHex and hexString.
 */
#include "Tarnwick/PagesCore/Tile.hpp"
#include "Tarnwick/PagesCore/AppTileIdentifier.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <limits>

#include "Foundation/Crypto.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/JsonWriter.hpp"
#include "Foundation/Text.hpp"
#include "Foundation/Url.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"

namespace tarnwick {

namespace {
using Kind = TileAction::Kind;

// The texts have different duties: caseName is the name written to JSON, so changing one stops
// saved tiles from being recognised, while title is what kindFromRaw matches.
struct KindInfo {
    Kind kind;
    std::string_view caseName;
    std::string_view title;
    std::string_view subtitle;
    std::string_view symbol;
    std::string_view shortLabel;
    bool isSystem;
};

// Rows are reached by int(kind), so they must stand in the numeric order of the enumerators,
// starting at 0. A row out of place would give a kind another kind's texts.
constexpr KindInfo kinds[] = {
    { Kind::openApp, "openApp", "Open app", "Open an app", "app.badge", "App", false },
    { Kind::openURL, "openURL", "Open URL", "Open a website", "globe", "URL", false },
    { Kind::runShortcut, "runShortcut", "Run Shortcut", "Run a shortcut", "wand.and.stars", "Shortcut", false },
    { Kind::toggleMute, "toggleMute", "Toggle mute", "Toggle mute", "speaker.slash.fill", "Mute", false },
    { Kind::togglePin, "togglePin", "Toggle pin", "Lock Island Position", "pin.fill", "Pin Island", true },
    { Kind::startTimer, "startTimer", "Start timer", "Start a timer", "timer", "Timer", false },
    { Kind::toggleMediaPlayPause, "toggleMediaPlayPause", "Play/pause music", "Active music", "playpause.fill", "Play/Pause", false },
    { Kind::lockScreen, "lockScreen", "Lock screen", "Lock Screen", "lock.fill", "Lock", true },
    { Kind::startScreenSaver, "startScreenSaver", "Start screen saver", "Start the screen saver", "moon.fill", "Standby", true },
    { Kind::openLaunchpad, "openLaunchpad", "Open Launchpad", "Full-screen app grid", "chevron.up.right.dotted.2", "Launchpad", false },
    { Kind::openWiFiPanel, "openWiFiPanel", "Wi-Fi", "Open the island's Wi-Fi panel", "wifi", "Wi-Fi", true },
    { Kind::openBluetoothPanel, "openBluetoothPanel", "Bluetooth", "Open the island's Bluetooth panel", "wave.3.forward", "Bluetooth", true },
    { Kind::openNotificationCenter, "openNotificationCenter", "Notifications", "Open the Notification Center", "bell.fill", "Alerts", true },
    { Kind::toggleLowPowerMode, "toggleLowPowerMode", "Low Power Mode", "Toggle Low Power Mode", "battery.25", "Low Power", true },
    { Kind::openWindowSwitcher, "openWindowSwitcher", "Window Switcher", "Open the island's window switcher", "rectangle.3.group", "Windows", true },
    { Kind::openFiles, "openFiles", "Files", "Collect and organize files in the island", "folder.fill", "Files", true },
    { Kind::openPasswords, "openPasswords", "Passwords", "Your passwords, inside the island", "key.fill", "Passwords", true },
};

// The identifier application tiles were given first: the first 16 bytes of the bundle identifier's SHA-256.
Uuid legacyAppTileIdentifier(std::string_view bundleID) {
    // Unlike appTileIdentifier, no version or variant bits are set. The result must stay as it is,
    // because fromJson recognises older saved tiles by comparing against it.
    const Bytes digest = crypto::sha256(bundleID);
    std::array<std::uint8_t, 16> bytes {};
    std::copy_n(digest.begin(), bytes.size(), bytes.begin());
    return Uuid(bytes);
}

// An open-URL tile made from an empty text: a reserved example domain.
constexpr std::string_view placeholderAddress = "https://example.com";
// Used by make when the parameter is empty, so that the action still has a payload.
constexpr std::string_view placeholderBundleID = "com.apple.finder";
constexpr std::string_view placeholderShortcut = "My Shortcut";
constexpr std::int64_t defaultTimerMinutes = 5;

// An optional sign and one or more ASCII digits, nothing else, within 64 bits.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
    // The plus sign is dropped because from_chars does not accept one: "+12" gives 12. A second
    // sign fails the digit test, and a sign alone leaves no digits, so both give no value.
    const bool negative = text.starts_with('-');
    std::string_view digits = negative || text.starts_with('+') ? text.substr(1) : text;
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // The minus sign goes to the reader with the digits, so the smallest value still fits.
    const std::string_view number = negative ? text : digits;
    std::int64_t value = 0;
    // The text is known to be digits by now, so the error left to catch is a number too large for
    // 64 bits.
    if (std::from_chars(number.data(), number.data() + number.size(), value).ec != std::errc {}) return std::nullopt;
    return value;
}

// A missing setting and one that is not a boolean both count as true, so the parts of a tile show
// unless they were switched off.
bool legacyFlag(const char* key) {
    const auto value = UserDefaults::standard().object(key);
    const bool* b = value ? value->boolean() : nullptr;
    return b ? *b : true;
}

// Label and symbol are passed in, not taken from the kinds table, so a change there does not reach
// these tiles. Each call draws a new random id.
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
std::string_view TileAction::subtitle(Kind kind) { return kinds[int(kind)].subtitle; }
std::string_view TileAction::defaultSystemImage(Kind kind) { return kinds[int(kind)].symbol; }
std::string_view TileAction::shortLabel(Kind kind) { return kinds[int(kind)].shortLabel; }

// Compares the title exactly, not the case name: "Open app" is found, "openApp" is not.
std::optional<Kind> TileAction::kindFromRaw(std::string_view title) {
    for (const auto& k : kinds)
        if (k.title == title) return k.kind;
    return std::nullopt;
}

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid.
const std::vector<Kind>& TileAction::systemKinds() {
    static const std::vector<Kind> system = [] {
        std::vector<Kind> out;
        for (const auto& k : kinds)
            if (k.isSystem) out.push_back(k.kind);
        return out;
    }();
    return system;
}

// An empty text takes a placeholder. For a timer, a text that is no whole number, such as "ten" or
// "2.5", gives 5 minutes. The remaining kinds ignore the parameter.
TileAction TileAction::make(Kind kind, std::string_view parameter) {
    switch (kind) {
    case Kind::openApp: return openApp(std::string(parameter.empty() ? placeholderBundleID : parameter));
    case Kind::openURL: return openURL(std::string(parameter.empty() ? placeholderAddress : parameter));
    case Kind::runShortcut: return runShortcut(std::string(parameter.empty() ? placeholderShortcut : parameter));
    case Kind::startTimer: return startTimer(wholeNumber(parameter).value_or(defaultTimerMinutes));
    default: return of(kind);
    }
}

// Falls back step by step so the label is not blank: an app that cannot be found reads "App", and
// an address without a host is shown as typed, or as "URL" when empty.
std::string TileAction::defaultLabel() const {
    switch (kind) {
    case Kind::openApp: return appDisplayName(payload).value_or("App");
    case Kind::openURL: {
        if (const auto url = Url::parse(payload)) {
            if (auto host = url->host()) {
                // Removes just the leading four characters; other subdomains remain part of the
                // label.
                if (host->starts_with("www.")) host->erase(0, 4);
                return *host;
            }
        }
        return payload.empty() ? "URL" : payload;
    }
    case Kind::runShortcut: return payload.empty() ? "Shortcut" : payload;
    case Kind::startTimer: return std::to_string(minutes) + " min";
    default: return std::string(shortLabel(kind));
    }
}

// Needs the platform services to be in place, as it asks the workspace on each call with a
// non-empty identifier. An empty identifier, an app that is not found and an empty name all give
// no value, leaving the fallback to the caller.
std::optional<std::string> appDisplayName(std::string_view bundleID) {
    if (bundleID.empty()) return std::nullopt;
    auto& workspace = *platform::Services::current().workspace;
    const auto location = workspace.urlForApplication(std::string(bundleID));
    if (!location) return std::nullopt;
    std::string name = workspace.applicationDisplayName(*location);
    if (name.empty()) return std::nullopt;
    return name;
}

// The digits give the value, but the number of characters left after stripping "#" decides how it
// is read. "#0A84FF" gives 10, 132, 255. "#F80" gives 255, 136, 0, because multiplying by 17
// doubles a hex digit: 8 becomes 88, which is 136. Any other length gives white.
platform::Color colorFromHex(std::string_view hex) {
    std::string_view rest = hex;
    while (!rest.empty() && rest.front() == '#') rest.remove_prefix(1);
    while (!rest.empty() && rest.back() == '#') rest.remove_suffix(1);
    // A text scanner's hexadecimal read: white space skipped, an optional 0x, then every digit that follows.
    std::string_view scan = rest;
    while (!scan.empty() && (scan.front() == ' ' || (scan.front() >= '\t' && scan.front() <= '\r'))) scan.remove_prefix(1);
    // Only the scanned view loses the prefix; the length test below still counts it. "0xFF80" is
    // therefore six characters with the value FF80, and gives 0, 255, 128.
    if (scan.size() >= 2 && scan[0] == '0' && (scan[1] == 'x' || scan[1] == 'X')) scan.remove_prefix(2);
    std::uint64_t value = 0;
    // Stops at the first character that is no hex digit and keeps what was read, so six characters
    // without any digit give 0, which is black.
    for (char c : scan) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else break;
        // An overflowing read saturates, as the scanner's does.
        value = value > (std::numeric_limits<std::uint64_t>::max() >> 4) ? std::numeric_limits<std::uint64_t>::max()
                                                                          : value << 4 | std::uint64_t(digit);
    }
    double r = 255, g = 255, b = 255;
    switch (text::graphemeCount(rest)) {
    case 6: r = double(value >> 16 & 0xFF), g = double(value >> 8 & 0xFF), b = double(value & 0xFF); break;
    case 3: r = double((value >> 8 & 0xF) * 17), g = double((value >> 4 & 0xF) * 17), b = double((value & 0xF) * 17); break;
    default: break;
    }
    return platform::Color::rgb(r / 255.0, g / 255.0, b / 255.0);
}

// The same bundle identifier gives the same id on every call while the same digest is in use, so
// the id can be recomputed instead of looked up.
Uuid appTileIdentifier(std::string_view bundleID) {
    Bytes digest = crypto::insecureMd5(bundleID);
    // Without the crypto module there is no MD5: SHA-256, which needs none, names the app as steadily.
    if (digest.size() < 16) digest = crypto::sha256(bundleID);
    std::array<std::uint8_t, 16> bytes {};
    std::copy_n(digest.begin(), bytes.size(), bytes.begin());
    // The high four bits become the version, 3, and the rest stay: AB turns into 3B.
    bytes[6] = std::uint8_t((bytes[6] & 0x0F) | 0x30);
    // The top two bits become 10, the standard UUID variant: FF turns into BF. Both marks are also
    // set on a SHA-256 digest.
    bytes[8] = std::uint8_t((bytes[8] & 0x3F) | 0x80);
    return Uuid(bytes);
}

// A channel that is not finite counts as 1, and clamping before the conversion keeps the integer
// within 0 to 255: 0.5 gives 127.5, rounded to 128 and written as 80. Two digits a channel, the
// "#" and the terminator fill the eight bytes exactly. Alpha is not written.
std::string hexString(const platform::Color& color) {
    const auto channel = [](double v) { return int(std::round(std::clamp(std::isfinite(v) ? v : 1.0, 0.0, 1.0) * 255)); };
    char out[8];
    std::snprintf(out, sizeof out, "#%02X%02X%02X", channel(color.red), channel(color.green), channel(color.blue));
    return out;
}

// The tiles are made on the first call, so their random ids hold for one run of the program and
// differ in the next.
const std::vector<Tile>& Tile::defaultTiles() {
    static const std::vector<Tile> tiles {
        builtIn("Wi-Fi", "wifi", "#0A84FF", Kind::openWiFiPanel),
        builtIn("Bluetooth", "wave.3.forward", "#5E5CE6", Kind::openBluetoothPanel),
        builtIn("Low Power", "battery.25", "#FFCC00", Kind::toggleLowPowerMode),
        builtIn("Lock", "lock.fill", "#5856D6", Kind::lockScreen),
    };
    return tiles;
}

// Has its own Wi-Fi tile, with an id different from the one in defaultTiles, so the two lists do
// not share identities.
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

// A new id lets the copy stand beside its source. The dynamic role stays behind, while the label,
// look, action and hidden quick actions carry over.
Tile Tile::freshCopy() const {
    Tile copy = *this;
    copy.id = Uuid::random();
    copy.dynamicRole.reset();
    return copy;
}

// The member names here must match those fromJson asks for. Kinds without a payload write their
// case with no members.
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
    // Kept in the order of the kinds table, because the index that singleCase returns is used as a
    // row number there.
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> out;
        for (const auto& k : kinds) out.push_back(k.caseName);
        return out;
    }();
    const auto [index, payload] = r.singleCase(names);
    action = TileAction::of(kinds[index].kind);
    switch (action.kind) {
    case Kind::openApp: action.payload = payload.get<std::string>("bundleID"); break;
    case Kind::openURL: action.payload = payload.get<std::string>("_0"); break;
    case Kind::runShortcut: action.payload = payload.get<std::string>("name"); break;
    case Kind::startTimer: action.minutes = payload.get<std::int64_t>("minutes"); break;
    default: break;
    }
}

// The dynamic role is not written, so a tile read back has none. The appearance is written in
// full, which keeps the older settings from applying when the tile is read again.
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
    w.member("hiddenQuickActions", std::vector<std::string>(tile.hiddenQuickActions.begin(), tile.hiddenQuickActions.end()));
    w.endObject();
}

void fromJson(const JsonReader& r, Tile& tile) {
    r.requireObject();
    // Starts from an empty tile so that hidden quick actions or a role already held by the target
    // do not survive the read.
    tile = Tile {};
    // Stands when no id was saved, so such a tile gets a different id on each read.
    tile.id = Uuid::random();
    if (const auto id = r.ifPresent("id")) tile.id = id->uuid();
    tile.label = r.get<std::string>("label");
    tile.systemImage = r.get<std::string>("systemImage");
    tile.tintHex = r.get<std::string>("tintHex");
    // Must be read before the corrections below, which depend on the kind and payload.
    tile.action = r.get<TileAction>("action");
    // An application tile saved with the identifier of the earlier rule (a truncated SHA-256) takes the new one.
    if (tile.action.kind == Kind::openApp && tile.id == legacyAppTileIdentifier(tile.action.payload))
        tile.id = appTileIdentifier(tile.action.payload);
    // Symbols that were renamed keep drawing.
    if (tile.action.kind == Kind::startScreenSaver && tile.systemImage == "powersleep") tile.systemImage = "moon.fill";
    // Replaces only the former symbol name, so another symbol chosen for the tile is kept.
    if (tile.action.kind == Kind::openPasswords && tile.systemImage == "key.horizontal.fill") tile.systemImage = "key.fill";
    if (const auto appearance = r.ifPresent("appearance")) {
        appearance->requireObject();
        tile.appearance = { appearance->get<bool>("showIcon"), appearance->get<bool>("showLabel"),
                            appearance->get<bool>("showCapsule") };
    } else {
        // A tile saved without an appearance follows the three shared settings as they stand at
        // this moment.
        tile.appearance = TileAppearance::legacyDefault();
    }
    // Without this list the set stays empty and nothing is hidden; repeated keys collapse into
    // one.
    if (const auto hidden = r.ifPresent("hiddenQuickActions"))
        for (const auto& key : hidden->elements()) tile.hiddenQuickActions.insert(key.string());
}

}
