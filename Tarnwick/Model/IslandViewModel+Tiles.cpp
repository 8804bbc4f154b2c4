// Editing the actions pane's tiles and the action dock's: add with a fixed first action, remove, move.
#include <algorithm>

#include "Tarnwick/Model/IslandViewModel.hpp"
#include "UI/Transaction.hpp"

namespace tarnwick {

namespace {
// Edits tile lists by working on a copy and assigning the result whole, or, for additions, by one
// modify() call. Tiles are found by id, not by position, since positions shift with each edit. The
// helpers serve both the actions pane's list and the dock's, so the size limit and the treatment
// of unknown ids are the same for the two.
Tile newTile(std::string label, std::string symbol, std::string tint, TileAction::Kind action) {
    Tile tile;
    tile.id = Uuid::random();
    tile.label = std::move(label);
    tile.systemImage = std::move(symbol);
    tile.tintHex = std::move(tint);
    tile.action = TileAction::of(action);
    tile.appearance = { true, true, true };
    return tile;
}

// Takes the list by value, so the published one stays untouched until the caller assigns the
// result. An unknown id gives the same list back.
std::vector<Tile> without(std::vector<Tile> tiles, const Uuid& id) {
    std::erase_if(tiles, [&](const Tile& t) { return t.id == id; });
    return tiles;
}

std::optional<std::size_t> indexOf(const std::vector<Tile>& tiles, const Uuid& id) {
    const auto it = std::find_if(tiles.begin(), tiles.end(), [&](const Tile& t) { return t.id == id; });
    return it == tiles.end() ? std::nullopt : std::optional(std::size_t(it - tiles.begin()));
}

// A full list gives nullopt and stays as it is; otherwise the caller gets the new tile's id.
std::optional<Uuid> appended(Published<std::vector<Tile>>& list, Tile tile) {
    if (list->size() >= IslandViewModel::maximumEditableTiles) return std::nullopt;
    // Copied before the tile is moved into the list.
    const Uuid id = tile.id;
    list.modify([&](std::vector<Tile>& tiles) { tiles.push_back(std::move(tile)); });
    return id;
}

// Compares length and ids only; a difference in label or action does not count.
bool sameOrder(const std::vector<Tile>& a, const std::vector<Tile>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Tile& x, const Tile& y) { return x.id == y.id; });
}
}

// Assigning `tiles` saves it while its autosave is on (the layouts' handler); the action dock's handler
// saves only a changed list outside practice.

std::optional<Uuid> IslandViewModel::addTile() {
    return appended(tiles, newTile("Lock", "lock.fill", "#8E8E93", TileAction::Kind::lockScreen));
}

void IslandViewModel::removeTile(const Uuid& id) { tiles = without(tiles.get(), id); }

void IslandViewModel::moveTile(const Uuid& moved, const Uuid& target, bool before) {
    if (moved == target) return;
    const auto from = indexOf(tiles.get(), moved);
    if (!from) return;
    auto working = tiles.get();
    const Tile tile = working[*from];
    working.erase(working.begin() + std::ptrdiff_t(*from));
    // Looked up after the removal, because that shifts the tiles behind it. Moving A after C in A,
    // B, C, D leaves B, C, D with C at 1, so A goes in at 2: B, C, A, D. An unknown target returns
    // with only the copy changed.
    const auto at = indexOf(working, target);
    if (!at) return;
    const std::size_t to = std::min(before ? *at : *at + 1, working.size());
    working.insert(working.begin() + std::ptrdiff_t(to), tile);
    // Dropping a tile where it already sits, such as A before B in A, B, publishes and animates
    // nothing.
    if (sameOrder(working, tiles.get())) return;
    ui::withAnimation(ui::Animation::spring(0.32, 0.84, 0), [&] { tiles = std::move(working); });
}

std::optional<Uuid> IslandViewModel::addActionDockTile() {
    return appended(actionDockTiles, newTile("Wi-Fi", "wifi", "#0A84FF", TileAction::Kind::openWiFiPanel));
}

void IslandViewModel::removeActionDockTile(const Uuid& id) { actionDockTiles = without(actionDockTiles.get(), id); }

void IslandViewModel::moveActionDockTile(const Uuid& id, int step) {
    const auto from = indexOf(actionDockTiles.get(), id);
    if (!from || step == 0) return;
    // Signed and 64 bits wide, so a step of -1 from index 0 gives -1 and is refused below instead
    // of wrapping round.
    const auto to = std::int64_t(*from) + step;
    if (to < 0 || to >= std::int64_t(actionDockTiles->size())) return;
    auto list = actionDockTiles.get();
    const Tile tile = list[*from];
    list.erase(list.begin() + std::ptrdiff_t(*from));
    // `to` is the position in the finished list, so it needs no correction after the removal. With
    // A, B, C and a step of 2 for A, index 2 is the end of the shortened B, C, giving B, C, A.
    list.insert(list.begin() + std::ptrdiff_t(to), tile);
    actionDockTiles = std::move(list);
}

}
