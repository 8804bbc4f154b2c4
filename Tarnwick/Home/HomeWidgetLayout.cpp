/*
 * Computes what the Home widget shows and how large it is, without drawing. cardFor decides
 * between content and a message card; accessoriesForSpan picks the accessories; the row, wide and
 * dashboard functions turn counts and sizes into widths and heights; accessoryStyle and shortLabel
 * supply colours and words. The functions keep no state between calls, so the same input gives the
 * same result. Their results fit together only when callers pass the same counts and widths to
 * each, as the dashboard's grid, scene strip and outer geometry share one column width.
 */
#include "Tarnwick/Home/HomeWidgetLayout.hpp"

#include <algorithm>
#include <sstream>

#include "TarnwickKit/KitText.hpp"

namespace tarnwick::homewidget {

std::optional<StateCard> cardFor(HomeGlanceService::State state, std::optional<HomeBridgeMessage::Access> access,
                                 const std::optional<HomeSnapshot>& snapshot) {
    using State = HomeGlanceService::State;
    using Access = HomeBridgeMessage::Access;
    // A snapshot outranks the connection state: content stays up while the link reconnects or
    // stops answering. Access that is not yet known counts as not restricted here, and nullopt
    // tells the caller to draw content.
    if (snapshot && access != Access::restricted) {
        if (!snapshot->accessories.empty() || !snapshot->scenes.empty()) return std::nullopt;
        return StateCard { snapshot->homeName.empty() ? "Home" : snapshot->homeName, "No accessories yet", "Open Home",
                           StateCard::Action::openHomeApp };
    }
    // Link trouble is reported before access trouble, so restricted access shows its card only
    // once the state is connected.
    switch (state) {
    case State::idle:
    case State::connecting: return StateCard { "Home", "Connecting\u2026", {}, StateCard::Action::none };
    case State::helperMissing:
        return StateCard { "Home helper not found", "Build the TarnwickHome helper once", {}, StateCard::Action::none };
    case State::unresponsive:
        return StateCard { "Home helper isn't answering", "Click to restart it", {}, StateCard::Action::retryBridge };
    case State::connected: break;
    }
    if (access == Access::authorized) return StateCard { "Home", "Loading accessories\u2026", {}, StateCard::Action::none };
    if (access == Access::restricted)
        return StateCard { "Home", "Home access needed", "Open Settings", StateCard::Action::openPrivacySettings };
    // What remains is access that is neither authorized nor restricted, an unset one included.
    return StateCard { "Home", "Waiting for Home access", "Approve the system prompt", StateCard::Action::none };
}

AccessoryRow accessoryRow(int count, double availableWidth, double tileHeight, int span) {
    AccessoryRow row;
    // Columns set the tile width, not the number of tiles. Six accessories at span 2 in a width of
    // 300 use three columns: tiles of (300 - 16) / 3 = 94.67 and a content of 608, so the row
    // scrolls.
    row.columns = count < 2 ? 1 : std::min(count, span == 2 ? 3 : 4);
    double t = (availableWidth - 8.0 * (row.columns - 1)) / row.columns;
    // Outside span 2 a tile is made no wider than it is high. The floor of 64 comes afterwards and
    // wins, so a row lower than 64 still gets tiles 64 wide.
    if (span != 2) t = std::min(t, tileHeight);
    row.tileWidth = std::max(t, 64.0);
    row.tileHeight = tileHeight;
    row.contentWidth = count == 0 ? 0 : row.tileWidth * count + 8.0 * (count - 1);
    // The half point of slack keeps rounding from making an exactly filled row scroll.
    row.scrolls = row.contentWidth > availableWidth + 0.5;
    return row;
}

AccessoryRow spanTwoRow(int count, double width, double height) {
    return accessoryRow(count, width - 28, height - 28, 2);
}

WideLayout wideLayout(int accessoryCount, int sceneCount, double width, double height) {
    WideLayout layout;
    // Narrow widgets are laid out as if 200 were available. At a width of 400, w is 372 and the
    // featured column is raised from 66.96 to 76; the row gets 232 with scenes, 284 without.
    const double w = std::max(200.0, width - 28);
    layout.featuredWidth = std::clamp(0.18 * w, 76.0, 108.0);
    const bool scenes = sceneCount > 0;
    layout.rowWidth = std::max(0.0, w - layout.featuredWidth - (scenes ? 40 : 0) - (scenes ? 24 : 12));
    layout.rowHeight = height - 28;
    layout.row = accessoryRow(accessoryCount, layout.rowWidth, layout.rowHeight, 3);
    // At most three scenes share the height: at a row height of 120 each gets (120 - 8) / 3 =
    // 37.33. With no scenes the height is 0 and the division is skipped.
    const int k = std::min(sceneCount, 3);
    layout.sceneHeight = k > 0 ? (layout.rowHeight - 4.0 * (k - 1)) / k : 0;
    return layout;
}

}

