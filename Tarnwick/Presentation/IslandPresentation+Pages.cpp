/*
 * Moves the expanded island between its pages and carousel pages, and saves and restores the place
 * the user left. Navigation looks page IDs up in the model and ends in an assignment to
 * expandedPage. expandedPageDidChange then clears what belonged to the former page, such as its
 * editing states and carousel position. selectPage builds on openPage and also closes editors and
 * docks, so the paths that react to a changed page library go through it.
 */
#include <algorithm>

#include "Tarnwick/Presentation/IslandPresentation.hpp"

namespace tarnwick {

namespace {

bool contains(const std::vector<std::int64_t>& ids, IslandExpandedPage page) {
    return std::find(ids.begin(), ids.end(), page.rawValue) != ids.end();
}

// An empty layout gives 0 rather than -1, so the result can serve as an upper bound for clamping;
// three pages give 2.
int lastCarouselPage(const GlanceLayout& layout) { return std::max(0, int(layout.pages.size()) - 1); }

}

void IslandPresentation::stepPage(int step, bool wraps) {
    const auto ids = m_model.pageIDs();
    if (ids.empty()) return;
    const auto it = std::find(ids.begin(), ids.end(), expandedPage->rawValue);
    // Without a position to step from, the step is dropped and the default page is shown, with no
    // lesson event.
    if (it == ids.end()) {
        expandedPage = ExpandedPage(m_model.defaultPageID());
        return;
    }
    const int count = int(ids.size());
    int target = int(it - ids.begin()) + step;
    // The second modulo is needed because % keeps the sign in C++: with 4 pages, index 0 and step
    // -1, -1 % 4 is -1, and adding 4 gives 3, the last page. Without wrapping, the same step stays
    // at 0.
    target = wraps ? ((target % count) + count) % count : std::clamp(target, 0, count - 1);
    // A step clamped at either end, or wrapped within a single page, lands on the current page and
    // must not count as a page change.
    if (ids[target] == expandedPage->rawValue) return;
    expandedPage = ExpandedPage(ids[target]);
    recordNavigationLessonEvent({ LessonEvent::Kind::pageChanged, false });
}

void IslandPresentation::openPage(ExpandedPage page) {
    if (!contains(m_model.pageIDs(), page)) return;
    // Read before the preview is cleared, because the sync below depends on the earlier state.
    // activatePointer returns without syncing when the pointer is already active, so a suspended
    // island needs its own sync.
    const bool suspended = isSuspendedByAccessoryPreview();
    clearSettingsAccessoryPreview();
    windowSelectionExpansionGate = WindowSelectionExpansionGate::ready;
    activatePointer();
    if (suspended) syncPresentationStyle();
    closePageEditor();
    expandedPage = page;
    recordNavigationLessonEvent({ LessonEvent::Kind::pageSelected, false });
}

void IslandPresentation::selectPage(ExpandedPage page) {
    // openPage returns nothing, so the check is repeated here to keep an unknown page from closing
    // the editors and the dock.
    if (!contains(m_model.pageIDs(), page)) return;
    openPage(page);
    closeEditors();
    endPageEditing();
    closePrimaryDock();
}

// Tries the current page, then the default, then the first in the list. Selecting the current page
// again still has an effect, as selectPage closes editors and docks.
void IslandPresentation::pageLibraryDidChange() {
    const auto ids = m_model.pageIDs();
    if (contains(ids, expandedPage.get())) selectPage(expandedPage.get());
    else if (contains(ids, m_model.defaultPageID())) selectPage(m_model.defaultPageID());
    else if (!ids.empty()) selectPage(ids.front());
    else {
        closeEditors();
        endPageEditing();
        closePrimaryDock();
    }
}

// Corrects expandedPage alone, without activating the pointer or closing editors as selectPage
// would. An empty list leaves it unchanged.
void IslandPresentation::ensureExpandedPageExists() {
    const auto ids = m_model.pageIDs();
    if (ids.empty() || contains(ids, expandedPage.get())) return;
    expandedPage = ExpandedPage(m_model.defaultPageID());
}

void IslandPresentation::deleteEditedPage(ExpandedPage page) {
    if (!m_model.pageLibrary->canDelete(page.rawValue)) return;
    m_model.deletePage(page.rawValue);
    const auto ids = m_model.pageIDs();
    // The list is read again after the deletion; if the page is still in it, the selection stays
    // as it was.
    if (contains(ids, page)) return;
    if (contains(ids, expandedPage.get())) selectPage(expandedPage.get());
    else if (contains(ids, m_model.defaultPageID())) selectPage(m_model.defaultPageID());
    else if (!ids.empty()) selectPage(ids.front());
}

void IslandPresentation::expandedPageDidChange(ExpandedPage old) {
    if (old == expandedPage.get()) return;
    // A page change on a collapsed island discards the saved resume context, unless it happens
    // while the presentation style is being synced.
    if (!isExpanded() && !isSyncingPresentationStyle) pageResumeState.forget();
    if (recentAppsDockActionTile.get()) {
        recentAppsDockActionTile = std::nullopt;
        recentAppsDockMenuHoverDismissal.idleDeadline.reset();
    }
    pendingDetachedDockPaneEntry = false;
    endWidgetEditing();
    if (isEditingHomeActions.get()) isEditingHomeActions = false;
    if (editingHomeActionTileID.get()) editingHomeActionTileID = std::nullopt;
    glanceCarouselFrame.reset();
    if (glanceCarouselPage.get() != 0) glanceCarouselPage = 0;
    const auto sections = m_model.visibleSections(expandedPage->rawValue, false);
    if (std::find(sections.begin(), sections.end(), IslandPageSection::widgets) != sections.end())
        refreshGlanceServices(false);
    syncPresentationStyle();
}

// The carousel stops at its ends instead of wrapping: on index 2 of three pages, a step of 1 gives
// 3, which is cut back to 2 and causes no assignment.
void IslandPresentation::stepGlanceCarousel(int step) {
    const int last = lastCarouselPage(m_model.glanceLayoutForPage(expandedPage->rawValue));
    const int next = std::min(std::max(glanceCarouselPage.get() + step, 0), last);
    if (next != glanceCarouselPage.get()) glanceCarouselPage = next;
}

void IslandPresentation::clampGlanceCarouselPage() {
    const int last = lastCarouselPage(m_model.glanceLayoutForPage(expandedPage->rawValue));
    if (glanceCarouselPage.get() > last) glanceCarouselPage = last;
}

void IslandPresentation::savePageResumeContext(double now) {
    PageResumeContext context;
    context.page = expandedPage.get();
    context.carouselPage = glanceCarouselPage.get();
    context.settingsSection = settingsSection.get();
    // The expanded title lives in a shared disclosure object, so it is saved only while a settings
    // section is open here.
    if (settingsSection.get()) context.expandedSettingsSection = SettingsSectionDisclosure::shared().expandedTitle.get();
    context.crownSlot = activeCrownSlot.get();
    context.quickActionTile = activeQuickActionTile.get();
    context.windowShelfTile = activeWindowShelfTile.get();
    context.filesOpen = isFilesOpen.get();
    context.passwordsOpen = isPasswordsOpen.get();
    context.notificationCenterOpen = isNotificationCenterOpen.get();
    pageResumeState.save(std::move(context), now);
}

void IslandPresentation::restorePageResumeContext(double now) {
    const auto saved = pageResumeState.takeDestination(now, m_model.pageResumeDuration.get());
    if (!saved) return;
    if (contains(m_model.pageIDs(), saved->page)) {
        // expandedPageDidChange puts the carousel back to 0, so the carousel page is assigned
        // after the page.
        expandedPage = saved->page;
        glanceCarouselPage = saved->carouselPage;
    } else {
        expandedPage = ExpandedPage(m_model.defaultPageID());
        glanceCarouselPage = 0;
    }
    // The layout may have shrunk since the save: a saved index of 3 with two carousel pages left
    // becomes 1.
    clampGlanceCarouselPage();
    activeCrownSlot = saved->crownSlot;
    if (const auto& tile = saved->quickActionTile) {
        const auto& tiles = m_model.tiles.get();
        // The tile is looked up by ID so that the model's present copy is used. A saved tile that
        // is gone from the model survives only if its role is app; otherwise the active tile is
        // cleared.
        const auto current = std::find_if(tiles.begin(), tiles.end(), [&](const Tile& t) { return t.id == tile->id; });
        if (current != tiles.end()) activeQuickActionTile = *current;
        else activeQuickActionTile = tile->dynamicRole == TileDynamicRole::app ? tile : std::nullopt;
    }
    activeWindowShelfTile = saved->windowShelfTile;
    isFilesOpen = saved->filesOpen;
    if (saved->filesOpen) lastFilesPresentation = m_self;
    setPasswordsOpen(saved->passwordsOpen);
    isNotificationCenterOpen = saved->notificationCenterOpen;
    settingsSection = saved->settingsSection;
    if (saved->settingsSection && saved->expandedSettingsSection)
        SettingsSectionDisclosure::shared().expand(*saved->expandedSettingsSection);
}

}
