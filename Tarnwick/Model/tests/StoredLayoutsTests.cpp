/*
 * Tests how the model loads, repairs and writes back its tiles, dock, pages, widgets and crown
 * lanes. A test puts raw values under the storage keys, runs the loaders on a new Model, then
 * compares the published values with what the store holds. A second Model over the same store
 * plays the next launch. The store is shared by every Model here, so what one load writes is the
 * input of the next, and cases that need a key absent remove it first. The last test covers the
 * static defaults and needs no store.
 */
#include <gtest/gtest.h>

#include "Foundation/Json.hpp"
#include "Foundation/JsonWriter.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"

namespace tarnwick {
namespace {

using Model = IslandViewModel;
using Section = IslandPageSection;

// The store the models load from: a write here is seen by the next load, and a model's write by
// the next read here.
UserDefaults& layoutDefaults() { return UserDefaults::standard(); }

// Writes JSON as bytes, the form the loaders accept; a plain string counts as damaged in the "not
// data" case below. The value must encode, because the result is dereferenced at once.
template <class T> void storeJson(const char* key, const T& value) { layoutDefaults().set(key, bytesOf(*encodeJson(value))); }
// A missing key and undecodable bytes both give nullopt, which equals no value, so a comparison
// with the model's value fails in either case.
template <class T> std::optional<T> storedJson(const char* key) {
    const auto data = layoutDefaults().data(key);
    if (!data) return std::nullopt;
    auto value = decodeJson<T>(stringOf(*data));
    return value ? std::optional<T>(std::move(value).value()) : std::nullopt;
}

// Matches on the prefix only, for example "tarnwick.tiles.v1.unreadable-" and whatever follows, so
// callers count the copies and need not know the full name.
std::vector<std::string> keptAside(const std::string& key) {
    std::vector<std::string> out;
    for (const auto& [k, v] : layoutDefaults().dictionaryRepresentation())
        if (k.starts_with(key + ".unreadable-")) out.push_back(k);
    return out;
}

// Constructing a Model is not enough to read the layouts; both loaders must run. The crown test
// below calls the second one alone.
void load(Model& model) {
    model.loadTileSettings();
    model.loadCrownSettings();
}

// Copies of a tile get ids of their own, so lists built from the defaults are compared by label
// and not as whole tiles.
std::vector<std::string> labels(const std::vector<Tile>& tiles) {
    std::vector<std::string> out;
    for (const auto& t : tiles) out.push_back(t.label);
    return out;
}

TEST(StoredLayouts, AFreshHomeIsWrittenOnceAndReadBackUnchanged) {
    Model first;
    load(first);
    EXPECT_TRUE(first.seededFreshInstallTiles);
    EXPECT_EQ(labels(first.tiles), (std::vector<std::string> { "Wi-Fi", "Bluetooth", "Low Power", "Lock" }));
    EXPECT_EQ(labels(first.actionDockTiles), (std::vector<std::string> { "Passwords", "Files", "Wi-Fi", "Windows", "Pin Island" }));
    // The dock is filled with copies, so its first tile must not carry the id of the built-in one.
    EXPECT_NE(first.actionDockTiles->front().id, Tile::actionDockDefaults().front().id) << "copies";
    // The starter library is built from the model's own layout and stacking flag, so the expected
    // value is computed from the same two.
    EXPECT_EQ(first.pageLibrary.get(), Model::starterPageLibrary(first.glanceLayout, first.glanceWidgetsStacked));
    EXPECT_EQ(first.crownLayout.get(), CrownLayout::defaultLayout());
    EXPECT_EQ(layoutDefaults().string("tarnwick.crownDateFormat.v1"), "dayAndDate");
    // Saving is switched on by the time loading ends; until then edits to the lists stay unsaved.
    EXPECT_TRUE(first.tilesAutosave && first.actionDockTilesAutosave && first.slotsAutosave);
    // Snapshot of the whole store, taken before the second model, so that any key the second load
    // adds, drops or rewrites shows up.
    const auto written = layoutDefaults().dictionaryRepresentation();
    for (const char* key : { "tarnwick.tiles.v1", "tarnwick.actionDockTiles.v1", "tarnwick.pages.v1", "tarnwick.crownLayout.v1" })
        EXPECT_TRUE(written.contains(key)) << key;

    Model second;
    load(second);
    EXPECT_FALSE(second.seededFreshInstallTiles);
    // Whole tiles are compared here, ids included: a load that made new copies would keep the
    // labels but fail this.
    EXPECT_EQ(second.tiles.get(), first.tiles.get());
    EXPECT_EQ(second.actionDockTiles.get(), first.actionDockTiles.get());
    EXPECT_EQ(second.pageLibrary.get(), first.pageLibrary.get());
    EXPECT_EQ(second.crownLayout.get(), first.crownLayout.get());
    EXPECT_EQ(layoutDefaults().dictionaryRepresentation(), written);
}

TEST(StoredLayouts, ADamagedValueIsKeptAsideOnceAndItsFallbackIsWrittenBack) {
    const char* keys[] = { "tarnwick.tiles.v1", "tarnwick.actionDockTiles.v1", "tarnwick.glanceLayout.v1",
                           "tarnwick.pages.v1", "tarnwick.crownLayout.v1" };
    // For each key, the first launch copies the damaged value aside and writes a fallback. The
    // second and third then find a readable value, which is why three launches leave one copy.
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        // Empties the store so that copies and fallbacks from the previous key cannot affect this
        // one.
        for (const auto& [k, v] : layoutDefaults().dictionaryRepresentation()) layoutDefaults().removeObject(k);
        // Two kinds of damage: a value that is not bytes at all, and bytes holding JSON that
        // breaks off after the colon.
        const PlistValue damaged = std::string(key) == "tarnwick.glanceLayout.v1" ? PlistValue("not data")
                                                                                 : PlistValue(bytesOf("{\"x\":"));
        layoutDefaults().set(key, damaged);
        for (int launch = 0; launch < 3; ++launch) {
            Model model;
            load(model);
        }
        const auto aside = keptAside(key);
        ASSERT_EQ(aside.size(), 1u) << "three launches, one copy";
        // The copy keeps the value exactly as found, even when its type was wrong, while the key
        // itself now holds something else.
        EXPECT_EQ(layoutDefaults().object(aside.front()), damaged);
        EXPECT_NE(layoutDefaults().object(key), damaged);
    }
    // A readable value is never copied.
    Model again;
    // The last pass damaged only the crown layout, so the tiles read here are the good ones
    // written by its launches.
    load(again);
    EXPECT_EQ(keptAside("tarnwick.tiles.v1").size(), 0u);
}

TEST(StoredLayouts, ThePageLibraryIsRepairedOnLoadAndWrittenBack) {
    const auto page = [](int id, std::vector<Section> sections = { Section::widgets }) {
        return IslandPage { id, "P" + std::to_string(id), "star", std::move(sections), {}, true };
    };
    {
        IslandPageLibrary stored;
        // Ids 2, 2, -1 and 7 come down to 2 and 7: the second 2 is a duplicate and the negative id
        // is dropped.
        stored.pages = { page(2), page(2, { Section::actions }), page(-1), page(7) };
        stored.defaultPageID = 9;
        storeJson("tarnwick.pages.v1", stored);
        Model model;
        load(model);
        ASSERT_EQ(model.pageLibrary->pages.size(), 2u);
        EXPECT_EQ(model.pageLibrary->pages[0].sections, std::vector { Section::widgets }) << "the first page 2 stays";
        EXPECT_EQ(model.pageLibrary->pages[1].id, 7);
        // The stored default, 9, names no page in the library, so it becomes 2, the first page
        // left.
        EXPECT_EQ(model.pageLibrary->defaultPageID, 2);
        // One above the highest id left, 7 + 1, so a new page cannot take an id in use.
        EXPECT_EQ(model.pageLibrary->nextPageID, 8);
        EXPECT_EQ(storedJson<IslandPageLibrary>("tarnwick.pages.v1"), model.pageLibrary.get());
    }
    {
        IslandPageLibrary stored;
        // The only page has a negative id, so the repair leaves none and a single "Home" page
        // takes its place. The recorded deletions 2 and 9 are cleared as well.
        stored.pages = { page(-4) };
        stored.deletedBuiltInPageIDs = { 2, 9 };
        storeJson("tarnwick.pages.v1", stored);
        Model model;
        load(model);
        ASSERT_EQ(model.pageLibrary->pages.size(), 1u);
        EXPECT_EQ(model.pageLibrary->pages[0].name, "Home");
        EXPECT_TRUE(model.pageLibrary->deletedBuiltInPageIDs.empty());
    }
    {
        IslandPageLibrary stored;
        stored.pages = { page(1, {}), page(2, {}), page(4, { Section::nowPlaying }) };
        // With the flag off, the empty section lists of pages 1 and 2 are filled with built-in
        // ones, while page 4 keeps its own. The stored flag is then true.
        stored.hasExplicitPageSections = false;
        storeJson("tarnwick.pages.v1", stored);
        Model model;
        load(model);
        EXPECT_EQ(model.pageLibrary->pages[0].sections, (std::vector { Section::nowPlaying, Section::actions, Section::recents }));
        EXPECT_EQ(model.pageLibrary->pages[1].sections, (std::vector { Section::nowPlaying, Section::widgets }));
        EXPECT_EQ(model.pageLibrary->pages[2].sections, std::vector { Section::nowPlaying }) << "user pages keep theirs";
        EXPECT_TRUE(storedJson<IslandPageLibrary>("tarnwick.pages.v1")->hasExplicitPageSections);
    }
}

TEST(StoredLayouts, TheActionDockKeepsSixOrFallsBackToTheHomeTiles) {
    std::vector<Tile> seven;
    // The index wraps after the four home tiles, so 4, 5 and 6 repeat the first three; freshCopy()
    // still gives each its own id.
    for (int i = 0; i < 7; ++i) seven.push_back(Tile::defaultTiles()[i % 4].freshCopy());
    storeJson("tarnwick.tiles.v1", std::vector<Tile> {});
    storeJson("tarnwick.actionDockTiles.v1", seven);
    {
        Model model;
        load(model);
        EXPECT_EQ(model.actionDockTiles->size(), 6u);
        // Only the list in memory is cut to six; the store keeps the seventh tile.
        EXPECT_EQ(storedJson<std::vector<Tile>>("tarnwick.actionDockTiles.v1")->size(), 7u) << "not written back";
    }
    layoutDefaults().removeObject("tarnwick.actionDockTiles.v1");
    {
        Model model;
        load(model);
        EXPECT_EQ(labels(model.actionDockTiles), (std::vector<std::string> { "Wi-Fi", "Bluetooth", "Low Power" }))
            << "an empty home list: the first three built-in home tiles";
    }
    // The load above derived a dock and saved it, so the key must go again or the next load would
    // read that dock instead of the home tiles.
    layoutDefaults().removeObject("tarnwick.actionDockTiles.v1");
    // Lock before Bluetooth, the reverse of the built-in order, shows that the dock follows the
    // stored list.
    storeJson("tarnwick.tiles.v1", std::vector { Tile::defaultTiles()[3], Tile::defaultTiles()[1] });
    Model model;
    load(model);
    EXPECT_EQ(labels(model.actionDockTiles), (std::vector<std::string> { "Lock", "Bluetooth" }));
    EXPECT_NE(model.actionDockTiles->front().id, model.tiles->front().id);
    EXPECT_EQ(storedJson<std::vector<Tile>>("tarnwick.actionDockTiles.v1"), model.actionDockTiles.get());
}

TEST(StoredLayouts, TheOlderSingleSlotKeysBuildTheCrownLanes) {
    // A left lane starts with notifications, then the old slot: "battery" adds itself, "none" adds
    // nothing and the unknown "bogus" becomes time. A missing right key gives an empty lane.
    const struct {
        std::optional<const char*> left, right;
        std::vector<EarSlot> leftLane, rightLane;
    } cases[] = {
        { "battery", std::nullopt, { EarSlot::notifications, EarSlot::battery }, {} },
        { "none", "weather", { EarSlot::notifications }, { EarSlot::weather } },
        { "bogus", "date", { EarSlot::notifications, EarSlot::time }, { EarSlot::date } },
    };
    for (const auto& c : cases) {
        // Each case saves a crown layout, which has to be removed before the older keys can decide
        // again.
        for (const auto& [k, v] : layoutDefaults().dictionaryRepresentation()) layoutDefaults().removeObject(k);
        if (c.left) layoutDefaults().set("tarnwick.earSlot.left.v1", *c.left);
        if (c.right) layoutDefaults().set("tarnwick.earSlot.right.v1", *c.right);
        Model model;
        model.loadCrownSettings();
        EXPECT_EQ(model.crownLayout.get(), (CrownLayout { c.leftLane, c.rightLane }));
        EXPECT_EQ(storedJson<CrownLayout>("tarnwick.crownLayout.v1"), model.crownLayout.get());
    }
    // A stored layout's weekday readout turns into date and implies the format; a stored name wins.
    layoutDefaults().removeObject("tarnwick.crownDateFormat.v1");
    // Traced: weekday becomes date, none is dropped, and the right lane's time goes because the
    // left lane already has it. That leaves date and time on the left and nothing on the right.
    storeJson("tarnwick.crownLayout.v1", CrownLayout { { EarSlot::weekday, EarSlot::none, EarSlot::time }, { EarSlot::time } });
    Model model;
    model.loadCrownSettings();
    EXPECT_EQ(model.crownLayout.get(), (CrownLayout { { EarSlot::date, EarSlot::time }, {} }));
    EXPECT_EQ(model.crownDateFormat.get(), CrownDateFormat::day);
    layoutDefaults().set("tarnwick.crownDateFormat.v1", "dateAndTime");
    Model named;
    named.loadCrownSettings();
    EXPECT_EQ(named.crownDateFormat.get(), CrownDateFormat::dateAndTime);
}

TEST(StoredLayouts, APracticeSessionSuspendsTheLayoutWritesAndTheReset) {
    Model model;
    load(model);
    // Taken after loading, since the load itself writes; from here on the store must not change
    // while practice lasts.
    const auto before = layoutDefaults().dictionaryRepresentation();
    model.practice = IslandPracticeSession {};
    model.glanceLayout = GlanceLayout { { { { GlanceModule::clock, 1 } } } };
    auto library = model.pageLibrary.get();
    library.pages.pop_back();
    model.pageLibrary = library;
    model.actionDockTiles = std::vector<Tile> {};
    model.resetLayoutToDefaults();
    // The dock was emptied just before the reset, so a reset that ran would have filled it again.
    EXPECT_TRUE(model.actionDockTiles->empty()) << "the reset does nothing while practising";
    EXPECT_EQ(layoutDefaults().dictionaryRepresentation(), before);

    model.practice = std::nullopt;
    // Ending practice does not save what was edited during it: the store still equals the
    // snapshot, and assigning the same library again does not trigger a write.
    model.pageLibrary = model.pageLibrary.get();
    EXPECT_EQ(layoutDefaults().dictionaryRepresentation(), before) << "an equal library writes nothing";
    model.glanceLayout = GlanceLayout {};
    EXPECT_EQ(storedJson<GlanceLayout>("tarnwick.glanceLayout.v1"), GlanceLayout {});
}

TEST(StoredLayouts, OnePagesWidgetsAreFittedAndTrimmed) {
    Model model;
    load(model);
    const GlanceLayout::Page a { { GlanceModule::clock, 1 } };
    // Dereferences the looked-up page, so it may only be asked for a page that exists.
    const auto widgetsOf = [&](int page) { return model.page(page)->widgetLayout.pages; };
    IslandPageLibrary library = model.pageLibrary.get();
    library.pages.push_back({ 7, "Seven", "star", { Section::widgets }, {}, true });
    model.pageLibrary = library;

    // Outside editing, both trailing empty pages are trimmed.
    model.setGlanceLayout({ a, {}, {} }, 7);
    EXPECT_EQ(widgetsOf(7), std::vector<GlanceLayout::Page> { a });
    // While page 7 is being edited one empty page stays at the end: two are cut to one, and a list
    // without any gets one added.
    model.glanceEditingSessions.update(7, Uuid::random(), true);
    model.setGlanceLayout({ a, {}, {} }, 7);
    EXPECT_EQ(widgetsOf(7), (std::vector<GlanceLayout::Page> { a, {} }));
    model.setGlanceLayout({ a }, 7);
    EXPECT_EQ(widgetsOf(7), (std::vector<GlanceLayout::Page> { a, {} }));

    // Too wide for one row: the last widget moves to the front of a new page without its row.
    const GlanceLayout::Page wide { { GlanceModule::today, 3 }, { GlanceModule::weather, 2, 0 } };
    model.setGlanceLayout({ wide }, 2);
    // Page 2's widgets are read through glanceLayout. No editing session is open for that page, so
    // no empty page follows.
    EXPECT_EQ(model.glanceLayout->pages, (std::vector<GlanceLayout::Page> { { { GlanceModule::today, 3 } },
                                                                             { { GlanceModule::weather, 2 } } }));

    const auto stored = model.pageLibrary.get();
    // Id 43 is not in the library, so the call must leave it untouched.
    model.setGlanceLayout({ a }, 3 + 40);
    EXPECT_EQ(model.pageLibrary.get(), stored) << "no such page";
}

TEST(StarterPages, TheStarterLibraryTheDockDefaultsAndTheArrangementLookup) {
    const GlanceLayout home { { { { GlanceModule::clock, 1 } } } };
    const auto library = Model::starterPageLibrary(home, false);
    std::vector<std::int64_t> ids;
    for (const auto& p : library.pages) ids.push_back(p.id);
    EXPECT_EQ(ids, (std::vector<std::int64_t> { 2, 3, 4, 5 }));
    EXPECT_EQ(library.defaultPageID, 2);
    EXPECT_EQ(library.nextPageID, 6);
    // Ids 0 and 1 are recorded as deleted although the starter library has no such pages.
    EXPECT_EQ(library.deletedBuiltInPageIDs, (std::set<std::int64_t> { 0, 1 }));
    EXPECT_EQ(library.pages[0].widgetLayout, home);
    // The stacking argument, false here, reaches the first page only; the other three are stacked
    // regardless.
    EXPECT_FALSE(library.pages[0].widgetsStacked);
    EXPECT_TRUE(library.pages[1].widgetsStacked && library.pages[2].widgetsStacked && library.pages[3].widgetsStacked);
    EXPECT_EQ(library.pages[3].sections, std::vector { Section::nowPlaying });
    EXPECT_TRUE(library.pages[3].widgetLayout.pages.empty());

    const auto one = Model::defaultActionDockTiles(), two = Model::defaultActionDockTiles();
    ASSERT_EQ(one.size(), two.size());
    std::set<Uuid> seen;
    for (std::size_t i = 0; i < one.size(); ++i) {
        auto same = two[i];
        // The id is part of tile equality, so it is levelled first and the comparison then covers
        // everything else.
        same.id = one[i].id;
        EXPECT_EQ(same, one[i]);
        seen.insert(one[i].id);
        seen.insert(two[i].id);
    }
    // Twice the list's size means no id repeats, either within one call's list or between the two.
    EXPECT_EQ(seen.size(), 2 * one.size());

    EXPECT_EQ(Model::arrangement({ 2, 0, 1 }), Model::ExpandedPageArrangement::homeActionsApps);
    // Refused in turn: too few ids, a repeated 0, and a 3 where 2 is needed.
    for (const auto& order : { std::vector<std::int64_t> { 0, 1 }, { 0, 0, 1 }, { 0, 1, 3 } })
        EXPECT_EQ(Model::arrangement(order), std::nullopt);
}

}
}
