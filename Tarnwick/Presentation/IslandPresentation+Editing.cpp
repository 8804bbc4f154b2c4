/*
 * Starts and ends the editing modes: arranging sections, glance layout, home actions, the page
 * editor, the crown lane and the two docks. The begin and open methods close competing panes and
 * editors first and turn their own mode on afterwards. The DidChange methods then keep dependent
 * modes in step, since glance editing lives inside section arranging, and sync the presentation
 * style. The close and end methods test the state before writing it, so calling them when nothing
 * is open does little or nothing.
 */
#include <algorithm>

#include "Tarnwick/Presentation/IslandPresentation.hpp"

namespace tarnwick {

void IslandPresentation::closeWeatherPopover() {
    if (!isWeatherSettingsPopoverOpen.get()) return;
    isWeatherSettingsPopoverOpen = false;  // its reaction re-evaluates the header policy
}

void IslandPresentation::endWidgetEditing() {
    if (isEditingGlanceLayout.get()) isEditingGlanceLayout = false;
}

void IslandPresentation::endWidgetAndSectionEditing() {
    closeWeatherPopover();
    endWidgetEditing();
    if (!isArrangingSections.get()) return;
    isArrangingSections = false;
    endWidgetEditing();
    syncPresentationStyle();
    updatePolicy();
}

void IslandPresentation::isArrangingSectionsDidChange() {
    if (!isArrangingSections.get()) endWidgetEditing();
    syncPresentationStyle();
    updatePolicy();
}

void IslandPresentation::isEditingGlanceLayoutDidChange(bool old) {
    const bool editing = isEditingGlanceLayout.get();
    // Remembered so that ending reports the page where editing began, even if expandedPage has
    // moved on by then.
    if (editing) editingGlancePage = expandedPage.get();
    // Glance editing needs arranging to be on; when arranging goes off,
    // isArrangingSectionsDidChange ends glance editing in turn.
    if (editing && !isArrangingSections.get()) isArrangingSections = true;
    syncPresentationStyle();
    if (editing != old) m_model.setGlanceEditing(editing, editingGlancePage.rawValue, glanceEditorID);
    if (editing) {
        syncEditingGlanceModule(std::nullopt);
        return;
    }
    closeWeatherPopover();
    if (editingGlanceModule.get()) editingGlanceModule = std::nullopt;
}

// Picks the module to edit: the preferred one if the page holds it, else the current one, else the
// first on the visible carousel page, else the first on any page, else none.
void IslandPresentation::syncEditingGlanceModule(std::optional<GlanceModule> preferring) {
    const GlanceLayout layout = m_model.glanceLayoutForPage(expandedPage->rawValue);
    std::vector<GlanceModule> modules;
    for (const auto& page : layout.pages)
        for (const auto& entry : page) modules.push_back(entry.module);
    auto holds = [&](const std::optional<GlanceModule>& m) { return m && std::find(modules.begin(), modules.end(), *m) != modules.end(); };
    std::optional<GlanceModule> choice = holds(preferring) ? preferring : editingGlanceModule.get();
    if (!holds(choice)) {
        choice.reset();
        if (!layout.pages.empty()) {
            // With 3 pages a carousel index of 5 becomes 2. The empty check must come first,
            // because no pages would give clamp an upper bound of -1, below its lower bound.
            const int page = std::clamp(glanceCarouselPage.get(), 0, int(layout.pages.size()) - 1);
            if (!layout.pages[page].empty()) choice = layout.pages[page].front().module;
        }
        if (!choice && !modules.empty()) choice = modules.front();
    }
    if (editingGlanceModule.get() != choice) editingGlanceModule = choice;
}

void IslandPresentation::isEditingHomeActionsDidChange() {
    if (isEditingHomeActions.get()) endWidgetAndSectionEditing();
    syncPresentationStyle();
    updatePolicy();
}

void IslandPresentation::editingHomeActionTileIDDidChange() {
    if (editingHomeActionTileID.get()) {
        closeWeatherPopover();
        endWidgetEditing();
        if (isArrangingSections.get()) isArrangingSections = false;
    }
    syncPresentationStyle();
}

void IslandPresentation::openCrownEditorLane(EarPosition lane) {
    closePageEditor();
    closeCoveringPanes();
    closeFiles();
    endHomeActionEditing();
    endWidgetAndSectionEditing();
    closeSettings();
    crownEditorLane = lane;
    if (crownEditorLane.get()) endWidgetAndSectionEditing();
    syncPresentationStyle();
}

void IslandPresentation::beginEditingHomeActions() {
    // Looked up before anything closes, so without a page for the actions section the screen stays
    // as it was.
    const auto page = m_model.pageID(IslandPageSection::actions, expandedPage->rawValue);
    if (!page) return;
    closeCoveringPanes();
    closeFiles();
    closeEditors();
    closeSettings();
    expandedPage = ExpandedPage(*page);
    isEditingHomeActions = true;
}

void IslandPresentation::beginEditingHomeAction(const Uuid& tileID) {
    const auto& tiles = m_model.tiles.get();
    if (std::none_of(tiles.begin(), tiles.end(), [&](const Tile& t) { return t.id == tileID; })) return;
    // Checked here as well because beginEditingHomeActions returns nothing: without a page it
    // would not start, and the tile ID would be set with no mode on.
    if (!m_model.pageID(IslandPageSection::actions, expandedPage->rawValue)) return;
    beginEditingHomeActions();
    editingHomeActionTileID = tileID;
}

void IslandPresentation::beginArrangingSections(ExpandedPage page) {
    const auto ids = m_model.pageIDs();
    if (std::find(ids.begin(), ids.end(), page.rawValue) == ids.end()) return;
    closePageEditor();
    closeCoveringPanes();
    closeFiles();
    endHomeActionEditing();
    crownEditorLane = std::nullopt;
    syncPresentationStyle();
    closeSettings();
    closeWeatherPopover();
    // Glance editing survives when the page stays the same; otherwise it ends before expandedPage
    // moves.
    if (page != expandedPage.get()) endWidgetEditing();
    expandedPage = page;
    isArrangingSections = true;
}

// With no page it drafts a new one with a default symbol and no sections; with a page it edits
// that one and leaves the drafts empty. Deletion is confirmed only for a known page that the
// library allows to be deleted.
void IslandPresentation::openPageEditor(std::optional<ExpandedPage> page, bool deletionRequested) {
    const auto ids = m_model.pageIDs();
    bool confirm = false;
    if (page) {
        if (std::find(ids.begin(), ids.end(), page->rawValue) == ids.end()) return;
        confirm = deletionRequested && m_model.pageLibrary->canDelete(page->rawValue);
    }
    // Already open on the same target: just the confirmation flag may change, so drafts in
    // progress are kept.
    if (isPageEditorOpen.get() && editingPage.get() == page) {
        if (isConfirmingPageDeletion.get() != confirm) isConfirmingPageDeletion = confirm;
        return;
    }
    activateFromInteraction();
    closeCoveringPanes();
    closeFiles();
    closePasswords();
    endHomeActionEditing();
    // Must run before the fields below are set, because it goes through closePageEditor, which
    // clears the drafts, the edited page and the confirmation.
    closeEditors();
    closeSettings();
    if (!page) {
        pageEditorDraftSymbol = std::string("square.grid.2x2");
        pageEditorDraftSections = std::vector<IslandPageSection> {};
    } else {
        expandedPage = *page;
        pageEditorDraftSymbol = std::nullopt;
        pageEditorDraftSections = std::nullopt;
    }
    editingPage = page;
    isConfirmingPageDeletion = confirm;
    isPageEditorOpen = true;
    primaryDockHoverDismissal.idleDeadline.reset();
    syncPresentationStyle();
}

void IslandPresentation::closePageEditor() {
    if (isPageEditorOpen.get()) {
        isPageEditorOpen = false;
        primaryDockHoverDismissal.idleDeadline.reset();
        syncPresentationStyle();
    }
    if (isConfirmingPageDeletion.get()) isConfirmingPageDeletion = false;
    if (editingPage.get()) editingPage = std::nullopt;
    if (pageEditorDraftSymbol.get()) pageEditorDraftSymbol = std::nullopt;
    if (pageEditorDraftSections.get()) pageEditorDraftSections = std::nullopt;
}

// Leaves home-action and dock editing alone; callers that must end those do so themselves.
void IslandPresentation::closeEditors() {
    closePageEditor();
    closeWeatherPopover();
    if (crownEditorLane.get()) {
        crownEditorLane = std::nullopt;
        syncPresentationStyle();
    }
    endWidgetAndSectionEditing();
}

void IslandPresentation::beginDockEditing(bool pages) {
    Published<bool>& mode = pages ? isEditingPages : isEditingActionDock;
    if (mode.get()) return;
    // The two dock modes exclude each other, so the other one ends first.
    if (pages) endActionDockEditing();
    else endPageEditing();
    activateFromInteraction();
    closeCoveringPanes();
    closeFiles();
    closePasswords();
    isEditingHomeActions = false;
    editingHomeActionTileID = std::nullopt;
    closeEditors();
    closeSettings();
    auto& navigation = pages ? pageNavigationDock : actionNavigationDock;
    navigation.exitTask.reset();
    navigation.setExpanded(true, false);
    mode = true;
}

void IslandPresentation::beginPageEditing() { beginDockEditing(true); }

void IslandPresentation::beginActionDockEditing() { beginDockEditing(false); }

void IslandPresentation::endPageEditing() {
    // The page editor can be open without this mode, and then it still has to be closed.
    if (!isEditingPages.get() && !isPageEditorOpen.get()) return;
    closePageEditor();
    isEditingPages = false;
}

void IslandPresentation::endActionDockEditing() {
    if (!isEditingActionDock.get()) return;
    editingActionDockTileID = std::nullopt;
    isEditingActionDock = false;
}

void IslandPresentation::beginGlanceModuleEditing(GlanceModule module, ExpandedPage page, bool usesCurrentPage) {
    const auto found =
        m_model.pageID(IslandPageSection::widgets, (usesCurrentPage ? expandedPage.get() : page).rawValue);
    // Without a page for widgets there is nothing to arrange, so the open surfaces close and the
    // editor starts a new page.
    if (!found) {
        closeSettings();
        activeCrownSlot = std::nullopt;
        activeQuickActionTile = std::nullopt;
        activeWindowShelfTile = std::nullopt;
        isNotificationCenterOpen = false;
        crownEditorLane = std::nullopt;
        syncPresentationStyle();
        closeFiles();
        closePasswords();
        openPageEditor(std::nullopt, false);
        return;
    }
    beginArrangingSections(ExpandedPage(*found));
    if (isWeatherSettingsPopoverOpen.get() && module != GlanceModule::weather) closeWeatherPopover();
    // Set before editing turns on: that change calls syncEditingGlanceModule with no preference,
    // which keeps this module if the page holds it and otherwise picks another.
    editingGlanceModule = module;
    isEditingGlanceLayout = true;
}

void IslandPresentation::setResizingCombinedMenu(bool resizing) { isResizingCombinedMenu = resizing; }

}
