/*
 * Turns raw mouse events over a tile into hover, selection, a file menu, a reorder inside the tray
 * or a drag of files out of it. A press records a point and a gesture, movement past a threshold
 * chooses between reordering and dragging out, and the release commits the drop or settles the
 * selection. Dragging out first resolves the selected entries in a coroutine, then hands their
 * URLs to the platform. Both kinds of drag end in one cleanup routine, which also resets the flags
 * shared through the session. A registry of weak pointers lets a tile find its neighbours as drop
 * targets.
 */
#include "Tarnwick/Files/FilesNativeTileView.hpp"

#include <algorithm>

#include "Foundation/Url.hpp"
#include "Platform/DragSource.hpp"
#include "Platform/Events.hpp"
#include "Platform/Images.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Files/FilesLocalDrag.hpp"
#include "Tarnwick/Files/FilesNativeInteraction.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/Island/IslandEnvironment.hpp"
#include "UI/Gestures.hpp"
#include "UI/Root.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

// One list for the whole process. A tile joins on its first configure, not in its constructor,
// where weak_from_this would still be empty. The pointers are weak, so the list keeps no tile
// alive.
std::vector<std::weak_ptr<FilesNativeTileView>>& liveTiles() {
    static std::vector<std::weak_ptr<FilesNativeTileView>> tiles;
    return tiles;
}

// Bit 0 of the mask is the primary button. Without installed services or an event source the
// answer is false, which makes a prepared drag end instead of start.
bool primaryButtonDown() {
    return platform::Services::isInstalled() && platform::Services::current().events
        && (platform::Services::current().events->pressedMouseButtons() & 1u);
}

}

FilesNativeTileView::FilesNativeTileView() : onHoverChanged([](bool) {}) {}

FilesNativeTileView::~FilesNativeTileView() = default;

// A null window yields an empty list, as does one without configured tiles. Expired registrations
// are dropped on the way, so the list doesn't grow with tiles long gone.
std::vector<std::shared_ptr<FilesNativeTileView>> FilesNativeTileView::tilesIn(const std::shared_ptr<platform::Panel>& window) {
    std::vector<std::shared_ptr<FilesNativeTileView>> found;
    auto& tiles = liveTiles();
    std::erase_if(tiles, [](const auto& w) { return w.expired(); });
    for (const auto& weak : tiles)
        if (auto tile = weak.lock(); tile && window && tile->window() == window) found.push_back(tile);
    return found;
}

// Ends what the tile was doing for its present entry. It has to run before entryID, session or
// store change, because finishDrag reaches through the session to clear the flags this tile set
// there.
void FilesNativeTileView::cleanUp() {
    // A drag out that has begun is the platform's until it ends: it finishes then, whatever became of the tile.
    if (!m_dragRunning && (internalReordering || dragPreparing || !scopes.empty())) finishDrag();
    setHovered(false);
    downPoint.reset();
    pointerGesture.reset();
}

void FilesNativeTileView::configure(const Uuid& id, const std::shared_ptr<FilesActivitySession>& s,
                                    const std::shared_ptr<FilesTrayStore>& shown, std::function<void(bool)> hoverChanged) {
    // An update with the same entry and session leaves a press or drag in progress untouched;
    // another entry or session ends it while the old session can still be reached.
    if (entryID != id || session.lock() != s) cleanUp();
    auto& tiles = liveTiles();
    const bool known = std::any_of(tiles.begin(), tiles.end(), [this](const auto& w) { return w.lock().get() == this; });
    if (!known) tiles.push_back(weak_from_this());
    entryID = id;
    session = s;
    store = shown;
    // Replacing a null callback with an empty one lets setHovered's queued call run without a
    // test.
    onHoverChanged = hoverChanged ? std::move(hoverChanged) : [](bool) {};
    // The pointer may be resting here while the content changes, with no new event to report it,
    // so hover is worked out again from the last known place.
    refreshHover(m_lastPointer);
}

