// The earlier defaults an existing installation keeps when the defaults change.
#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/SettingsCore/IslandSetupStep.hpp"

namespace tarnwick {

namespace {
// This marker is written last, so a run cut short before it is repeated and fills only the keys
// still without a value.
constexpr const char* previousDefaultsPinned = "tarnwick.previousDefaultsPinned.2026-09-24.v1";
constexpr const char* pinnedCompactIslandModeKey = "tarnwick.compactIslandMode.v1";
constexpr const char* pinnedAlwaysShowCompactPillKey = "tarnwick.alwaysShowCompactPill.v1";
constexpr const char* pinnedGlanceWidgetsStackedKey = "tarnwick.glanceWidgetsStacked.v1";
constexpr const char* pinnedGlanceLayoutKey = "tarnwick.glanceLayout.v1";
constexpr const char* pinnedPagesKey = "tarnwick.pages.v1";

// Tells a stored false or 0.0 apart from no value at all, which boolForKey alone cannot do.
bool holdsValue(const UserDefaults& defaults, const char* key) { return defaults.object(key).has_value(); }

// A value that cannot be encoded is skipped; the marker still follows.
template <class T> void setJsonIfAbsent(UserDefaults& defaults, const char* key, const T& value) {
    if (holdsValue(defaults, key)) return;
    if (auto text = encodeJson(value)) defaults.set(key, bytesOf(*text));
}

// The library as it stood before pages could be edited: the apps page and the home page.
IslandPageLibrary earlierPageLibrary(std::vector<GlanceLayout::Page> homeWidgetPages, bool homeWidgetsStacked) {
    IslandPageLibrary library;
    library.pages = {
        { 1, "Menu", "square.stack.3d.up", { IslandPageSection::actions, IslandPageSection::recents }, {}, true },
        { 2, "Home", "house", { IslandPageSection::nowPlaying, IslandPageSection::widgets },
          { std::move(homeWidgetPages) }, homeWidgetsStacked },
    };
    library.defaultPageID = 2;
    // Above both ids in use, so a page added under this id does not collide with page 1 or 2.
    library.nextPageID = 3;
    library.hasExplicitPageSections = true;
    return library;
}
}

// Fills in an earlier default only where a key holds nothing, so a stored choice is kept, and the
// marker makes this a one-time step. It has to run before the settings are read, or they would
// start from the current defaults.
void IslandViewModel::pinPreviousDefaults(UserDefaults& defaults) {
    if (defaults.boolForKey(previousDefaultsPinned)) return;
    // No stored tiles means a new installation: it gets the marker alone and keeps the current
    // defaults. If tiles were written before this check, it would pass for an existing one.
    if (!holdsValue(defaults, setupKeys::tiles)) {
        defaults.set(previousDefaultsPinned, true);
        return;
    }

    if (!holdsValue(defaults, pinnedCompactIslandModeKey)) {
        // The missing mode is derived from the pill setting: a stored true gives "enabled", while
        // false or no value gives "off".
        const auto pill = defaults.object(pinnedAlwaysShowCompactPillKey);
        const bool alwaysShown = pill && pill->bridgedBoolean() == true;
        defaults.set(pinnedCompactIslandModeKey, alwaysShown ? "enabled" : "off");
    }

    // Doubles stay doubles even when whole, so the loaders that want a double find one.
    const std::pair<const char*, PlistValue> earlierValues[] = {
        { "tarnwick.islandTint.v1", 0.0 },
        { "tarnwick.usesDockStyleIslandGlass.v1", false },
        { "tarnwick.compactIslandExpandDelay.v1", 0.0 },
        { "tarnwick.compactIslandCollapseDelay.v1", 2.0 },
        { "tarnwick.compactAfterWindowSelection.v1", true },
        { "tarnwick.returnsToDefaultPageOnReopen.v1", true },
        { "tarnwick.showsDockIcon.v1", true },
        { "tarnwick.lockScreenWidgets.v1", false },
        { pinnedGlanceWidgetsStackedKey, false },
    };
    for (const auto& [key, value] : earlierValues)
        if (!holdsValue(defaults, key)) defaults.set(key, value);
    setJsonIfAbsent(defaults, pinnedGlanceLayoutKey, GlanceLayout::earlierDefault());

    if (!holdsValue(defaults, pinnedPagesKey)) {
        std::vector<GlanceLayout::Page> widgetPages = GlanceLayout::earlierDefault().pages;
        // Reads back the layout, which the step above filled if it was absent, so the home page
        // takes over the user's own grid. Data that does not decode leaves the earlier default
        // pages in place.
        if (const auto data = defaults.data(pinnedGlanceLayoutKey))
            if (auto stored = decodeJson<GlanceLayout>(*data)) widgetPages = GlanceLayout::normalizedPages(stored->pages);
        // The loop above has already settled the stacked flag: with none stored before, it is
        // false here.
        setJsonIfAbsent(defaults, pinnedPagesKey,
                        earlierPageLibrary(std::move(widgetPages), defaults.boolForKey(pinnedGlanceWidgetsStackedKey)));
    }

    defaults.set(previousDefaultsPinned, true);
}

}
