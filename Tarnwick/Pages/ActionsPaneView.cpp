/*
 * Builds the cells of the home tile grid, sizes and splits them into rows, and turns pointer input
 * on a tile into running, editing, reordering or removing it. Nearly every action first checks
 * that the host page is the one showing, so input that arrives after a page change has no effect
 * on the tiles. Tiles live in the model and the edit mode in the presentation; the view itself
 * keeps the hover, press and drag marks. A long press leaves a mark that the following tap uses
 * up, which ties those two handlers together.
 */
#include "Tarnwick/Pages/ActionsPaneView.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"

#include <algorithm>
#include <cmath>

#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Pages/TileDragKit.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Island/Observing.hpp"
#include "Tarnwick/SystemServicesViews/WeatherAtmosphereView.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"

namespace tarnwick {

namespace {
}

// Add cells all hash to 1 whatever their tileID holds, in step with operator==, which ignores it
// for them too.
std::size_t ActionFaceItem::ID::hash() const {
    const std::size_t k = kind == Kind::tile ? 0 : 1;
    return kind == Kind::tile ? std::hash<Uuid> {}(tileID) * 31 + k : k;
}

ActionsPaneView::ActionsPaneView(std::shared_ptr<IslandViewModel> m, std::shared_ptr<IslandPresentation> p)
    : model(std::move(m)), presentation(std::move(p)), dragState(std::make_shared<TileDragState>()) {}

bool ActionsPaneView::isHostPageShowing() const { return presentation->expandedPage.get() == hostPage(); }

bool ActionsPaneView::isEditingHere() const { return isHostPageShowing() && presentation->isEditingHomeActions.get(); }

std::vector<ActionFaceItem> ActionsPaneView::faceItems() const {
    std::vector<ActionFaceItem> items;
    const auto& tiles = model->tiles.get();
    for (const auto& t : tiles) items.push_back({ { ActionFaceItem::ID::Kind::tile, t.id }, t });
    // The add slot fills at most the sixth cell: 5 tiles give 6 cells, while 6 tiles get no slot.
    if (isEditingHere() && tiles.size() <= 5) items.push_back({ ActionFaceItem::ID::add(), std::nullopt });
    return items;
}

ActionsPaneView::GridMetrics ActionsPaneView::gridMetrics(int slotCount) const {
    if (!combinedLayout) {
        const ActionTileSide s = actionTileSide(slotCount, embedded);
        return { s.count, s.rows, s.tilesPerRow, s.side };
    }
    const int rowCount = combinedLayout->rowCount;
    // Rounds up so that no slot is left over: 5 slots in 2 rows give 3 per row. Both max calls
    // keep zero counts from yielding a zero row length or a division by zero.
    return { slotCount, rowCount, int(std::ceil(double(std::max(slotCount, 1)) / std::max(rowCount, 1))), 52 };
}

std::vector<std::vector<ActionFaceItem>> ActionsPaneView::rows(const std::vector<ActionFaceItem>& items, int rowCount) {
    std::vector<std::vector<ActionFaceItem>> out;
    if (items.empty()) return out;
    // Rows are filled front to back, so the last may be short and there may be fewer than
    // rowCount: 7 items in 3 rows split 3, 3, 1, but 4 items in 3 rows split 2, 2.
    const std::size_t perRow = std::size_t(std::ceil(double(items.size()) / std::max(rowCount, 1)));
    for (std::size_t i = 0; i < items.size(); i += perRow)
        out.emplace_back(items.begin() + i, items.begin() + std::min(items.size(), i + perRow));
    return out;
}

void ActionsPaneView::addTileAndEdit() const {
    if (!isEditingHere()) return;
    ui::withAnimation(ui::Animation::spring(0.32, 0.84), [&] {
        const auto id = model->addTile();
        // Without an id no tile was added, so no editor opens.
        if (!id) return;
        for (const auto& t : model->tiles.get())
            if (t.id == *id && onEditTile) onEditTile(t);
    });
}

void ActionsPaneView::removeTileAnimated(const Tile& tile) const {
    if (!isEditingHere()) return;
    ui::withAnimation(ui::Animation::spring(0.32, 0.84), [&] { model->removeTile(tile.id); });
}

void ActionsPaneView::dragBegan() const {
    // A drag that starts once the page is gone is dropped here instead of switching on edit mode.
    if (!isHostPageShowing()) dragState.get()->reset();
    else presentation->beginEditingHomeActions();
}

void ActionsPaneView::reorder(const Uuid& dragged, const Uuid& target, bool before) const {
    if (!isHostPageShowing()) dragState.get()->reset();
    else model->moveTile(dragged, target, before);
}

TileStatus ActionsPaneView::adjustedStatus(const Tile& tile) const {
    const TileStatus s = status ? status(tile) : TileStatus::idle();
    // The setting hides only the active outline of app tiles; other actions and other states pass
    // through.
    if (s.kind == TileStatus::Kind::active && tile.action.kind == TileAction::Kind::openApp && !model->showsRunningAppOutline.get())
        return TileStatus::idle();
    return s;
}

void ActionsPaneView::handleHover(bool hovering, const Tile& tile) const {
    if (hovering) {
        hoveredTileID = tile.id;
        return;
    }
    // Clears only this tile's own mark: if the pointer has already entered a neighbour, a late
    // exit must not wipe the neighbour's hover.
    if (hoveredTileID.get() == tile.id) hoveredTileID = std::nullopt;
    // A long press released outside the tile gets no tap to use up its mark, so leaving drops it;
    // otherwise the next click would be swallowed.
    if (consumedPressTileID.get() == tile.id) consumedPressTileID = std::nullopt;
}

void ActionsPaneView::handleTap(const Tile& tile) const {
    if (!isHostPageShowing()) return;
    if (consumedPressTileID.get() == tile.id) {
        consumedPressTileID = std::nullopt;
        return;
    }
    if (isEditingHere()) {
        if (onEditTile) onEditTile(tile);
        return;
    }
    pressedTileID = tile.id;
    MainQueue::shared()
        .after(pressedMarkDuration,
               [pressed = pressedTileID, id = tile.id] {
                   // Another tile tapped within the delay keeps its mark, because the id no longer
                   // matches.
                   if (pressed.get() == id) pressed.set(std::nullopt);
               })
        .detach();
    if (onRun) onRun(tile);
}

void ActionsPaneView::handleLongPress(const Tile& tile) const {
    if (!isHostPageShowing() || isEditingHere()) return;
    // Set before the callback, so the tap that ends this press neither runs the tile nor opens its
    // editor.
    consumedPressTileID = tile.id;
    if (onSecondary) onSecondary(tile);
}

bool ActionsPaneView::handleSecondaryClick(const Tile& tile) const {
    const IslandPresentation& p = *presentation;
    // False means the click was not taken; true is returned even when no onSecondary is set.
    if (!p.isExpanded() || !isHostPageShowing() || p.isArrangingSections.get() || p.activeCrownSlot.get() || p.activeQuickActionTile.get()
        || p.isNotificationCenterOpen.get())
        return false;
    if (onSecondary) onSecondary(tile);
    return true;
}

ui::Binding<bool> ActionsPaneView::editorPresented(const Tile& tile) const {
    // The closures share a copy of the view, so the binding can outlive this pane.
    const auto self = std::make_shared<const ActionsPaneView>(*this);
    const Uuid id = tile.id;
    return ui::Binding<bool>([self, id] { return self->presentation->editingHomeActionTileID.get() == id && self->isHostPageShowing(); },
                             [self, id](bool shown) {
                                 // Assigning the field runs the presentation's change reaction.
                                 if (!shown && self->isHostPageShowing() && self->presentation->editingHomeActionTileID.get() == id)
                                     self->presentation->editingHomeActionTileID = std::nullopt;
                             });
}

ui::Binding<Tile> ActionsPaneView::editedTile(const Tile& tile) const {
    const auto self = std::make_shared<const ActionsPaneView>(*this);
    return ui::Binding<Tile>(
        [self, tile] {
            // Looks the tile up afresh on each read, so edits show at once; the captured tile
            // stands in after a removal.
            for (const auto& t : self->model->tiles.get())
                if (t.id == tile.id) return t;
            return tile;
        },
        [self, id = tile.id](Tile edited) {
            if (!self->isHostPageShowing()) return;
            auto tiles = self->model->tiles.get();
            const auto at = std::find_if(tiles.begin(), tiles.end(), [&](const Tile& t) { return t.id == id; });
            if (at == tiles.end()) return;  // removed meanwhile: the edit is dropped
            *at = std::move(edited);
            // The changed copy replaces the whole list, so the edit goes through the field's
            // assignment.
            self->model->tiles = std::move(tiles);
            if (self->model->tilesAutosave) self->model->saveTiles();
        });
}

}