void FilesNativeTileView::reset() {
    cleanUp();
    onHoverChanged = [](bool) {};
    entryID.reset();
    session.reset();
    store.reset();
}

// The place is stored before the conditions are tested, so it is remembered even while a drag
// suppresses hover; finishDrag calls this again with it once the drag flags are down.
void FilesNativeTileView::refreshHover(std::optional<Point> pointer) {
    m_lastPointer = pointer;
    const bool hovered = window() && entryID && !isHiddenOrHasHiddenAncestor() && !dragPreparing && !internalReordering
        && pointer && visibleRect().contains(*pointer);
    setHovered(hovered);
}

// Reports changes only. The callback is looked up when the queued turn runs, not now: after a
// reconfigure the new one is told, and after reset the empty one.
void FilesNativeTileView::setHovered(bool hovered) {
    if (isHovered == hovered) return;
    isHovered = hovered;
    // Told on a later turn, never from inside the event.
    MainQueue::shared().async([weak = weak_from_this(), hovered] {
        if (auto self = weak.lock()) self->onHoverChanged(hovered);
    });
}

// Forgetting the place matters as much as ending hover: configure and finishDrag would otherwise
// turn hover on again from a stale point.
void FilesNativeTileView::mouseExited() {
    m_lastPointer.reset();
    setHovered(false);
}

// Example: in a tile 100 wide and 80 high with its origin at 0,0, an inset of 60 and a height of
// 20 make a corner from x 60 to 100 and y 60 to 80. A plain click at (70, 70) gives false, one at
// (50, 70) true.
bool FilesNativeTileView::hitTest(Point p, bool secondaryClick) const {
    const Rect b = bounds();
    if (!b.contains(p)) return false;
    const auto& [inset, height] = recoveryCorner;
    if (secondaryClick || inset <= 0 || height <= 0 || inset >= b.width()) return true;
    // Clamped so that a strip taller than the tile doesn't start above its top edge.
    const double h = std::min(height, b.height());
    const Rect corner { { b.minX() + inset, b.maxY() - h }, { b.width() - inset, h } };
    return !corner.contains(p);
}

// Records the press for mouseDragged and mouseUp, then applies the selection rules that can't wait
// for the release. Without an entry, a live session and a live store nothing is recorded, so the
// later events of that press do nothing.
void FilesNativeTileView::mouseDown(const FilesTileMouse& event) {
    if (event.modifiers & ui::modifierFlag::control) return showContextMenu(event);
    const auto owner = session.lock();
    const auto shown = store.lock();
    if (!entryID || !owner || !shown) return;
    const Uuid id = *entryID;
    downPoint = event.location;
    FilesTilePointerGesture gesture;
    // Read before selectWithPointer below can change the selection; mouseUp needs to know how
    // things stood before the press.
    gesture.startedSelected = owner->selectedIDs->count(id) > 0;
    gesture.extendsSelection = event.modifiers & ui::modifierFlag::shift;
    gesture.togglesSelection = event.modifiers & ui::modifierFlag::command;
    gesture.clickCount = event.clickCount;
    pointerGesture = gesture;
    const auto& displayed = FilesActivitySession::sourceEntries(*shown);
    // The double click selects with modifiers 0, whatever keys are held. A folder is then browsed
    // into, and for anything else the session opens the selection.
    if (event.clickCount == 2) {
        owner->selectWithPointer(id, 0, displayed, false);
        const auto entry = shown->entry(id);
        if (entry && entry->kind == FilesEntryKind::folder) {
            // The lambda captures nothing and takes its values as parameters, because those are
            // copied into the coroutine's frame. Captures would live in the temporary closure,
            // which is gone by the time the coroutine resumes.
            [](std::shared_ptr<FilesTrayStore> shown, Uuid id) -> Task<> {
                auto resolving = shown->resolveForOpening(id, true);
                auto resolved = co_await resolving;
                if (!resolved) co_return;
                auto browsing = shown->browseInto(resolved.value());
                co_await browsing;
            }(shown, id);
        } else {
            owner->native().openSelection(*shown);
        }
        return;
    }
    // Higher click counts leave the selection as it is, but the press stays recorded and can still
    // become a drag.
    if (event.clickCount != 1) return;
    // With A, B and C selected, a plain press on B keeps all three so they can be dragged
    // together. With Shift or Command held, or on an unselected entry, the selection changes right
    // at the press.
    const bool keepsSelection = gesture.startedSelected && !gesture.extendsSelection && !gesture.togglesSelection;
    if (!keepsSelection) owner->selectWithPointer(id, event.modifiers, displayed, false);
}

