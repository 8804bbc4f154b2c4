// The stored layouts: their start-up loaders, the guards of their saves and the reset.
#include <algorithm>

#include "Foundation/Json.hpp"
#include "Foundation/JsonWriter.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Island/UnreadableValue.hpp"

namespace tarnwick {

namespace {
// Loads, saves and resets the tiles, widget pages, crown and pinned apps in the user defaults.
// Handlers installed on the observable fields save most changes and rerun service demand where the
// layout affects it. The loaders switch those saves off through flags, assign the decoded or
// fallback values, write back explicitly where needed and switch the saves on again. Widget edits
// enter through setGlanceLayout, which rearranges the pages before storeWidgetPages assigns them
// to the field whose handler saves them.
constexpr const char* tilesKey = "tarnwick.tiles.v1";
constexpr const char* actionDockTilesKey = "tarnwick.actionDockTiles.v1";
constexpr const char* glanceLayoutKey = "tarnwick.glanceLayout.v1";
constexpr const char* pagesKey = "tarnwick.pages.v1";
constexpr const char* crownLayoutKey = "tarnwick.crownLayout.v1";
constexpr const char* crownDateFormatKey = "tarnwick.crownDateFormat.v1";
constexpr const char* pinnedAppsKey = "tarnwick.pinnedApps.v1";
constexpr std::size_t actionDockCapacity = 6;

UserDefaults& layoutStore() { return UserDefaults::standard(); }

// A value that cannot be encoded leaves the stored one as it was.
template <class T> void writeJson(const char* key, const T& value) {
    if (const auto json = encodeJson(value)) layoutStore().set(key, bytesOf(*json));
}

// The stored document decoded; a value that is there but does not decode is kept aside first, since the
// fallback replaces it.
template <class T> std::optional<T> readStored(const char* key) {
    // An absent key is the normal first start and sets nothing aside; an empty result therefore
    // does not tell whether a value was there.
    if (!layoutStore().object(key)) return std::nullopt;
    if (const auto data = layoutStore().data(key))
        if (auto value = decodeJson<T>(stringOf(*data))) return std::move(value).value();
    // Reached both when the value is not data and when its data does not decode.
    keepUnreadableValueAside(layoutStore(), key);
    return std::nullopt;
}

// The stored pinned applications: the names of a stored list, each once; a value that is no list is kept
// aside and removed, so the next pin writes over nothing the user had.
std::vector<std::string> readPinnedApps() {
    const auto stored = layoutStore().object(pinnedAppsKey);
    if (!stored) return {};
    std::vector<std::string> list;
    if (const auto* items = stored->array()) {
        // Items that are not strings are skipped, and the first of several equal names keeps its
        // place: a, b, a becomes a, b.
        for (const auto& item : *items)
            if (const auto* id = item.string(); id && std::find(list.begin(), list.end(), *id) == list.end()) list.push_back(*id);
        return list;
    }
    keepUnreadableValueAside(layoutStore(), pinnedAppsKey);
    layoutStore().removeObject(pinnedAppsKey);
    return list;
}

// Copies at most count tiles from the front; a shorter list simply gives fewer.
std::vector<Tile> freshCopies(const std::vector<Tile>& tiles, std::size_t count) {
    std::vector<Tile> out;
    for (std::size_t i = 0; i < std::min(count, tiles.size()); ++i) out.push_back(tiles[i].freshCopy());
    return out;
}
}

void IslandViewModel::installLayoutHandlers() {
    tiles.onDidSet([this](const std::vector<Tile>&) {
        if (tilesAutosave) saveTiles();
    });
    actionDockTiles.onDidSet([this](const std::vector<Tile>& old) {
        if (actionDockTilesAutosave && actionDockTiles.get() != old) saveActionDockTiles();
    });
    glanceLayout.onDidSet([this](const GlanceLayout& old) {
        // Assigning an equal layout ends here, with neither a write nor a new round of service
        // demand.
        if (glanceLayout.get() == old) return;
        // The tiles' flag guards this save too, because loadTileSettings loads both values.
        if (tilesAutosave && !isPracticing()) writeJson(glanceLayoutKey, glanceLayout.get());
        syncServicesWithDemand();
    });
    pageLibrary.onDidSet([this](const IslandPageLibrary& old) {
        if (pageLibrary.get() == old) return;
        // The loader's own assignment is not saved here; loadPageLibrary writes the finished
        // library itself. The services are synced either way.
        if (!isLoadingPageLibrary && !isPracticing()) writeJson(pagesKey, pageLibrary.get());
        syncServicesWithDemand();
    });
    crownLayout.onDidSet([this](const CrownLayout&) {
        if (slotsAutosave) saveCrownLayout();
        // Runs even when the lanes did not change and even during loading, since the crown's slots
        // decide which services are needed.
        syncServicesWithDemand();
    });
    crownDateFormat.onDidSet([this](const CrownDateFormat& old) {
        if (crownDateFormat.get() != old && slotsAutosave)
            layoutStore().set(crownDateFormatKey, std::string(toRaw(crownDateFormat.get())));
    });
    // Read before its handler is installed: reading writes nothing back.
    pinnedAppBundleIDs = readPinnedApps();
    pinnedAppBundleIDs.onDidSet([this](const std::vector<std::string>&) {
        // The whole list is written on each assignment, before the tiles built from it are
        // refreshed.
        layoutStore().set(pinnedAppsKey, PlistValue::Array(pinnedAppBundleIDs->begin(), pinnedAppBundleIDs->end()));
        refreshPinnedAppTiles();
    });
}

void IslandViewModel::saveTiles() { writeJson(tilesKey, tiles.get()); }

void IslandViewModel::saveActionDockTiles() {
    if (!isPracticing()) writeJson(actionDockTilesKey, actionDockTiles.get());
}

void IslandViewModel::saveCrownLayout() { writeJson(crownLayoutKey, crownLayout.get()); }

void IslandViewModel::loadTileSettings() {
    // Off until the end of this method, so the assignments below do not write back through the
    // handlers.
    tilesAutosave = false;
    for (const char* retired : { "tarnwick.systemTiles.v1", "tarnwick.tileRowSource.v1", "tarnwick.tileGridLayout.v1" })
        layoutStore().removeObject(retired);

    if (auto stored = readStored<std::vector<Tile>>(tilesKey)) {
        tiles = std::move(*stored);
    } else {
        tiles = Tile::defaultTiles();
        // Saved by hand because the handler is muted; the next start then finds tiles and does not
        // count as fresh.
        saveTiles();
        // Must be set before loadActionDockTiles, which picks its fallback by it.
        seededFreshInstallTiles = true;
    }
    loadActionDockTiles();
    if (auto stored = readStored<GlanceLayout>(glanceLayoutKey))
        glanceLayout = GlanceLayout { GlanceLayout::normalizedPages(stored->pages) };
    else if (layoutStore().object(glanceLayoutKey))
        writeJson(glanceLayoutKey, glanceLayout.get());  // kept aside: the next launch reads the fallback
    // Comes after the glance layout is loaded, since a starter library takes its home page from
    // that layout.
    loadPageLibrary();
    layoutStore().removeObject("tarnwick.recentsAppearance.v1");
    tilesAutosave = true;
}

void IslandViewModel::loadActionDockTiles() {
    actionDockTilesAutosave = false;
    if (auto stored = readStored<std::vector<Tile>>(actionDockTilesKey)) {
        // Extra tiles are cut from the end: of eight stored tiles the first six remain.
        if (stored->size() > actionDockCapacity) stored->resize(actionDockCapacity);
        actionDockTiles = std::move(*stored);
        actionDockTilesAutosave = true;
        return;
    }
    // A fresh install gets the dock's own defaults. With existing tiles, the dock is seeded with
    // up to three copies of them, or of the default tiles if the user's list is empty.
    if (seededFreshInstallTiles) {
        actionDockTiles = defaultActionDockTiles();
    } else {
        const auto& source = tiles->empty() ? Tile::defaultTiles() : tiles.get();
        actionDockTiles = freshCopies(source, 3);
    }
    saveActionDockTiles();
    actionDockTilesAutosave = true;
}

void IslandViewModel::loadPageLibrary() {
    isLoadingPageLibrary = true;
    // The built-in home page is handed to the clean-up along with the stored library.
    const IslandPage home = builtInPage(2);
    if (auto stored = readStored<IslandPageLibrary>(pagesKey)) {
        auto library = IslandPageLibrary::sanitized(std::move(*stored), home);
        library = IslandPageLibrary::adoptExplicitSections(std::move(library),
                                                           { builtInPage(0), builtInPage(1), builtInPage(2) });
        pageLibrary = std::move(library);
    } else {
        pageLibrary = starterPageLibrary(glanceLayout, glanceWidgetsStacked);
    }
    // Stores the cleaned or starter library, as the handler does not save while the loading flag
    // is set.
    writeJson(pagesKey, pageLibrary.get());
    isLoadingPageLibrary = false;
}

// Settles the date format and the lanes together, since the format can be implied by the layout as
// well as by the stored name.
void IslandViewModel::applyCrownConfiguration(const std::optional<CrownLayout>& layout,
                                              const std::optional<std::string>& formatName) {
    auto implied = CrownLayout::impliedDateFormat(layout, formatName);
    crownDateFormat = implied.dateFormat;
    crownLayout = CrownLayout { std::move(implied.left), std::move(implied.right) };
    if (slotsAutosave) saveCrownLayout();
    syncServicesWithDemand();
}

void IslandViewModel::loadCrownSettings() {
    slotsAutosave = false;
    // Read up front, because every branch below needs it, whichever form the layout is stored in.
    const auto formatName = layoutStore().string(crownDateFormatKey);
    if (auto stored = readStored<CrownLayout>(crownLayoutKey)) {
        applyCrownConfiguration(std::move(*stored), formatName);
    } else {
        // Reads a value from the separate left and right keys, used when no crown layout can be
        // read. A missing or unknown name gives no slot.
        const auto slot = [](const char* key) {
            const auto raw = layoutStore().string(key);
            return raw ? fromRaw<EarSlot>(*raw) : std::nullopt;
        };
        const auto left = slot("tarnwick.earSlot.left.v1");
        const auto right = slot("tarnwick.earSlot.right.v1");
        if (!left && !right) {
            applyCrownConfiguration(std::nullopt, formatName);
        } else {
            std::vector<EarSlot> leftLane { EarSlot::notifications };
            // A missing side takes its default, while an explicit none leaves it out. With no left
            // value and none on the right, the left lane is notifications and time and the right
            // lane is empty.
            if (left.value_or(EarSlot::time) != EarSlot::none) leftLane.push_back(left.value_or(EarSlot::time));
            std::vector<EarSlot> rightLane;
            if (right.value_or(EarSlot::battery) != EarSlot::none) rightLane.push_back(right.value_or(EarSlot::battery));
            // Shared by both clean-ups, with the left lane going first.
            std::set<EarSlot> seen;
            auto cleanLeft = CrownLayout::sanitizedLane(leftLane, seen);
            auto cleanRight = CrownLayout::sanitizedLane(rightLane, seen);
            applyCrownConfiguration(CrownLayout { std::move(cleanLeft), std::move(cleanRight) }, formatName);
        }
    }
    slotsAutosave = true;
    // With saving muted during the load, layout and format are written once here, so a layout
    // built from the separate keys is found directly at the next start.
    saveCrownLayout();
    layoutStore().set(crownDateFormatKey, std::string(toRaw(crownDateFormat.get())));
}

// Moves widgets that do not fit on to the following page, then tidies the empty pages depending on
// whether this page is being edited, and stores the result.
void IslandViewModel::setGlanceLayout(std::vector<GlanceLayout::Page> pages, std::int64_t page) {
    // The size is read anew on each pass, so pages appended by the overflow are checked too.
    for (std::size_t i = 0; i < pages.size(); ++i)
        while (!pages[i].empty() && !GlanceLayout::placements(pages[i])) {
            // Taking from the end and inserting at the front keeps the order: if A, B, C has room
            // for A alone, C moves first and B lands before it, giving B, C on the next page.
            GlanceEntry moved = pages[i].back();
            pages[i].pop_back();
            // The preferred row applied to the page the widget is leaving.
            moved.preferredRow.reset();
            // The next page must exist before it is indexed below.
            if (i + 1 == pages.size()) pages.emplace_back();
            pages[i + 1].insert(pages[i + 1].begin(), moved);
        }
    if (glanceEditingSessions.isEditing(page)) {
        // An open editor keeps exactly one empty page at the end to drop widgets on.
        while (pages.size() >= 2 && pages.back().empty() && pages[pages.size() - 2].empty()) pages.pop_back();
        if (pages.empty() || !pages.back().empty()) pages.emplace_back();
    } else {
        // Without an open editor no empty page is needed as a drop target.
        pages = GlanceLayout::removingEmptyPages(std::move(pages));
    }
    storeWidgetPages(std::move(pages), page);
}

void IslandViewModel::storeWidgetPages(std::vector<GlanceLayout::Page> pages, std::int64_t page) {
    // Page 2 is the home page, whose widgets live in glanceLayout; other pages carry theirs in the
    // library.
    if (page == 2) {
        glanceLayout = GlanceLayout { std::move(pages) };
        return;
    }
    // Edits a copy and assigns it whole, so the handler sees one finished change. An ID that is
    // not in the library stores nothing.
    auto library = pageLibrary.get();
    for (auto& p : library.pages)
        if (p.id == page) {
            p.widgetLayout.pages = std::move(pages);
            pageLibrary = std::move(library);
            return;
        }
}

void IslandViewModel::resetLayoutToDefaults() {
    // A practice session must not replace the user's stored layouts.
    if (isPracticing()) return;
    glanceWidgetsStacked = true;
    glanceLayout = defaultGlanceLayout();
    // Reads the two values set just above, so they have to be reset first.
    pageLibrary = starterPageLibrary(glanceLayout, glanceWidgetsStacked);
    combinedMenuControlsFraction = 0.5;
    tiles = Tile::defaultTiles();
    saveTiles();
    actionDockTiles = defaultActionDockTiles();
    saveActionDockTiles();
    pinnedAppBundleIDs = std::vector<std::string> {};
    crownLayout = CrownLayout::defaultLayout();
    syncServicesWithDemand();
    crownDateFormat = CrownDateFormat::dayAndDate;
}

// Builds the library used at first start and on reset. The home page takes the given layout and
// stacking; the work page has its own default unless one is passed.
IslandPageLibrary IslandViewModel::starterPageLibrary(const GlanceLayout& homeLayout, bool homeStacked,
                                                      const std::optional<GlanceLayout>& workLayout) {
    using S = IslandPageSection;
    const GlanceLayout controls { { { { GlanceModule::battery, 2 }, { GlanceModule::brightness, 1 },
                                      { GlanceModule::volume, 1 } } } };
    const GlanceLayout work = workLayout.value_or(GlanceLayout {
        { { { GlanceModule::reminders, 2 }, { GlanceModule::today, 2 } },
          { { GlanceModule::clipboard, 3 }, { GlanceModule::shortcuts, 1 } } } });
    IslandPageLibrary library;
    library.pages = {
        { 2, "Home", "square.grid.2x2", { S::widgets }, homeLayout, homeStacked },
        { 3, "Controls", "slider.horizontal.3", { S::widgets }, controls, true },
        { 4, "Work", "briefcase", { S::widgets }, work, true },
        { 5, "Music", "music.note", { S::nowPlaying }, {}, true },
    };
    library.defaultPageID = 2;
    // One past the highest ID used above, so the next new page does not collide with page 5.
    library.nextPageID = 6;
    // Marks built-in pages 0 and 1 as deleted, as this library does not contain them.
    library.deletedBuiltInPageIDs = { 0, 1 };
    library.hasExplicitPageSections = true;
    return library;
}

std::vector<Tile> IslandViewModel::defaultActionDockTiles() {
    return freshCopies(Tile::actionDockDefaults(), Tile::actionDockDefaults().size());
}

// Finds the named arrangement whose page IDs equal the given order exactly. An order without a
// match, or not three pages long, gives no value.
std::optional<IslandViewModel::ExpandedPageArrangement> IslandViewModel::arrangement(const std::vector<std::int64_t>& pageOrder) {
    if (pageOrder.size() != 3) return std::nullopt;
    for (const auto& [value, raw] : RawCases<ExpandedPageArrangement>::values)
        if (IslandViewModelSettings::pageIDs(value) == pageOrder) return value;
    return std::nullopt;
}

}
