/*
 * Shows the action dock, a column of tiles that run actions or, in edit mode, can be dragged,
 * removed and edited. Gestures, buttons and menus call the methods here; these change the tiles in
 * the model and the mode in the presentation, and the dock observes both. The drag gesture goes
 * through dragChanged, which fills the shared press state, to dragEnded, which clears it and
 * treats a press without movement as a tap. A separate mark, consumedPressTileID, stops a long
 * press from also running its tile.
 */
#include "Tarnwick/Pages/ActionNavigationDock.hpp"

#include <algorithm>
#include <functional>

#include "Tarnwick/Apps/AppIconCache.hpp"
#include "Tarnwick/Learning/LessonTargetOutline.hpp"
#include "Tarnwick/Pages/HomeActionEditorPane.hpp"
#include "Tarnwick/Pages/IslandNavigationDockRow.hpp"
#include "Tarnwick/Pages/TileDragKit.hpp"
#include "Tarnwick/PagesCore/TileIconView.hpp"
#include "Tarnwick/PagesCore/TilePickerServices.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tarnwick/Island/DetachedIslandDockSurface.hpp"

namespace tarnwick {

namespace {
using Kind = TileAction::Kind;
// Positions change while a tile is dragged, so callers keep the id and look the index up anew.
// Nullopt means the tile has been removed.
std::optional<std::size_t> indexOf(const std::vector<Tile>& tiles, const Uuid& id) {
    const auto at = std::find_if(tiles.begin(), tiles.end(), [&](const Tile& t) { return t.id == id; });
    if (at == tiles.end()) return std::nullopt;
    return std::size_t(at - tiles.begin());
}
const ui::AnyTransition& rowTransition() {
    static const ui::AnyTransition t = ui::AnyTransition::scale(0.6).combined(ui::AnyTransition::opacity());
    return t;
}
}

// Low power mode and pinning are lit from their own live flags. Other kinds are lit while the
// status callback reports something other than idle, and stay unlit when no callback is set.
bool ActionNavigationDock::isSelected(const Tile& tile) const {
    if (tile.action.kind == Kind::toggleLowPowerMode) return model->isLowPowerModeEnabled.get();
    if (tile.action.kind == Kind::togglePin) return presentation->isPinned.get();
    return status && !status(tile).isIdle();
}

// Step 4 of the lesson marks tiles that open files and step 5 those that toggle the pin. The match
// is by kind, so two such tiles would both be outlined.
bool ActionNavigationDock::isLessonTarget(const Tile& tile) const {
    const int step = presentation->currentNavigationLessonStep();
    return (step == 4 && tile.action.kind == Kind::openFiles) || (step == 5 && tile.action.kind == Kind::togglePin);
}

// Edit mode starts before the tile is added. If the model returns no id the dock is left in edit
// mode with no editor open; otherwise storing the id opens the new tile's popover.
void ActionNavigationDock::addAction() const {
    presentation->beginActionDockEditing();
    if (const auto id = model->addActionDockTile()) presentation->editingActionDockTileID = *id;
}

// Carries out a click on a tile. The preview, pointer and dock state are settled before onRun, and
// what the action did to the pin and the pane is examined after it.
void ActionNavigationDock::run(const Tile& tile) const {
    IslandPresentation& p = *presentation;
    if (!p.isActionDockVisible()) return;
    // A long press on this tile has just started edit mode, and the release that ends it must not
    // count as a click.
    if (consumedPressTileID.get() == tile.id) return;
    if (p.isEditingActionDock.get()) {
        // While a press is still tracked, dragEnded decides between tap and drag, so the editor is
        // not opened from here.
        if (pressedTileID.get() || isTrackingPress.get()) return;
        p.editingActionDockTileID = tile.id;
        return;
    }
    // Read before the preview is cleared, because the check after activatePointer needs to know
    // how things stood.
    const bool suspended = p.isSuspendedByAccessoryPreview();
    p.clearSettingsAccessoryPreview();
    p.windowSelectionExpansionGate = WindowSelectionExpansionGate::ready;
    p.activatePointer();
    if (suspended) p.syncPresentationStyle();
    // An open primary dock is kept after the selection, and its idle deadline is dropped so a
    // countdown already under way cannot close it.
    if (p.activePrimaryDock.get()) {
        p.isPrimaryDockRetainedAfterSelection = true;
        p.primaryDockHoverDismissal.idleDeadline.reset();
        p.syncPresentationStyle();
    }
    // Taken before onRun, since the action may be the one that toggles the pin: pinned before and
    // not after means this click unpinned the island.
    const bool wasPinned = p.isPinned.get();
    if (onRun) onRun(tile);
    // Unpinning opens nothing to enter: a pointer that leaves afterwards starts the collapse delay.
    const bool unpinned = wasPinned && !p.isPinned.get();
    if (p.isShowingPane() && !unpinned) {
        p.pendingDetachedDockPaneEntry = true;
        p.syncPresentationStyle();
    }
}

void ActionNavigationDock::hoverChanged(bool hovering, const Tile& tile) const {
    hoveredTileID = hovering ? std::optional(tile.id) : std::nullopt;
    // Leaving the tile re-arms one whose press began rearranging.
    if (!hovering && consumedPressTileID.get() == tile.id) consumedPressTileID = std::nullopt;
}

// The tile is marked as consumed before edit mode starts, so the button action that may follow on
// release returns early in run. In edit mode or during a drag a long press does nothing.
void ActionNavigationDock::longPressEnded(const Tile& tile) const {
    if (presentation->isEditingActionDock.get() || draggingTileID.get()) return;
    consumedPressTileID = tile.id;
    presentation->beginActionDockEditing();
}

// Runs on each movement in edit mode: the first call claims the press, passing the threshold turns
// it into a drag, and from then on the tile moves to the slot nearest its dragged centre. Gesture
// values arrive scaled and are converted back, as the geometry works in unscaled points.
void ActionNavigationDock::dragChanged(const ui::GestureValue& value, const Tile& tile, double factor) const {
    if (!presentation->isEditingActionDock.get()) return;
    const auto& tiles = model->actionDockTiles.get();
    const auto index = indexOf(tiles, tile.id);
    if (!index) return;
    const int i = int(*index);
    // One press belongs to one tile; movements reported by another row's gesture meanwhile are
    // ignored.
    if (!pressedTileID.get()) {
        pressedTileID = tile.id;
        didDragDuringPress = false;
    } else if (*pressedTileID.get() != tile.id) {
        return;
    }
    const double dx = unscaled(value.translation.width, factor), dy = unscaled(value.translation.height, factor);
    // The distance is tested until the drag begins and not afterwards, so returning to the
    // starting point neither stops the drag nor turns it into a tap.
    if (!didDragDuringPress.get() && !VerticalDockGeometry::passesThreshold(dx, dy)) return;
    didDragDuringPress = true;
    if (!draggingTileID.get()) {
        draggingTileID = tile.id;
        // Keeps the row from jumping under the pointer. If its centre is at 50 and it is grabbed
        // at 58, the offset is 8, and a pointer at 98 later puts the centre at 90.
        grabOffsetY = unscaled(value.startLocation.y, factor) - geometry.rowCenter(i);
    } else if (*draggingTileID.get() != tile.id) {
        return;
    }
    const int n = int(tiles.size());
    // Clamped so that the dragged copy stays within the range of the n rows.
    const double center = geometry.clampedCenter(unscaled(value.location.y, factor) - grabOffsetY.get(), n);
    draggedCenterY = center;
    const auto target = targetIndex(n, center);
    if (!target || *target == i) return;
    // The model takes a relative step: a tile at 1 with target 3 moves by +2. The next call finds
    // it at 3 and leaves it there. This comes last because the move changes the list that tiles
    // refers to.
    ui::withAnimation(ui::Animation::spring(0.28, 0.86, 0), [&] { model->moveActionDockTile(tile.id, *target - i); });
}

void ActionNavigationDock::dragEnded(const Tile& tile) const {
    // Worked out before the reset, which clears pressedTileID. The movement flag is left alone
    // there and set to false when the next press begins.
    const bool tap = pressedTileID.get() == tile.id && !didDragDuringPress.get() && presentation->isEditingActionDock.get();
    resetPressTracking();
    if (tap) presentation->editingActionDockTileID = tile.id;
}

// The editor is closed first, so its popover does not stay bound to a tile that is about to go.
void ActionNavigationDock::remove(const Tile& tile) const {
    if (presentation->editingActionDockTileID.get() == tile.id) presentation->editingActionDockTileID = std::nullopt;
    ui::withAnimation(ui::Animation::spring(0.32, 0.84, 0), [&] { model->removeActionDockTile(tile.id); });
}

// Writes a state just where it differs from its resting value, so a call with nothing tracked
// changes nothing. draggedCenterY may stay old, as a new drag sets it before it is shown again.
void ActionNavigationDock::resetPressTracking() const {
    if (pressedTileID.get()) pressedTileID = std::nullopt;
    if (draggingTileID.get()) draggingTileID = std::nullopt;
    if (grabOffsetY.get() != 0) grabOffsetY = 0;
}

void ActionNavigationDock::exitCommand() const {
    presentation->endActionDockEditing();
}

// A dock that goes away may get no further hover or gesture callbacks, so their state is cleared
// here; a consumed press left behind would make its tile ignore the next click.
void ActionNavigationDock::disappeared() const {
    resetPressTracking();
    clearDetachedDockActivity(activityState ? *activityState : presentation->actionDockActivity);
    if (consumedPressTileID.get()) consumedPressTileID = std::nullopt;
    if (hoveredTileID.get()) hoveredTileID = std::nullopt;
}

// One optional id in the presentation serves the popovers of the whole column. Dismissal clears it
// if it still names this tile, so closing the editor of A after B was opened leaves B alone.
// Setting true has no effect.
ui::Binding<bool> ActionNavigationDock::editorPresented(const Tile& tile) const {
    const std::weak_ptr<IslandPresentation> weak = presentation;
    const Uuid id = tile.id;
    return ui::Binding<bool>(
        [weak, id] {
            const auto p = weak.lock();
            return p && p->editingActionDockTileID.get() == id;
        },
        [weak, id](bool shown) {
            const auto p = weak.lock();
            if (p && !shown && p->editingActionDockTileID.get() == id) p->editingActionDockTileID = std::nullopt;
        });
}

// Reads the tile as it is now, falling back to the copy taken here once the model or the tile is
// gone. Writing replaces the tile in a copy of the list and assigns the whole list back.
ui::Binding<Tile> ActionNavigationDock::editedTile(const Tile& tile) const {
    const std::weak_ptr<IslandViewModel> weak = model;
    return ui::Binding<Tile>(
        [weak, tile] {
            if (const auto m = weak.lock())
                for (const auto& t : m->actionDockTiles.get())
                    if (t.id == tile.id) return t;
            return tile;
        },
        [weak, id = tile.id](Tile edited) {
            const auto m = weak.lock();
            if (!m) return;
            auto tiles = m->actionDockTiles.get();
            const auto index = indexOf(tiles, id);
            if (!index) return;  // removed meanwhile: the edit is dropped
            tiles[*index] = std::move(edited);
            m->actionDockTiles = std::move(tiles);
        });
}

// The entries hold an id and weak pointers, so an entry chosen later works on the tile wherever it
// then stands and does nothing once its owner is gone.
std::vector<ui::MenuEntry> ActionNavigationDock::tileMenu(const Tile& tile) const {
    const auto& tiles = model->actionDockTiles.get();
    const std::weak_ptr<IslandPresentation> weakP = presentation;
    const std::weak_ptr<IslandViewModel> weakM = model;
    const Uuid id = tile.id;
    const auto moveBy = [weakM, id](int step) {
        return [weakM, id, step] {
            if (auto m = weakM.lock()) m->moveActionDockTile(id, step);
        };
    };
    auto rearrange = ui::MenuEntry::item("Rearrange Action Dock", [weakP] {
        if (auto p = weakP.lock()) p->beginActionDockEditing();
    });
    auto up = ui::MenuEntry::item("Move Up", moveBy(-1));
    // The empty check comes first because front() needs an element. With a single tile both moves
    // are disabled.
    up.disabled = tiles.empty() || tiles.front().id == id;
    auto down = ui::MenuEntry::item("Move Down", moveBy(1));
    down.disabled = tiles.empty() || tiles.back().id == id;
    auto remove = ui::MenuEntry::destructiveItem("Remove from Action Dock", [weakM, id] {
        if (auto m = weakM.lock()) m->removeActionDockTile(id);
    });
    return { rearrange, up, down, ui::MenuEntry::divider(), remove };
}

ui::View ActionNavigationDock::tileIcon(const Tile& tile, bool isHovered, ui::ColorScheme scheme) const {
    return TileIconView { .tile = tile,
                          .isPinned = presentation->isPinned.get(),
                          .isMuted = model->isMuted.get(),
                          .symbolSize = 14,
                          .symbolTint = ui::hierarchicalColor(0, scheme).multipliedAlpha(0.88),
                          .notificationBadgeCount = model->unreadNotificationCount(),
                          .isLowPowerMode = model->isLowPowerModeEnabled.get(),
                          .actionIconStyle = model->actionIconStyle.get(),
                          .isHovered = isHovered,
                          .hoverAnimationEnabled = true,
                          .usesBalancedActionMetrics = false,
                          .shortcuts = &ShortcutIconStore::shared(),
                          .icons = &AppIconCache::shared() };
}

// During a drag the badges disappear from the whole column, not just from the dragged row. The
// transition starts near zero and not at zero, which would give a transform without an inverse.
ui::View ActionNavigationDock::removeBadge(const Tile& tile) const {
    if (!presentation->isEditingActionDock.get() || draggingTileID.get()) return ui::View();
    const auto self = std::make_shared<const ActionNavigationDock>(*this);
    return ui::View(DockRemoveBadge { .help = "Remove \u201C" + tile.label + "\u201D", .action = [self, tile] { self->remove(tile); } })
        .transition(ui::AnyTransition::scale(0.00001).combined(ui::AnyTransition::opacity()));
}

// One row with its gestures, badge, editor popover and menu. The closures share one copy of the
// dock, whose state handles lead to the same press state the other rows use.
ui::View ActionNavigationDock::tileRow(const Tile& tile, const ui::Environment& env) const {
    const IslandLayoutScale scale = env.get<IslandLayoutScaleKey>();
    const double f = scale.factor;
    const bool editing = presentation->isEditingActionDock.get();
    const auto self = std::make_shared<const ActionNavigationDock>(*this);
    ui::View row = ui::View(IslandNavigationDockRow { .title = tile.label,
                                                     .icon = tileIcon(tile, hoveredTileID.get() == tile.id, env.get<ui::ColorSchemeKey>()),
                                                     .isSelected = isSelected(tile),
                                                     .isIconOnly = false,
                                                     .dockState = dockState,
                                                     .action = [self, tile] { self->run(tile); } })
                       .overlay(lessonTargetOutline(isLessonTarget(tile), f, scale.displayScale))
                       .onHover([self, tile](bool inside) { self->hoverChanged(inside, tile); })
                       .opacity(draggingTileID.get() == tile.id ? 0.3 : 1.0);
    // The row jiggles while editing until a drag starts. The number passed along comes from the
    // tile's id and not from its index, so it stays the same when the row moves.
    row = tileJiggle(std::move(row), editing && !draggingTileID.get(), std::int64_t(std::hash<Uuid> {}(tile.id)), 0, 1.1);
    if (editing) {
        // Priority over the button and a minimum distance of 0 let this gesture see the bare
        // press, which dragEnded needs to recognise a tap. Locations are taken in the dock's named
        // space, so they stay comparable with the row centres while the row itself moves.
        row = row.highPriorityGesture(ui::DragGesture(0, ui::CoordinateSpace::named(coordinateSpaceName))
                                          .updating(isTrackingPress, [editing](const ui::GestureValue&, bool& state) { state = editing; })
                                          .onChanged([self, tile, f](const ui::GestureValue& v) { self->dragChanged(v, tile, f); })
                                          .onEnded([self, tile](const ui::GestureValue&) { self->dragEnded(tile); }));
    }
    const std::weak_ptr<IslandPresentation> weak = presentation;
    // Held for 0.45 seconds with at most 10 of movement. It is recognised alongside the button, so
    // the button may still fire, which is why run looks at consumedPressTileID.
    return row.simultaneousGesture(ui::LongPressGesture(0.45, 10).onEnded([self, tile] { self->longPressEnded(tile); }))
        .overlay(removeBadge(tile), ui::Alignment::topLeading)
        .popover(editorPresented(tile), ui::ArrowEdge::trailing, ui::View(HomeActionEditorPane { editedTile(tile) }))
        .accessibilityHint(std::string(TileAction::subtitle(tile.action.kind)) + ". Press and hold to rearrange the action dock.")
        .accessibilityAction("Rearrange Action Dock",
                             [weak] {
                                 if (auto p = weak.lock()) p->beginActionDockEditing();
                             })
        .contextMenu(tileMenu(tile));
}

ui::View ActionNavigationDock::addActionRow() const {
    // A full dock keeps this row, dimmed and disabled, with the reason in its help. That text
    // spells the limit out, so it has to agree with maximumTiles.
    const bool full = model->actionDockTiles->size() >= std::size_t(maximumTiles);
    const auto self = std::make_shared<const ActionNavigationDock>(*this);
    return ui::View(IslandNavigationDockRow { .title = "Add Action",
                                              .icon = ui::Image::system("plus"),
                                              .dockState = dockState,
                                              .action = [self] {
                                                  // Ignored while a tile is being dragged, so
                                                  // releasing it over this row adds nothing.
                                                  if (!self->draggingTileID.get()) self->addAction();
                                              },
                                              .help = full ? "The action dock holds up to six buttons" : "Add an action",
                                              .spokenLabel = "Add action" })
        .opacity(full ? 0.35 : 0.75)
        .disabled(full)
        .transition(rowTransition())
        .id("add");
}

ui::View ActionNavigationDock::doneRow() const {
    const auto self = std::make_shared<const ActionNavigationDock>(*this);
    return ui::View(IslandNavigationDockRow { .title = "Done",
                                              .icon = ui::Image::system("checkmark"),
                                              .dockState = dockState,
                                              .action = [self] {
                                                  // Ends edit mode as the exit command does, but not
                                                  // in the middle of a drag.
                                                  if (!self->draggingTileID.get()) self->presentation->endActionDockEditing();
                                              },
                                              .help = "Finish rearranging",
                                              .spokenLabel = "Done rearranging the action dock" })
        .transition(rowTransition())
        .id("done");
}

ui::View ActionNavigationDock::content(const ui::Environment& env) const {
    const auto& tiles = model->actionDockTiles.get();
    // Rows keep their place in the tree by their tile, so a drag goes on while its row moves.
    ui::Views rows { ui::ForEach(tiles, [](const Tile& t) { return t.id; }, [&](const Tile& t) { return tileRow(t, env); }) };
    // Edit mode adds two rows below the tiles. Outside it an empty dock gets one adding row, and a
    // dock with tiles gets nothing extra. Both adding rows use the id "add", so the row keeps its
    // identity when editing begins.
    if (presentation->isEditingActionDock.get()) {
        rows.push_back(addActionRow());
        rows.push_back(doneRow());
    } else if (tiles.empty()) {
        const auto self = std::make_shared<const ActionNavigationDock>(*this);
        rows.push_back(ui::View(IslandNavigationDockRow { .title = "Add Action",
                                                          .icon = ui::Image::system("plus"),
                                                          .dockState = dockState,
                                                          .action = [self] { self->addAction(); } })
                           .id("add"));
    }
    return ui::VStack(ui::HorizontalAlignment::leading, scaled(3, env.get<IslandLayoutScaleKey>().factor), std::move(rows));
}

// The dragged row stays in the column at opacity 0.3 while this copy on glass follows the pointer.
// The copy takes no hits and is hidden from accessibility, so the gesture stays with the real row.
ui::View ActionNavigationDock::draggedTileOverlay(double factor, ui::ColorScheme scheme) const {
    const auto dragged = draggingTileID.get();
    if (!dragged) return ui::View();
    const auto& tiles = model->actionDockTiles.get();
    const auto index = indexOf(tiles, *dragged);
    // The tile may have been removed during the drag; nothing is drawn then.
    if (!index) return ui::View();
    const Tile& tile = tiles[*index];
    // Without a dock state the width is 164, and the copy is then centred at 82 before scaling.
    const double width = dockState ? dockState->width.get() : 164;
    return ui::View(IslandNavigationDockRow { .title = tile.label,
                                              .icon = tileIcon(tile, false, scheme),
                                              .isSelected = isSelected(tile),
                                              .dockState = dockState,
                                              .action = [] {} })
        .background(ui::View(SteadyGlass { .cornerRadius = 10 }))
        .position(scaled(width / 2, factor), scaled(draggedCenterY.get(), factor))
        .allowsHitTesting(false)
        .accessibilityHidden();
}

// The outline is scaled here, while radius, height and falloff length are passed in unscaled
// points.
ui::View ActionNavigationDock::dockSurface(double factor) const {
    return DetachedIslandDockSurface { .outline = ui::RoundedRectangle(scaled(21, factor), ui::CornerStyle::continuous),
                                       .cornerRadius = 21,
                                       .renderedHeight = height,
                                       .backgroundProgress = model->islandBackgroundOpacity(),
                                       .falloffLength = height };
}

// Order counts in this chain. The coordinate space belongs to the framed dock, so gesture
// locations and the dragged copy share its top left corner. The copy is added before the clip and
// is cut at the rounded edge; the surface comes after it and is not.
ui::View ActionNavigationDock::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const double width = dockState ? dockState->width.get() : 164;
    const auto self = std::make_shared<const ActionNavigationDock>(*this);
    // The ids in their present order, watched below so that a removal made elsewhere is noticed
    // while a tile is being dragged or edited.
    std::vector<Uuid> ids;
    for (const auto& t : model->actionDockTiles.get()) ids.push_back(t.id);
    const std::weak_ptr<IslandPresentation> weak = presentation;
    ui::View dock = content(env)
                        .padding(scaled(11, f))
                        .fixedSize(false, true)
                        .frame(ui::size(scaled(width, f), scaled(height, f)))
                        .coordinateSpace(coordinateSpaceName)
                        .overlay(draggedTileOverlay(f, env.get<ui::ColorSchemeKey>()), ui::Alignment::topLeading)
                        .clipShape(ui::RoundedRectangle(scaled(21, f), ui::CornerStyle::continuous))
                        .background(dockSurface(f))
                        .onExitCommand([self] { self->exitCommand(); })
                        .onAppear([self] {
                            if (!self->dockState) return;
                            // A pending exit is dropped first, so it cannot act on a dock that has
                            // just come back.
                            self->dockState->exitTask.reset();
                            self->dockState->setExpanded(true, false);
                        })
                        .contextMenu({ ui::MenuEntry::item("Rearrange Action Dock",
                                                           [weak] {
                                                               if (auto p = weak.lock()) p->beginActionDockEditing();
                                                           }) })
                        .onChange(isTrackingPress.get(), [self](const bool&, const bool& now) {
                            // Also covers a press that is cancelled and so has no regular end,
                            // which would otherwise leave a tile marked as dragged.
                            if (!now) self->resetPressTracking();
                        })
                        .onChange(presentation->isEditingActionDock.get(), [self] { self->resetPressTracking(); })
                        .onChange(ids, [self](const std::vector<Uuid>&, const std::vector<Uuid>& now) {
                            // Dereferences the id, so both uses test it for a value first.
                            const auto has = [&](const std::optional<Uuid>& id) { return std::find(now.begin(), now.end(), *id) != now.end(); };
                            // Reordering changes the list too but has no effect here. If the
                            // dragged tile is gone the drag is dropped, and if the edited one is
                            // gone its editor closes.
                            if (self->draggingTileID.get() && !has(self->draggingTileID.get())) self->resetPressTracking();
                            const auto editing = self->presentation->editingActionDockTileID.get();
                            if (editing && !has(editing)) self->presentation->editingActionDockTileID = std::nullopt;
                        })
                        .onDisappear([self] { self->disappeared(); })
                        .accessibilityElement(ui::AccessibilityChildBehavior::contain)
                        .accessibilityLabel("Action dock")
                        .observe(*model)
                        .observe(*presentation);
    // The dock state is optional; when present it has to be observed as well, because the width is
    // read from it.
    if (dockState) dock = dock.observe(*dockState);
    return dock;
}

}