void FilesNativeTileView::rightMouseDown(const FilesTileMouse& event) { showContextMenu(event); }

void FilesNativeTileView::showContextMenu(const FilesTileMouse& event) {
    const auto owner = session.lock();
    const auto shown = store.lock();
    if (!entryID || !owner || !shown || owner->isDragging.get()) return;
    // Dropping the press keeps movement or a release that follows the menu from starting a drag or
    // changing the selection.
    downPoint.reset();
    pointerGesture.reset();
    owner->selectForContextMenu(*entryID, FilesActivitySession::sourceEntries(*shown));
    if (const auto host = window()) {
        // The click's place on the screen: the panel's frame is bottom left, y up.
        const Rect f = host->frame();
        // Example: with the panel's left edge at 100 and its top at 900, a tile at (20, 30) and a
        // click at (5, 10) in it give x = 100 + 20 + 5 = 125 and y = 900 - 30 - 10 = 860.
        const Point screen { f.minX() + frame().minX() + event.location.x, f.maxY() - frame().minY() - event.location.y };
        owner->native().popUpFileMenu(*entryID, shown, screen, host);
    }
}

// Up to the threshold this only measures the distance from the press. Beyond it, the first event
// starts one of the two drags and later ones move the reorder target or are ignored.
void FilesNativeTileView::mouseDragged(const FilesTileMouse& event) {
    const auto owner = session.lock();
    const auto shown = store.lock();
    if (!downPoint || !owner || !shown) return;
    if (pointerGesture) pointerGesture->track(event.location.x - downPoint->x, event.location.y - downPoint->y);
    if (!pointerGesture || !pointerGesture->crossedDragThreshold) return;
    setHovered(false);
    // If isReordering was cleared on the session meanwhile, the reorder is abandoned. finishDrag
    // also forgets the press, so the remaining movement has no effect.
    if (internalReordering) {
        if (owner->isReordering.get()) updateReorderTarget(event);
        else finishDrag();
        return;
    }
    // Stays set from the start of the preparation until finishDrag, so further movement can't
    // begin a second drag out.
    if (dragPreparing) return;
    std::vector<Uuid> ids;
    for (const auto& e : owner->selectedEntries(*shown)) ids.push_back(e.id);
    if (ids.empty()) return;
    // Reordering needs the tray itself, not a folder browsed into, and the session's arranging
    // mode. In other cases the selection is dragged out.
    if (shown->isShowingFolder() || !owner->isArrangingTray.get()) return beginDragOut(std::move(ids), event.location);
    internalReordering = true;
    reorderIDs = ids;
    owner->isDragging = true;
    owner->updateIslandHold();
    owner->isReordering = true;
    updateReorderTarget(event);
}

