/*
 * Converts the dock's widget lists to and from string arrays in the user defaults and works out
 * how an edge's length is shared between apps and widgets. Loading turns names into widgets
 * through one table, then filters by what the dock offers. Saving goes the other way, but first
 * reads the stored value so that entries hidden by loading are written back. The layout methods
 * build on each other: the available room limits the pinned rail, and the apps take what the rail
 * leaves.
 */
#include "Tarnwick/EdgeDock/EdgeDockWidgetModel.hpp"

#include <algorithm>
#include <array>

#include "Foundation/UserDefaults.hpp"

namespace tarnwick {

namespace {

struct DockWidgetNames {
    EdgeDockWidget widget;
    std::string_view raw, title, symbol;
};

// The second column is the text written to the defaults, so changing it makes entries already
// stored under the old text undecodable. Row order also sets the order of allDockWidgets and of
// the saved pins.
constexpr std::array<DockWidgetNames, 9> dockWidgetNames { {
    { EdgeDockWidget::nowPlaying, "nowPlaying", "Now Playing", "music.note" },
    { EdgeDockWidget::nextEvent, "nextEvent", "Next event", "calendar" },
    { EdgeDockWidget::clipboard, "clipboard", "Clipboard", "doc.on.clipboard" },
    { EdgeDockWidget::systemActivity, "systemActivity", "System activity", "waveform.path.ecg" },
    { EdgeDockWidget::downloads, "downloads", "Downloads", "arrow.down.circle" },
    { EdgeDockWidget::deviceBatteries, "deviceBatteries", "Device batteries", "battery.75percent" },
    { EdgeDockWidget::weather, "weather", "Weather", "cloud.sun.fill" },
    { EdgeDockWidget::home, "home", "Home", "house.fill" },
    { EdgeDockWidget::timer, "timer", "Timer", "timer" },
} };

// Indexes by the enum's numeric value without a bounds check, so each row must stand at the
// position of its enumerator.
const DockWidgetNames& dockWidgetNamesOf(EdgeDockWidget widget) { return dockWidgetNames[std::size_t(widget)]; }

bool dockWidgetListHolds(const std::vector<EdgeDockWidget>& list, EdgeDockWidget widget) {
    return std::find(list.begin(), list.end(), widget) != list.end();
}

PlistValue::Array storedDockWidgetNames(const std::vector<EdgeDockWidget>& widgets) {
    PlistValue::Array names;
    for (const auto widget : widgets) names.emplace_back(std::string(rawValue(widget)));
    return names;
}

// The stored list with the unoffered entries put back, written under the key.
void saveDockWidgetList(const std::vector<EdgeDockWidget>& list, UserDefaults& defaults, const char* key) {
    const auto stored = decodeDockWidgets(defaults.stringArray(key));
    defaults.set(key, storedDockWidgetNames(restoreUnofferedDockWidgets(stored, list)));
}

}

std::string_view rawValue(EdgeDockWidget widget) { return dockWidgetNamesOf(widget).raw; }
std::string_view dockWidgetTitle(EdgeDockWidget widget) { return dockWidgetNamesOf(widget).title; }
std::string_view dockWidgetSymbol(EdgeDockWidget widget) { return dockWidgetNamesOf(widget).symbol; }

std::optional<EdgeDockWidget> dockWidgetFromRaw(std::string_view raw) {
    for (const auto& names : dockWidgetNames)
        if (names.raw == raw) return names.widget;
    return std::nullopt;
}

std::vector<EdgeDockWidget> allDockWidgets() {
    std::vector<EdgeDockWidget> all;
    for (const auto& names : dockWidgetNames) all.push_back(names.widget);
    return all;
}

// Unknown names are skipped and a repeated name keeps its first position, so the result holds no
// duplicates.
std::vector<EdgeDockWidget> decodeDockWidgets(const std::optional<std::vector<std::string>>& names) {
    std::vector<EdgeDockWidget> widgets;
    if (!names) return widgets;
    for (const auto& name : *names)
        if (const auto widget = dockWidgetFromRaw(name); widget && !dockWidgetListHolds(widgets, *widget)) widgets.push_back(*widget);
    return widgets;
}

// Reorders the subset's members within the list while the others keep their slots. With list
// clipboard, nowPlaying, timer and subset timer, clipboard the result is timer, nowPlaying,
// clipboard. A subset with duplicates or with a widget the list lacks leaves the list unchanged.
std::vector<EdgeDockWidget> reconcileDockWidgetOrder(const std::vector<EdgeDockWidget>& subset,
                                                     const std::vector<EdgeDockWidget>& list) {
    const std::set<EdgeDockWidget> members(subset.begin(), subset.end());
    if (members.size() != subset.size()) return list;
    for (const auto widget : subset)
        if (!dockWidgetListHolds(list, widget)) return list;
    auto result = list;
    std::size_t next = 0;
    for (auto& slot : result)
        if (members.contains(slot) && next < subset.size()) slot = subset[next++];
    // The bound on next above matters when the list repeats a member: there are then more matching
    // slots than subset entries, and the surplus slots keep their widget.
    return result;
}

std::vector<EdgeDockWidget> restoreUnofferedDockWidgets(const std::vector<EdgeDockWidget>& stored,
                                                        std::vector<EdgeDockWidget> list) {
    for (auto entry = stored.begin(); entry != stored.end(); ++entry) {
        if (isOfferedDockWidget(*entry) || dockWidgetListHolds(list, *entry)) continue;
        auto at = list.begin();
        // Walks back from the entry to its nearest stored predecessor that is still listed and
        // inserts after it; with none, the entry goes first. For stored A, X, B with X unoffered
        // and list B, A, the result is B, A, X. Entries restored earlier count as predecessors, so
        // neighbours keep their order.
        for (auto before = std::find(stored.begin(), stored.end(), *entry); before != stored.begin();) {
            --before;
            if (const auto found = std::find(list.begin(), list.end(), *before); found != list.end()) {
                at = found + 1;
                break;
            }
        }
        list.insert(at, *entry);
    }
    return list;
}

bool isUnreadableDockWidgetList(const UserDefaults& defaults, const char* key) {
    return defaults.object(key).has_value() && !defaults.stringArray(key).has_value();
}

std::vector<EdgeDockWidget> loadDockWidgets(const UserDefaults& defaults) {
    const auto stored = defaults.stringArray(dockWidgetsKey);
    // Only an absent value gives the defaults; a stored empty array stays an empty choice.
    if (!stored) return { EdgeDockWidget::nowPlaying, EdgeDockWidget::clipboard, EdgeDockWidget::timer };
    auto widgets = decodeDockWidgets(stored);
    std::erase_if(widgets, [](EdgeDockWidget w) { return !isOfferedDockWidget(w); });
    return widgets;
}

std::set<EdgeDockWidget> loadPinnedDockWidgets(const UserDefaults& defaults, const std::vector<EdgeDockWidget>& widgets) {
    std::set<EdgeDockWidget> pinned;
    if (const auto stored = defaults.stringArray(pinnedDockWidgetsKey)) {
        for (const auto widget : decodeDockWidgets(stored))
            if (dockWidgetListHolds(widgets, widget)) pinned.insert(widget);
        // Returns even when nothing matched, so a user who unpinned everything does not get the
        // first two widgets back.
        return pinned;
    }
    for (std::size_t i = 0; i < widgets.size() && i < 2; ++i) pinned.insert(widgets[i]);
    return pinned;
}

std::vector<EdgeDockWidget> loadDockWidgetArrangement(const UserDefaults& defaults) {
    return decodeDockWidgets(defaults.stringArray(dockWidgetArrangementKey));
}

void saveDockWidgets(const std::vector<EdgeDockWidget>& widgets, UserDefaults& defaults) {
    saveDockWidgetList(widgets, defaults, dockWidgetsKey);
}

void saveDockWidgetArrangement(const std::vector<EdgeDockWidget>& arrangement, UserDefaults& defaults) {
    saveDockWidgetList(arrangement, defaults, dockWidgetArrangementKey);
}

void savePinnedDockWidgets(const std::set<EdgeDockWidget>& pinned, UserDefaults& defaults) {
    std::set<EdgeDockWidget> kept;
    // Loaded widgets exclude unoffered kinds, and so do pins filtered against them; they are
    // collected here before the write below replaces the stored array.
    for (const auto widget : decodeDockWidgets(defaults.stringArray(pinnedDockWidgetsKey)))
        if (!isOfferedDockWidget(widget)) kept.insert(widget);
    std::vector<EdgeDockWidget> written;
    for (const auto widget : allDockWidgets())
        if (pinned.contains(widget) || kept.contains(widget)) written.push_back(widget);
    defaults.set(pinnedDockWidgetsKey, storedDockWidgetNames(written));
}

double EdgeDockWidgetModeLayout::available() const {
    return appsViewLength.value_or(length) - (pinnedContent > 0 ? dividerLength : 0)
        - (showsControl ? controlBlockLength : 0);
}

double EdgeDockWidgetModeLayout::pinnedRailLength() const {
    const double room = available();
    // The negated comparison also rejects NaN. Below the apps' minimum of 360 the pinned rail
    // gives way entirely.
    if (!(room >= 1) || room < minimumAppsLength) return 0;
    // With length 1000, a control and pinned content 700, the room is 1000 - 16 - 46 = 938, so the
    // rail is cut to 578 and the apps keep 360.
    return std::min(std::max(pinnedContent, 0.0), room - minimumAppsLength);
}

double EdgeDockWidgetModeLayout::appsLength() const {
    if (isExpanded || !showsApps) return 0;
    return std::max(1.0, available() - pinnedRailLength());
}

double EdgeDockWidgetModeLayout::widgetRailLength() const {
    if (!isExpanded) return pinnedRailLength();
    const double editing = editingLength > 0 ? editingLength + editingGap : 0;
    // Expanded, the rail uses the full length and ignores appsViewLength. With length 1000, a
    // control and editing length 100 it gets 1000 - 14 - 46 - 108 = 832; without a control, a
    // second end gap replaces the 46.
    return std::max(1.0, length - endGap - (showsControl ? controlBlockLength : endGap) - editing);
}

}