namespace tarnwick::homewidget {

namespace colors {
platform::Color primaryInk(bool dark) {
    return dark ? platform::Color::rgb(0.949, 0.949, 0.969) : platform::Color::rgb(0.11, 0.11, 0.118);
}
platform::Color secondaryInk(bool dark) {
    return dark ? platform::Color::rgb(0.635, 0.635, 0.659) : platform::Color::rgb(0.341, 0.341, 0.361);
}
platform::Color tertiaryInk(bool dark) {
    return dark ? platform::Color::rgb(0.588, 0.588, 0.608) : platform::Color::rgb(0.408, 0.408, 0.427);
}
}

// Reachability is tested first, so an unreachable accessory never shows its last known state as
// current. After that the kind selects the fields that count. Both lambdas and the direct returns
// fill AccessoryStyle by position, so reordering its fields would swap colours without an error.
AccessoryStyle accessoryStyle(const HomeAccessorySnapshot& a, std::optional<std::int64_t> displayedBrightness,
                              const StyleContext& context) {
    using Kind = HomeAccessorySnapshot::Kind;
    using Mode = HomeAccessorySnapshot::ClimateMode;
    const bool dark = context.dark;
    const auto primary = colors::primaryInk(dark);
    const auto secondary = colors::secondaryInk(dark);
    const auto tertiary = colors::tertiaryInk(dark);
    const auto neutralWash = primary.withAlpha(context.glassEffectEnabled && context.span > 1 ? 0.08 : 0.06);
    const auto lit = [](const platform::Color& accent, double washOpacity, std::string state) {
        return AccessoryStyle { accent.withAlpha(washOpacity), accent, std::move(state), accent, accent };
    };
    const auto plain = [&](std::string state) { return AccessoryStyle { neutralWash, secondary, std::move(state), tertiary, {} }; };
    if (!a.isReachable) return { primary.withAlpha(0.04), tertiary, "NO RESPONSE", tertiary, {} };
    const bool on = a.isOn.value_or(false);
    switch (a.kind) {
    case Kind::light:
        if (!on) return plain("OFF");
        // An unknown brightness and anything above 99 read ON; 99 reads "99%". The value is the
        // displayed brightness passed in, not one read from the snapshot.
        if (!displayedBrightness || *displayedBrightness > 99) return lit(colors::orange, 0.18, "ON");
        return lit(colors::orange, 0.18, std::to_string(*displayedBrightness) + "%");
    case Kind::powerSwitch:
    case Kind::outlet: return on ? lit(colors::orange, 0.18, "ON") : plain("OFF");
    case Kind::fan: return on ? lit(colors::sky, 0.35, "ON") : plain("OFF");
    case Kind::tv: return on ? AccessoryStyle { primary.withAlpha(0.22), primary, "ON", tertiary, {} } : plain("OFF");
    case Kind::lock:
        // The text admits that the state is unknown, while systemImage draws the same lock as
        // locked.
        if (!a.isLocked) return plain("UNKNOWN");
        if (*a.isLocked) return { primary.withAlpha(0.18), primary, "LOCKED", primary, primary };
        return lit(colors::red, 0.18, "UNLOCKED");
    case Kind::garageDoor:
        // An unset open state is taken to mean that the door is between its two ends.
        if (!a.isOpen) return plain("MOVING");
        if (*a.isOpen) return lit(colors::orange, 0.18, "OPEN");
        return { primary.withAlpha(0.22), primary, "CLOSED", tertiary, {} };
    case Kind::thermostat: {
        std::string temperature = "\u2014";
        // Without a reading or a formatter the dash stays, so an empty std::function is never
        // called.
        if (a.currentTemperatureC && context.formatTemperature) temperature = context.formatTemperature(*a.currentTemperatureC);
        if (a.currentMode == Mode::heat) return lit(colors::orange, 0.18, temperature);
        if (a.currentMode == Mode::cool) return lit(colors::sky, 0.35, temperature);
        return plain(temperature);
    }
    }
    return plain("OFF");
}

// Lights are told apart by the first word of the name and other kinds by the last: "Kitchen Lamp"
// gives KITCHEN for a light and LAMP for an outlet. A name that is empty or only spaces falls back
// to LIGHT or the raw kind; a thermostat shows its state instead.
std::string shortLabel(const HomeAccessorySnapshot& a, const std::string& state) {
    using Kind = HomeAccessorySnapshot::Kind;
    if (a.kind == Kind::thermostat) return kit_text::uppercased(state);
    std::vector<std::string> words;
    std::istringstream in(a.name);
    for (std::string w; in >> w;) words.push_back(w);
    if (a.kind == Kind::light) return kit_text::uppercased(words.empty() ? "LIGHT" : words.front());
    if (!words.empty()) return kit_text::uppercased(words.back());
    return kit_text::uppercased(toRaw(a.kind));
}

std::vector<int> spreadColumns(int count, int columns) {
    if (count <= 0) return {};
    if (count >= columns) return std::vector<int>(static_cast<std::size_t>(count), 1);
    // The spans add up to the column count, with the remainder going to the first items: three
    // items over five columns give 2, 2, 1. The early returns rule out a zero divisor and spans of
    // 0.
    const int q = columns / count, r = columns % count;
    std::vector<int> spans;
    for (int i = 0; i < count; ++i) spans.push_back(i < r ? q + 1 : q);
    return spans;
}

std::vector<double> sceneStripWidths(int sceneCount, double innerWidth) {
    const auto spans = spreadColumns(std::min(sceneCount, 5), 5);
    std::vector<double> widths;
    for (const int span : spans) {
        const int k = std::max(span, 1);
        // A span also covers the gaps inside it. With an inner width of 532 a column is 100, so
        // three scenes get 208, 208 and 100, which with two gaps of 8 fill 532 again.
        widths.push_back((k - 1) * 8.0 + k * (innerWidth - 32) / 5);
    }
    return widths;
}

DashboardGrid DashboardGrid::make(int count, double width, double height) {
    DashboardGrid grid;
    grid.rows = count >= 3 ? 2 : 1;
    const int n = std::max(count, 1);
    // Rounds up, so that the first row takes the odd item. Five accessories make two rows with
    // perRow 3, which the next line raises to four columns.
    const int perRow = (n + grid.rows - 1) / grid.rows;
    grid.columns = perRow <= 1 ? 1 : perRow == 2 ? 2 : perRow <= 4 ? 4 : perRow;
    // The cast cuts off the fraction: a width of 424 allows four columns, 300 only two. At least
    // one column stays visible.
    grid.visibleColumns = std::min(grid.columns, std::max(1, static_cast<int>((width + 8) / 104)));
    // Always a quarter of the width after three gaps, whatever `columns` says; itemWidth and
    // rowWidth make up the difference.
    grid.columnWidth = (width - 24) / 4;
    grid.tileHeight = (height - 8.0 * (grid.rows - 1)) / grid.rows;
    return grid;
}

double DashboardGrid::itemWidth(int index, int count) const {
    int d = 1;
    // Tiles are stretched only when all columns fit; a scrolling grid keeps them one column wide.
    // `count` must be the number given to make. With five items, four columns and a width of 424,
    // the first four are 100 wide and the last, alone in its row, spans all four: 424.
    if (columns >= 1 && visibleColumns >= columns) {
        const int rowStart = columns * (index / columns);
        const auto spans = spreadColumns(std::min(columns, count - rowStart), 4);
        const int at = index - rowStart;
        if (at >= 0 && at < static_cast<int>(spans.size())) d = spans[static_cast<std::size_t>(at)];
    }
    return (d - 1) * 8.0 + d * columnWidth;
}

double DashboardGrid::rowWidth() const {
    // A scrolling row is as wide as all its columns: six of 100 make 640. A row that fits covers
    // the four base columns, even when `columns` is 1 or 2.
    const int k = visibleColumns < columns ? columns : 4;
    return (k - 1) * 8.0 + k * columnWidth;
}

DashboardGeometry dashboardGeometry(double width, double height, bool hasScenes, bool hasGridAccessories) {
    DashboardGeometry g;
    g.innerWidth = std::max(1.0, width - 32);
    g.innerHeight = std::max(1.0, height - 32);
    if (hasScenes) g.innerHeight = std::max(1.0, g.innerHeight - 46 - 8);
    if (hasGridAccessories) {
        // Five equal columns with four gaps of 8, the same division as in sceneStripWidths, so
        // scenes line up with the tiles below or above them. A width of 600 leaves 568 inside: the
        // featured column gets 107.2 and the grid 452.8, which with the gap between them makes
        // 568.
        const double column = (g.innerWidth - 32) / 5;
        g.featuredWidth = column;
        g.gridWidth = 4 * column + 24;
    } else {
        g.featuredWidth = g.innerWidth;
    }
    return g;
}

// Finds the same lock that accessoriesForSpan leaves out at span 8, provided both get the same
// list in the same order.
std::optional<HomeAccessorySnapshot> firstLock(const std::vector<HomeAccessorySnapshot>& widgetAccessories) {
    for (const auto& a : widgetAccessories)
        if (a.kind == HomeAccessorySnapshot::Kind::lock) return a;
    return std::nullopt;
}

std::vector<HomeAccessorySnapshot> accessoriesForSpan(int span, const std::vector<HomeAccessorySnapshot>& widgetAccessories) {
    using Kind = HomeAccessorySnapshot::Kind;
    std::vector<HomeAccessorySnapshot> shown;
    const auto take = [&](std::size_t limit, const auto& keep) {
        // Keeps the order of the list. The limit is tested before `keep`, so the predicate is not
        // called once the list is full.
        for (const auto& a : widgetAccessories)
            if (shown.size() < limit && keep(a)) shown.push_back(a);
    };
    if (span == 1) take(4, [](const auto&) { return true; });
    else if (span == 2) take(6, [](const auto&) { return true; });
    else if (span == 8) {
        bool skippedLock = false;
        take(12, [&](const HomeAccessorySnapshot& a) {
            if (a.kind == Kind::thermostat) return false;
            // Only the first lock is held back; later ones are ordinary tiles. The flag lives
            // outside the lambda and is captured by reference so that it lasts from one accessory
            // to the next.
            if (a.kind == Kind::lock && !skippedLock) {
                skippedLock = true;
                return false;
            }
            return true;
        });
    } else {
        // Spans other than 1, 2 and 8 end here, span 3 among them: up to six accessories, locks
        // included, thermostats not.
        take(6, [](const HomeAccessorySnapshot& a) { return a.kind != Kind::thermostat; });
    }
    return shown;
}

}