// Works out where a drop would land and keeps it in reorderDropAccepted and reorderBeforeID for
// mouseUp. The event's place is relative to this tile, so it is shifted by this tile's frame and
// then back by each candidate's frame.
void FilesNativeTileView::updateReorderTarget(const FilesTileMouse& event) {
    const auto owner = session.lock();
    const auto host = window();
    if (!owner || !host) return;
    const Point inContent { frame().minX() + event.location.x, frame().minY() + event.location.y };
    std::shared_ptr<FilesNativeTileView> target;
    for (const auto& tile : tilesIn(host)) {
        if (tile->session.lock() != owner) continue;
        const Point inTile { inContent.x - tile->frame().minX(), inContent.y - tile->frame().minY() };
        if (tile->bounds().contains(inTile)) {
            target = tile;
            break;
        }
    }
    const auto shown = store.lock();
    std::optional<std::size_t> k;
    // A dragged tile is no target for its own drag, nor is an entry the store doesn't currently
    // display; both leave k empty.
    if (target && target->entryID && shown && std::find(reorderIDs.begin(), reorderIDs.end(), *target->entryID) == reorderIDs.end()) {
        const auto& displayed = FilesActivitySession::sourceEntries(*shown);
        for (std::size_t i = 0; i < displayed.size(); ++i)
            if (displayed[i].id == *target->entryID) k = i;
    }
    // Withdraws an earlier acceptance: a release between tiles or over a dragged one moves
    // nothing, even if a valid target was crossed before.
    if (!k) {
        reorderDropAccepted = false;
        owner->reorderTargetID = std::nullopt;
        return;
    }
    const auto& displayed = FilesActivitySession::sourceEntries(*shown);
    std::optional<Uuid> before = target->entryID;
    const double x = inContent.x - target->frame().minX();
    // The left half means before the target, the right half before the next entry that isn't being
    // dragged. With A, B, C, D shown and C dragged, x = 50 over a B that is 80 wide is past 40; C
    // is skipped and the result is before D.
    if (x >= target->bounds().size.width / 2) {
        before.reset();
        for (std::size_t i = *k + 1; i < displayed.size() && !before; ++i)
            if (std::find(reorderIDs.begin(), reorderIDs.end(), displayed[i].id) == reorderIDs.end()) before = displayed[i].id;
    }
    // Empty here means after the last entry. The session's reorderTargetID is also empty when
    // there is no target, so reorderDropAccepted is what tells the two apart.
    reorderBeforeID = before;
    reorderDropAccepted = true;
    owner->reorderTargetID = before;
}

// Ends a reorder or a click. A release without a recorded press is ignored, as after a menu or a
// drag already finished.
void FilesNativeTileView::mouseUp(const FilesTileMouse&) {
    if (!downPoint) return;
    if (internalReordering) {
        const auto owner = session.lock();
        const auto shown = store.lock();
        // The drop counts only while the session still has both flags set; clearing either one
        // cancels it. The move comes before finishDrag, which empties reorderIDs and
        // reorderBeforeID.
        if (owner && shown && owner->isReordering.get() && owner->isDragging.get() && reorderDropAccepted)
            reorderDraggedEntries(reorderIDs, reorderBeforeID, shown);
        finishDrag();
        return;
    }
    // A plain click on an entry of a larger selection, released without a drag, selects it alone: the press
    // kept the selection only for a drag that did not come.
    const auto gesture = pointerGesture;
    // A release during the preparation of a drag out also passes here and doesn't stop it;
    // dragOutResolved finds the button up and finishes then.
    downPoint.reset();
    pointerGesture.reset();
    if (!gesture || !gesture->startedSelected || gesture->extendsSelection || gesture->togglesSelection || gesture->clickCount != 1
        || gesture->crossedDragThreshold || !entryID)
        return;
    const auto owner = session.lock();
    const auto shown = store.lock();
    if (owner && shown && !owner->isDragging.get() && owner->selectedIDs->size() > 1)
        owner->selectWithPointer(*entryID, 0, FilesActivitySession::sourceEntries(*shown), false);
}

