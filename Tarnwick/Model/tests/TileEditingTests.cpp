/*
 * Tests adding, removing and reordering tiles in the home list and in the action dock. Each test
 * arranges both lists, edits through the model, then checks three things: the resulting order, how
 * often the list was published, and whether its key was written. Saving depends on the autosave
 * flags, which arrange() turns on, and the two lists differ in when they save. Since arrange()
 * also removes both keys, a key found afterwards was written by the edit.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "UI/Transaction.hpp"

namespace tarnwick {
namespace tileeditingtests {
namespace {

using Model = IslandViewModel;
constexpr const char* tilesKey = "tarnwick.tiles.v1";
constexpr const char* dockKey = "tarnwick.actionDockTiles.v1";

UserDefaults& store() { return UserDefaults::standard(); }

// A random id and a label are enough, since the edits find tiles by id and the checks read the
// labels.
Tile tile(const char* label) {
    Tile t;
    t.id = Uuid::random();
    t.label = label;
    return t;
}

// Joins the labels without a separator, so an order reads as a short string such as "BCA"; this
// works because the labels are single characters.
std::string labels(const std::vector<Tile>& tiles) {
    std::string out;
    for (const auto& t : tiles) out += t.label;
    return out;
}

// Member order matters: the model is built after the simulated machine and destroyed before it,
// and the subscriptions, declared last, go first.
struct TileEditing : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    Model model;
    int tilePublishes = 0;
    int dockPublishes = 0;
    Cancellable watchTiles, watchDock;

    void SetUp() override {
        watchTiles = model.tiles.publisher().sink([&](const auto&) { ++tilePublishes; });
        watchDock = model.actionDockTiles.publisher().sink([&](const auto&) { ++dockPublishes; });
        // Zeroed after subscribing, so a value delivered on subscription is not counted.
        tilePublishes = dockPublishes = 0;
    }
    // The lists as given, saved from now on, with nothing written yet.
    void arrange(std::vector<Tile> tiles, std::vector<Tile> dock = {}) {
        model.tiles = std::move(tiles);
        model.actionDockTiles = std::move(dock);
        model.tilesAutosave = model.actionDockTilesAutosave = true;
        // The keys and counters are cleared last, because in a second call the flags are already
        // on and the assignments above may save as well as publish.
        store().removeObject(tilesKey);
        store().removeObject(dockKey);
        tilePublishes = dockPublishes = 0;
    }
};

TEST_F(TileEditing, ANewTileHasItsListsFirstActionAndIsSaved) {
    struct Case {
        const char* list;
        std::function<std::optional<Uuid>()> add;
        // A reference to the model's own list, so the case sees it as it is after the edit.
        const Published<std::vector<Tile>>& tiles;
        const char* key;
        const char* label;
        const char* symbol;
        const char* tint;
        TileAction::Kind action;
    };
    const Case cases[] = {
        { "tiles", [&] { return model.addTile(); }, model.tiles, tilesKey, "Lock", "lock.fill", "#8E8E93",
          TileAction::Kind::lockScreen },
        { "action dock", [&] { return model.addActionDockTile(); }, model.actionDockTiles, dockKey, "Wi-Fi", "wifi",
          "#0A84FF", TileAction::Kind::openWiFiPanel },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        arrange({ tile("A") }, { tile("A") });
        const auto id = c.add();
        ASSERT_TRUE(id);
        ASSERT_EQ(c.tiles->size(), 2u);
        // Refers into the list, so it must not be used after the second add at the end of the
        // loop, which may move the tiles.
        const Tile& added = c.tiles->back();
        EXPECT_EQ(added.id, *id);
        EXPECT_EQ(added.label, c.label);
        EXPECT_EQ(added.systemImage, c.symbol);
        EXPECT_EQ(added.tintHex, c.tint);
        EXPECT_EQ(added.action, TileAction::of(c.action));
        EXPECT_EQ(added.appearance, (TileAppearance { true, true, true }));
        EXPECT_TRUE(added.hiddenQuickActions.empty());
        EXPECT_FALSE(added.dynamicRole);
        EXPECT_TRUE(store().object(c.key));
        EXPECT_NE(c.add(), id) << "a fresh id each time";
    }
}

TEST_F(TileEditing, SixTilesAreTheMostEitherListTakes) {
    const std::vector<Tile> six { tile("1"), tile("2"), tile("3"), tile("4"), tile("5"), tile("6") };
    arrange(six, six);
    EXPECT_FALSE(model.addTile());
    EXPECT_FALSE(model.addActionDockTile());
    EXPECT_EQ(tilePublishes + dockPublishes, 0);
    // A refused add leaves no trace: nothing is published and neither key is written.
    EXPECT_FALSE(store().object(tilesKey) || store().object(dockKey));
}

TEST_F(TileEditing, RemovingTakesEveryTileWithTheIdAndAnUnknownIdStillSavesTheTiles) {
    const Tile a = tile("A");
    // The same tile stands twice in each list, so removing by id has to take both and leave "B".
    arrange({ a, tile("B"), a }, { a, tile("B"), a });
    model.removeTile(a.id);
    model.removeActionDockTile(a.id);
    EXPECT_EQ(labels(model.tiles), "B");
    EXPECT_EQ(labels(model.actionDockTiles), "B");

    store().removeObject(tilesKey);
    store().removeObject(dockKey);
    tilePublishes = dockPublishes = 0;
    model.removeTile(a.id);
    model.removeActionDockTile(a.id);
    // Even with nothing to remove, each list is published once; the difference between the two is
    // only in the saving.
    EXPECT_EQ(tilePublishes, 1);
    EXPECT_EQ(dockPublishes, 1);
    EXPECT_TRUE(store().object(tilesKey)) << "the tiles are saved on every edit";
    EXPECT_FALSE(store().object(dockKey)) << "the dock only when it changed";
}

TEST_F(TileEditing, EditsWaitForTheLoadersGate) {
    // arrange() is left out on purpose here: without it or a loader the autosave flags are still
    // off.
    model.tiles = std::vector { tile("A") };
    store().removeObject(tilesKey);
    model.addTile();
    model.removeTile(model.tiles->front().id);
    EXPECT_FALSE(store().object(tilesKey));
    EXPECT_FALSE(store().object(dockKey));
}

TEST_F(TileEditing, DroppingATileOnAnotherReordersWithASpring) {
    const Tile a = tile("A"), b = tile("B"), c = tile("C");
    struct Case {
        const char* name;
        Uuid moved, target;
        bool before;
        const char* order;
    };
    // The target's side decides the place: A after C gives BCA, A before C gives BAC. Drops that
    // lead back to the same order, and unknown ids on either side, must change nothing.
    const Case cases[] = {
        { "after the last", a.id, c.id, false, "BCA" },
        { "before the last", a.id, c.id, true, "BAC" },
        { "the last to the front", c.id, a.id, true, "CAB" },
        { "onto itself", a.id, a.id, true, "ABC" },
        { "to its own place", a.id, b.id, true, "ABC" },
        { "after the one before it", b.id, a.id, false, "ABC" },
        { "an unknown tile", Uuid::random(), b.id, true, "ABC" },
        { "onto an unknown tile", a.id, Uuid::random(), true, "ABC" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        arrange({ a, b, c });
        std::optional<ui::Transaction> during;
        // Notes the transaction in force at the moment of publishing, which is the only time the
        // animation can be seen.
        const auto watch = model.tiles.publisher().sink([&](const auto&) {
            if (const auto* t = ui::Transaction::current()) during = *t;
        });
        // Drops whatever a delivery on subscription may have noted, so only the move counts.
        during.reset();
        model.moveTile(row.moved, row.target, row.before);
        EXPECT_EQ(labels(model.tiles), row.order);
        // An unchanged order must be neither published nor saved, so one flag decides both
        // expectations.
        const bool moved = std::string(row.order) != "ABC";
        EXPECT_EQ(tilePublishes, moved ? 1 : 0);
        EXPECT_EQ(bool(store().object(tilesKey)), moved);
        if (moved) {
            // Both levels are checked before the animation's values are read, as either may be
            // empty.
            ASSERT_TRUE(during && during->animation);
            EXPECT_EQ(during->animation->kind(), ui::Animation::Kind::spring);
            EXPECT_EQ(during->animation->response(), 0.32);
            EXPECT_EQ(during->animation->dampingFraction(), 0.84);
        }
    }
}

TEST_F(TileEditing, ADockTileMovesByAStepThatStaysInTheList) {
    const Tile a = tile("A"), b = tile("B"), c = tile("C");
    struct Case {
        const char* name;
        Uuid id;
        int step;
        const char* order;
    };
    // The new place is the index plus the step. A, at 0, moved by 2 lands at 2 and gives BCA;
    // moved by 3 it would pass the last index, 2, and the move is refused, not shortened.
    const Case cases[] = {
        { "one on", a.id, 1, "BAC" },   { "one back", c.id, -1, "ACB" },
        { "a drag", a.id, 2, "BCA" },   { "a drag back", c.id, -2, "CAB" },
        { "past the end", c.id, 1, "ABC" }, { "before the start", a.id, -1, "ABC" },
        { "too far", a.id, 3, "ABC" },  { "no step", b.id, 0, "ABC" },
        { "unknown", Uuid::random(), 1, "ABC" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        arrange({}, { a, b, c });
        model.moveActionDockTile(row.id, row.step);
        EXPECT_EQ(labels(model.actionDockTiles), row.order);
        const bool moved = std::string(row.order) != "ABC";
        EXPECT_EQ(dockPublishes, moved ? 1 : 0);
        EXPECT_EQ(bool(store().object(dockKey)), moved);
    }
}

TEST_F(TileEditing, ThePracticesDockIsPublishedButNeverSaved) {
    arrange({}, { tile("A") });
    // Assigning the list to itself is the equal case: the dock is saved only when its content
    // differs.
    model.actionDockTiles = model.actionDockTiles.get();
    EXPECT_FALSE(store().object(dockKey)) << "an equal list is not saved";

    model.beginPractice(IslandLearningTopic::navigation);
    // Beginning practice may itself touch the dock, so the key and the counter are cleared after
    // it.
    store().removeObject(dockKey);
    dockPublishes = 0;
    model.actionDockTiles = std::vector { tile("B") };
    model.removeActionDockTile(model.actionDockTiles->front().id);
    // One for the assignment and one for the removal: practice holds back the saving, not the
    // publishing.
    EXPECT_EQ(dockPublishes, 2);
    EXPECT_TRUE(model.actionDockTiles->empty());
    EXPECT_FALSE(store().object(dockKey));
}

}
}  // namespace tileeditingtests
}
