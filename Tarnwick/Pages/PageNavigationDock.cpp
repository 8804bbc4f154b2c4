/*
 * Draws a vertical dock of page rows and turns clicks, presses and drags on them into calls on the
 * presentation and the model. body builds a pageRow for each model page, adds newPageRow while a
 * new page is being edited, and lays floatingRow over the stack during a drag. A long press turns
 * page editing on; from then on a page row sends its press to dragChanged and dragEnded, which
 * reorder the pages or open the page editor. pressedPage, didDragDuringPress and draggingPage
 * carry the press between events, and resetDrag must release it before another page's press is
 * accepted.
 */
#include "Tarnwick/Pages/PageNavigationDock.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include "Tarnwick/Pages/IslandNavigationDockRow.hpp"
#include "Tarnwick/Pages/TileDragKit.hpp"
#include "Tarnwick/Pages/VerticalDockGeometry.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tarnwick/Island/DetachedIslandDockSurface.hpp"

namespace tarnwick {

namespace {
// With reduced motion there is no animation at all, so a changed symbol is swapped in one step.
std::optional<ui::Animation> symbolSpring(bool reduceMotion) {
    if (reduceMotion) return std::nullopt;
    return ui::Animation::spring(0.32, 0.85);
}
}

std::string islandPageTitle(const IslandViewModel& model, std::int64_t page) {
    // A stored name wins over the fixed ones: if the model has a page 2 named "Desk", the title is
    // "Desk" and not "Home".
    if (const auto p = model.page(page)) return p->name;
    switch (page) {
    case 0: return "Actions";
    case 1: return "Recent";
    case 2: return "Home";
    default: return "Widgets";
    }
}

double PageNavigationDock::clampedCenter(double y, int count) { return geometry.clampedCenter(y, count); }

// When the geometry finds no index for the centre, the first slot is taken.
int PageNavigationDock::targetSlot(double centerY, int count) { return geometry.targetIndex(count, centerY).value_or(0); }

// The draft symbol wins while this very page is in the editor, so the dock shows a choice before
// it is stored. Without a draft the stored symbol is used, and an id the model does not know gets
// the fallback.
std::string PageNavigationDock::symbol(std::int64_t page) const {
    const IslandPresentation& p = *presentation;
    if (p.editingPage.get() == IslandExpandedPage(page) && p.pageEditorDraftSymbol.get()) return *p.pageEditorDraftSymbol.get();
    if (const auto stored = model->page(page)) return stored->symbol;
    return islandPageFallbackSymbol;
}

// An open editor with no page set in editingPage means the page being edited does not exist yet.
bool PageNavigationDock::isNewPageRowShown() const { return presentation->isPageEditorOpen.get() && !presentation->editingPage.get(); }

void PageNavigationDock::click(std::int64_t page) const {
    // While a press is tracked, dragChanged and dragEnded decide what it means. Acting here as
    // well would answer the same press twice.
    if (pressedPage.get() || isTrackingPress.get()) return;
    IslandPresentation& p = *presentation;
    if (p.isEditingPages.get()) {
        p.openPageEditor(IslandExpandedPage(page), false);
        return;
    }
    // With a primary dock active, the retained flag is set and the idle deadline dropped before
    // the page opens, so the deadline is no longer pending when openPage runs.
    if (p.activePrimaryDock.get()) {
        p.isPrimaryDockRetainedAfterSelection = true;
        p.primaryDockHoverDismissal.idleDeadline.reset();
        p.syncPresentationStyle();
    }
    p.openPage(IslandExpandedPage(page));
    // Asked only after openPage, because the answer depends on the state that call leaves behind.
    if (p.isShowingPane()) {
        p.pendingDetachedDockPaneEntry = true;
        p.syncPresentationStyle();
    }
}

// Handles each event of a press in editing mode, in stages: claim the press for one page, wait for
// the threshold, fix the grab offset, then follow the pointer and reorder. The index is looked up
// anew on each event because earlier events may have moved the page.
void PageNavigationDock::dragChanged(const ui::GestureValue& value, std::int64_t page, double factor) const {
    if (!presentation->isEditingPages.get()) return;
    auto ids = model->pageIDs();
    const auto at = std::find(ids.begin(), ids.end(), page);
    if (at == ids.end()) return;
    const int i = int(at - ids.begin());
    const int n = int(ids.size());
    // The first event claims the press for its page and clears the drag flag left by the press
    // before. Events from other rows are dropped until resetDrag releases the claim.
    if (!pressedPage.get()) {
        pressedPage = page;
        didDragDuringPress = false;
    } else if (*pressedPage.get() != page) {
        return;
    }
    const double dx = unscaled(value.translation.width, factor), dy = unscaled(value.translation.height, factor);
    // Below the threshold the press still counts as a click. Once passed, the flag stays set for
    // the rest of the press, so moving back to the start does not turn the drag into a click
    // again.
    if (!didDragDuringPress.get()) {
        if (!VerticalDockGeometry::passesThreshold(dx, dy)) return;
        didDragDuringPress = true;
    }
    if (!draggingPage.get()) {
        draggingPage = page;
        // Keeps the distance between the pointer and the row's centre, so the row does not jump to
        // the pointer. With a row centre at 50 and a press at 56 the offset is 6, and a pointer at
        // 100 puts the centre at 94 before clamping.
        grabOffsetY = unscaled(value.startLocation.y, factor) - geometry.rowCenter(i);
    } else if (*draggingPage.get() != page) {
        return;
    }
    const double center = clampedCenter(unscaled(value.location.y, factor) - grabOffsetY.get(), n);
    draggedCenterY = center;
    const int slot = targetSlot(center, n);
    if (slot == i) return;
    // The slot is the page's index in the finished order, so it needs no correction after the
    // erase. Moving page 1 of 1, 2, 3, 4 to slot 2 leaves 2, 3, 4 and then gives 2, 3, 1, 4. The
    // slot must not exceed n - 1, the length after the erase.
    ids.erase(ids.begin() + i);
    ids.insert(ids.begin() + slot, page);
    // Once the model reports the new order, the next event finds i equal to slot and returns
    // above, so the order is not written again while the pointer stays over that slot.
    ui::withAnimation(ui::Animation::spring(0.28, 0.86), [&] { model->setPageOrder(ids); });
}

void PageNavigationDock::dragEnded(std::int64_t page) const {
    if (pressedPage.get() != page) return;
    // Decided before resetDrag and acted on after it, so the editor opens with no press left over.
    // A press that passed the threshold has already done its reordering and opens nothing.
    const bool edit = !didDragDuringPress.get() && presentation->isEditingPages.get();
    resetDrag();
    if (edit) presentation->openPageEditor(IslandExpandedPage(page), false);
}

void PageNavigationDock::longPressEnded() const {
    // A hold during editing is part of a reorder press and must not begin editing a second time.
    if (presentation->isEditingPages.get() || draggingPage.get()) return;
    presentation->beginPageEditing();
}

void PageNavigationDock::exitCommand() const {
    // Leaving a new page's editor shows the page that is left; otherwise the mode and the editor end.
    if (isNewPageRowShown()) presentation->pageLibraryDidChange();
    else presentation->endPageEditing();
}

// Writes only the values that differ, which avoids needless state changes. didDragDuringPress
// stays as it is because the next press clears it in dragChanged, and draggedCenterY is read only
// while draggingPage is set.
void PageNavigationDock::resetDrag() const {
    if (pressedPage.get()) pressedPage = std::nullopt;
    if (draggingPage.get()) draggingPage = std::nullopt;
    if (grabOffsetY.get() != 0) grabOffsetY = 0;
}

void PageNavigationDock::disappeared() const {
    resetDrag();
    clearDetachedDockActivity(presentation->pageDockActivity);
}

std::vector<ui::MenuEntry> PageNavigationDock::menu(std::int64_t page) const {
    const auto ids = model->pageIDs();
    // With a single page it is both first and last, so both move entries are disabled.
    const bool first = !ids.empty() && ids.front() == page;
    const bool last = !ids.empty() && ids.back() == page;
    // The entries hold weak pointers, so a menu does not keep the model or the presentation alive.
    // An entry chosen after its target is gone does nothing.
    const std::weak_ptr<IslandPresentation> weakP = presentation;
    const std::weak_ptr<IslandViewModel> weakM = model;
    const auto onPresentation = [weakP](std::function<void(IslandPresentation&)> f) {
        return [weakP, f] {
            if (auto p = weakP.lock()) f(*p);
        };
    };
    const auto onModel = [weakM](std::function<void(IslandViewModel&)> f) {
        return [weakM, f] {
            if (auto m = weakM.lock()) f(*m);
        };
    };
    auto edit = ui::MenuEntry::item("Edit Page…", onPresentation([page](IslandPresentation& p) { p.openPageEditor(IslandExpandedPage(page), false); }));
    auto up = ui::MenuEntry::item("Move Up", onModel([page](IslandViewModel& m) { m.movePage(page, -1); }));
    up.disabled = first;
    auto down = ui::MenuEntry::item("Move Down", onModel([page](IslandViewModel& m) { m.movePage(page, 1); }));
    down.disabled = last;
    auto makeDefault = ui::MenuEntry::item("Use as Default Page", onModel([page](IslandViewModel& m) { m.setDefaultPage(page); }));
    makeDefault.disabled = model->defaultPageID() == page;
    // This entry deletes nothing itself: it opens the page editor with true as the second
    // argument, where Edit Page passes false.
    auto remove = ui::MenuEntry::destructiveItem("Delete Page…", onPresentation([page](IslandPresentation& p) {
        p.openPageEditor(IslandExpandedPage(page), true);
    }));
    remove.disabled = !model->pageLibrary->canDelete(page);
    return { edit, up, down, makeDefault, ui::MenuEntry::divider(), remove };
}

ui::View PageNavigationDock::pageRow(std::int64_t page, const std::vector<std::int64_t>& ids, const ui::Environment& env) const {
    const IslandPresentation& p = *presentation;
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool reduceMotion = env.get<ui::ReduceMotionKey>();
    const bool rearranging = p.isEditingPages.get();
    const std::string title = islandPageTitle(*model, page);
    const std::string glyph = symbol(page);
    // The handlers share one copy of this value, which keeps the model and the presentation alive
    // for as long as a handler exists.
    const auto self = std::make_shared<const PageNavigationDock>(*this);
    // The new page row is drawn as selected, so no page row may be while it is shown.
    const bool selected = p.expandedPage.get() == IslandExpandedPage(page) && !isNewPageRowShown();
    ui::View row = ui::View(IslandNavigationDockRow { .title = title,
                                                     .icon = ui::Image::system(glyph),
                                                     .isSelected = selected,
                                                     .isIconOnly = true,
                                                     .dockState = &p.pageNavigationDock,
                                                     .action = [self, page] { self->click(page); } })
                       .animation(symbolSpring(reduceMotion), glyph)
                       .opacity(draggingPage.get() == page ? 0.3 : 1.0);
    // All rows stop jiggling while one is dragged. The lowest bit of the hash picks the start
    // side: odd begins at +2.4 degrees, even at -2.4. The restart key is constant, so only a
    // change of the jiggling flag restarts the swing.
    row = tileJiggle(std::move(row), rearranging && !draggingPage.get(), std::int64_t(std::hash<std::int64_t> {}(page)), 0, 2.4);
    if (rearranging) {
        const auto tracking = isTrackingPress;
        // A minimum distance of 0 reports the press before the pointer moves, which lets dragEnded
        // tell a click from a drag. High priority puts this gesture ahead of the row's own action.
        // Locations are in the dock's named space, the one the row centres are compared in.
        row = row.highPriorityGesture(ui::DragGesture(0, ui::CoordinateSpace::named(coordinateSpaceName))
                                          .updating(tracking, [rearranging](const ui::GestureValue&, bool& state) { state = rearranging; })
                                          .onChanged([self, page, f](const ui::GestureValue& v) { self->dragChanged(v, page, f); })
                                          .onEnded([self, page](const ui::GestureValue&) { self->dragEnded(page); }));
    }
    // Runs alongside the row's other gestures, so a short click still reaches its action.
    row = row.simultaneousGesture(ui::LongPressGesture(0.45, 10).onEnded([self] { self->longPressEnded(); }))
              .help(title + "\n" + (rearranging ? "Drag to reorder, click to edit" : "Press and hold to rearrange"))
              .accessibilityAction("Edit Page", [self, page] { self->presentation->openPageEditor(IslandExpandedPage(page), false); });
    // At either end of the list the impossible move is left out here, while the menu keeps it as a
    // disabled entry.
    if (!ids.empty() && ids.front() != page) row = row.accessibilityAction("Move Up", [self, page] { self->model->movePage(page, -1); });
    if (!ids.empty() && ids.back() != page) row = row.accessibilityAction("Move Down", [self, page] { self->model->movePage(page, 1); });
    return row.contextMenu(menu(page));
}

ui::View PageNavigationDock::newPageRow(bool reduceMotion) const {
    // Follows the symbol chosen in the open editor and shows the fallback until there is one.
    const std::string glyph = presentation->pageEditorDraftSymbol.get().value_or(islandPageFallbackSymbol);
    const std::weak_ptr<IslandPresentation> weak = presentation;
    return ui::View(IslandNavigationDockRow { .title = "New page",
                                              .icon = ui::Image::system(glyph),
                                              .isSelected = true,
                                              .isIconOnly = true,
                                              .dockState = &presentation->pageNavigationDock,
                                              .action = [weak] {
                                                  // No page id is passed, so the editor stays on the
                                                  // new page.
                                                  if (auto p = weak.lock()) p->openPageEditor(std::nullopt, false);
                                              } })
        .animation(symbolSpring(reduceMotion), glyph)
        .accessibilityHint("Choose an icon in the page editor")
        .id("new-page");
}

ui::View PageNavigationDock::floatingRow(double factor) const {
    const auto dragged = draggingPage.get();
    if (!dragged) return ui::View();
    const auto stored = model->page(*dragged);
    return ui::View(IslandNavigationDockRow { .title = islandPageTitle(*model, *dragged),
                                              .icon = ui::Image::system(stored ? stored->symbol : islandPageFallbackSymbol),
                                              .isSelected = presentation->expandedPage.get() == IslandExpandedPage(*dragged),
                                              .isIconOnly = true,
                                              .dockState = &presentation->pageNavigationDock })
        .background(ui::View(SteadyGlass { .cornerRadius = 10 }))
        .position(scaled(VerticalDockGeometry::firstRowCenter, factor), scaled(draggedCenterY.get(), factor))
        .allowsHitTesting(false)
        .accessibilityHidden();
}

ui::View PageNavigationDock::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const IslandPresentation& p = *presentation;
    const auto ids = model->pageIDs();
    // Rows keep their place in the tree by their page, so a drag goes on while its row moves.
    ui::Views rows { ui::ForEach(ids, [](std::int64_t page) { return page; }, [&](std::int64_t page) { return pageRow(page, ids, env); }) };
    if (isNewPageRowShown()) rows.push_back(newPageRow(env.get<ui::ReduceMotionKey>()));
    // The surface below is given the same radius, 21, unscaled; the two values have to change
    // together.
    const ui::RoundedRectangle outline(scaled(21, f), ui::CornerStyle::continuous);
    const auto self = std::make_shared<const PageNavigationDock>(*this);
    // A page can leave the model in the middle of a drag. This check drops the floating row in the
    // same build, without waiting for the reset at the end of the chain.
    const bool dragged = draggingPage.get() && std::find(ids.begin(), ids.end(), *draggingPage.get()) != ids.end();
    // The stack takes its full height, is aligned to the top of the dock's frame and is clipped to
    // the outline, so rows beyond the height are cut off. The coordinate space is declared after
    // the padding and frame, so drag locations count from the dock's top left corner.
    return ui::VStack(ui::HorizontalAlignment::leading, scaled(9, f), std::move(rows))
        .padding(scaled(11, f))
        .fixedSize(false, true)
        .frame(ui::size(scaled(width, f), scaled(height, f)), ui::Alignment::top)
        .coordinateSpace(coordinateSpaceName)
        .overlay(dragged ? floatingRow(f) : ui::View(), ui::Alignment::topLeading)
        .clipShape(outline)
        .background(ui::View(DetachedIslandDockSurface { .outline = outline,
                                                         .cornerRadius = 21,
                                                         .renderedHeight = height,
                                                         .backgroundProgress = model->islandBackgroundOpacity(),
                                                         .falloffLength = height }))
        .accessibilityElement(ui::AccessibilityChildBehavior::contain)
        .accessibilityLabel("Pages")
        .onExitCommand([self] { self->exitCommand(); })
        .onAppear([self] {
            auto& dock = self->presentation->pageNavigationDock;
            dock.exitTask.reset();
            dock.setExpanded(true, false);
        })
        .onDisappear([self] { self->disappeared(); })
        .onChange(isTrackingPress.get(), [self](const bool&, const bool& now) {
            // A press can stop being tracked without reaching dragEnded, as when the gesture is
            // cancelled. A pressedPage left behind would make click return early.
            if (!now) self->resetDrag();
        })
        .onChange(p.isPageEditorOpen.get(), [self] { self->resetDrag(); })
        .onChange(p.isEditingPages.get(), [self] { self->resetDrag(); })
        .onChange(p.editingPage.get(), [self] { self->resetDrag(); })
        .onChange(ids, [self](const std::vector<std::int64_t>&, const std::vector<std::int64_t>& now) {
            const auto dragging = self->draggingPage.get();
            // The drag's own reordering changes the ids too, so the drag ends only when its page
            // is gone from the list.
            if (dragging && std::find(now.begin(), now.end(), *dragging) == now.end()) self->resetDrag();
        })
        .observe(*model)
        .observe(*presentation);
}

}