// Marks tile and session as dragging at once, then resolves the entries one after another, since
// the platform drag needs every path before it can start.
void FilesNativeTileView::beginDragOut(std::vector<Uuid> ids, Point pointer) {
    const auto owner = session.lock();
    const auto shown = store.lock();
    if (!owner || !shown) return;
    dragPreparing = true;
    owner->isDragging = true;
    owner->updateIslandHold();
    owner->preparationMessage = std::string("Preparing drag…");
    // A preparation the view has finished meanwhile (torn down, pressed again) neither drags nor finishes the
    // one that followed it.
    const std::uint64_t preparation = ++m_preparation;
    [](std::weak_ptr<FilesNativeTileView> weak, std::shared_ptr<FilesTrayStore> shown, std::vector<Uuid> ids, Point pointer,
       std::uint64_t preparation) -> Task<> {
        std::vector<fs::path> urls;
        for (const auto& id : ids) {
            auto resolving = shown->resolveForOpening(id, true);
            auto resolved = co_await resolving;
            // One entry that fails ends the whole drag, so a partial selection is never dragged.
            if (resolved) {
                urls.push_back(resolved.value());
                continue;
            }
            auto self = weak.lock();
            if (!self || self->m_preparation != preparation) co_return;
            // Set on the session before finishDrag, which clears preparationMessage but leaves
            // errorMessage standing.
            if (auto owner = self->session.lock()) owner->errorMessage = resolved.error().localizedDescription();
            self->finishDrag();
            co_return;
        }
        if (auto self = weak.lock(); self && self->m_preparation == preparation)
            self->dragOutResolved(std::move(urls), std::move(ids), pointer);
    }(weak_from_this(), shown, std::move(ids), pointer, preparation);
}

// Last step of a drag out, reached when all paths are resolved. Time has passed since the press,
// so everything the drag depends on is checked again.
void FilesNativeTileView::dragOutResolved(std::vector<fs::path> urls, std::vector<Uuid> ids, Point pointer) {
    const auto owner = session.lock();
    const auto shown = store.lock();
    const auto host = window();
    const auto source = platform::DragSource::installed();
    // Cancelled meanwhile (Escape) or the button already let go: nothing is dragged.
    if (!owner || !shown || !host || !source || !owner->isDragging.get() || !primaryButtonDown()) return finishDrag();
    // Started only after the checks, and kept in the member until finishDrag ends them, so they
    // last for the platform's whole drag.
    scopes = FilesNativeInteraction::startScopes(urls);
    auto& local = FilesLocalDrag::current();
    local.store = shown;
    local.ids = ids;
    std::vector<platform::DraggedItem> items;
    // Each further item sits 2 points to the right of the one before: the third is offset by 4.
    // The pointer is the tile's own coordinate, hence the added frame origin.
    for (std::size_t i = 0; i < urls.size(); ++i)
        items.push_back({ Url::fileUrl(urls[i]).absoluteString(),
                          { { frame().minX() + pointer.x + 2.0 * double(i), frame().minY() + pointer.y }, draggedItemSize } });
    owner->preparationMessage = std::nullopt;
    // Set before beginDrag, so finishDrag finds the right session however early the callback
    // comes. The session is remembered separately because configure may give the tile another one
    // while the drag runs.
    m_dragRunning = true;
    m_dragSession = owner;
    // The drag keeps the view until it ends, so it ends once and on its session even if the tile has gone.
    source->beginDrag(std::move(items), filesDragImage(urls.size()), host,
                      [self = shared_from_this()](platform::DragOperation) { self->finishDrag(); });
}

// The common end of reorders, preparations and platform drags, successful or not. The view's own
// state is cleared even if the session is gone.
void FilesNativeTileView::finishDrag() {
    // Makes a preparation still waiting in its coroutine stale.
    ++m_preparation;
    internalReordering = false;
    reorderIDs.clear();
    reorderDropAccepted = false;
    reorderBeforeID.reset();
    dragPreparing = false;
    downPoint.reset();
    pointerGesture.reset();
    FilesNativeInteraction::endScopes(scopes);
    FilesLocalDrag::current().clear();
    // Must be chosen before the two members below are reset: a running drag belongs to the session
    // it began on, the other kinds to the current one.
    const auto owner = m_dragRunning ? m_dragSession.lock() : session.lock();
    m_dragRunning = false;
    m_dragSession.reset();
    if (owner) {
        owner->isDragging = false;
        owner->updateIslandHold();
        owner->isReordering = false;
        owner->preparationMessage = std::nullopt;
        owner->reorderTargetID = std::nullopt;
    }
    // Comes after internalReordering and dragPreparing are cleared, since either would hold hover
    // off.
    refreshHover(m_lastPointer);
}

void FilesNativeTileView::mouseEvent(const ui::RawMouseEvent& event) {
    using Kind = ui::RawMouseEvent::Kind;
    const FilesTileMouse mouse { event.location, event.clickCount, event.modifiers };
    switch (event.kind) {
    case Kind::down: return mouseDown(mouse);
    case Kind::rightDown: return rightMouseDown(mouse);
    case Kind::dragged: return mouseDragged(mouse);
    case Kind::up: return mouseUp(mouse);
    case Kind::moved: return refreshHover(event.location);
    case Kind::exited: return mouseExited();
    }
}

// The update closure keeps a copy of this whole value, with strong references to session and
// store, while the tile itself holds them weakly. The casts rely on make producing no other type
// of view.
ui::PlatformViewHost FilesNativeTileInteraction::host() const {
    ui::PlatformViewHost h;
    h.make = [](const std::shared_ptr<void>&) -> std::shared_ptr<ui::PlatformView> { return std::make_shared<FilesNativeTileView>(); };
    h.update = [value = *this](ui::PlatformView& view, const ui::Environment&) {
        auto& tile = static_cast<FilesNativeTileView&>(view);
        tile.configure(value.entry.id, value.session, value.store, value.onHoverChanged);
        // Not part of configure, so it is handed over separately on each update.
        tile.recoveryCorner = value.recoveryCorner;
    };
    h.dismantle = [](ui::PlatformView& view, const std::shared_ptr<void>&) { static_cast<FilesNativeTileView&>(view).reset(); };
    return h;
}

// Draws the image through the UI layer into an offscreen canvas and encodes it as PNG. Without a
// codec, or if encoding fails, the result still has its size but no data.
platform::ImageData filesDragImage(std::size_t urlCount) {
    platform::ImageData image;
    image.size = { FilesNativeTileView::dragImageSide, FilesNativeTileView::dragImageSide };
    if (!platform::Services::isInstalled() || !platform::Services::current().imageCodec) return image;
    const auto& codec = *platform::Services::current().imageCodec;
    const double side = FilesNativeTileView::dragImageSide;
    // Laid out top left, y down: the rectangles below are the image's, flipped from its bottom-left origin.
    ui::Views layers;
    // The position is the centre: 6 + 22 = 28 across and 64 - 4 - 26 = 34 down, so the 44 by 52
    // symbol spans x 6 to 50 and y 8 to 60.
    layers.push_back(ui::Image::system(urlCount > 1 ? "doc.on.doc" : "doc")
                         .resizable()
                         .aspectRatio(std::nullopt, ui::ContentMode::fit)
                         .frame(ui::width(44).height(52))
                         .position(6 + 22, side - 4 - 26));
    if (urlCount > 1) {
        // Centred at (52, 11), the 24 by 22 badge reaches the image's top right corner. The count
        // is pushed after it so that it lies on top, with its centre at the same height.
        layers.push_back(ui::View(ui::Ellipse().fill(ui::ShapeStyle(ui::Color(0.0, 0.48, 1.0))))
                             .frame(ui::width(24).height(22))
                             .position(40 + 12, side - 42 - 11));
        layers.push_back(ui::Text(std::to_string(urlCount))
                             .font(ui::Font::system(11, ui::Weight::semibold))
                             .foregroundStyle(ui::ShapeStyle(ui::Color::white))
                             .frame(ui::width(21).height(18))
                             .position(42 + 10.5, side - 44 - 9));
    }
    ui::Root root(ui::ZStack(ui::Alignment::topLeading, std::move(layers)).frame(ui::width(side).height(side)), islandTextShaper(), nullptr);
    root.layout({ side, side });
    auto canvas = codec.makeCanvas({ side, side }, 2);
    root.draw(*canvas);
    if (auto png = codec.encodePng(canvas->snapshot())) image.data = std::move(*png);
    return image;
}

}
