#include "Tarnwick/Presentation/IslandPresentation.hpp"

#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/Model/ShownIslandHooks.hpp"
#include "Tarnwick/Files/FileOperationCoordinator.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/Passwords/PasswordVault.hpp"
#include "Tarnwick/Presentation/IslandControllerHooks.hpp"

namespace tarnwick {

namespace {

// The model asks the shown islands through these, as it stands below the presentation.
void installShownIslandHooks() {
    if (ShownIslandHooks::activeCrownSlot) return;
    ShownIslandHooks::activeCrownSlot = [](const IslandPresentation& p) { return p.activeCrownSlot.get(); };
    ShownIslandHooks::observeCrownSlot = [](IslandPresentation& p, std::function<void()> changed) -> Cancellable {
        return p.activeCrownSlot.publisher().dropFirst().sink(
            [changed = std::move(changed)](const std::optional<EarSlot>&) { changed(); });
    };
    ShownIslandHooks::expandedPage = [](const IslandPresentation& p) -> std::optional<std::int64_t> {
        if (!p.isExpanded()) return std::nullopt;
        return p.expandedPage->rawValue;
    };
    ShownIslandHooks::collapseAfterWindowSelection = [](IslandPresentation& p) { p.collapseAfterWindowSelection(); };
    ShownIslandHooks::endSettingsAccessoryPreview = [](IslandPresentation& p, const Uuid& requestID) {
        const auto& preview = p.settingsAccessoryPreview.get();
        if (!preview || preview->requestID != requestID) return;
        p.settingsAccessoryPreview = std::nullopt;
        p.syncPresentationStyle();
    };
    ShownIslandHooks::resolveSettingsAccessoryPreview = [](IslandPresentation& p, const Uuid& requestID,
                                                          std::optional<std::string> accessoryID) {
        p.resolveSettingsAccessoryPreview(requestID, std::move(accessoryID));
    };
}

}

IslandPresentation::IslandPresentation(IslandViewModel& model, std::optional<NotchGeometry> g)
    : IslandPresentationGeometry(this), IslandPresentationHeader(this), IslandPresentationPanes(this),
      IslandPresentationPages(this), IslandPresentationEditing(this), IslandPresentationDocks(this),
      IslandPresentationSettingsPane(this), IslandPresentationLearning(this), IslandPresentationPractice(this),
      IslandPresentationPointer(this), m_model(model), m_self(std::make_shared<IslandPresentation*>(this)) {
    installShownIslandHooks();
    practicedTopics = loadPracticedTopics(UserDefaults::standard());
    if (g) geometry = *g;
    installChangeReactions();
    // The only reaction that runs while the presentation is made: from page 1 to the default page.
    expandedPage = ExpandedPage(m_model.defaultPageID());
    installSubscriptions();
}

IslandPresentation::~IslandPresentation() {
    // Pending work items only hold the presentation weakly; they find nothing once it is gone.
    if (collapseWorkItem) collapseWorkItem->detach();
    if (headerCommunicationExpiration) headerCommunicationExpiration->detach();
    m_self.reset();
}

std::function<void()> IslandPresentation::weakly(std::function<void(IslandPresentation&)> fn) const {
    return [weak = std::weak_ptr<IslandPresentation*>(m_self), fn = std::move(fn)] {
        if (auto self = weak.lock()) fn(**self);
    };
}

void IslandPresentation::installChangeReactions() {
    presentationStyle.onDidSet([this](PresentationStyle old) { presentationStyleDidChange(old); });
    isPinned.onDidSet([this](bool old) {
        if (old != isPinned.get()) recordNavigationLessonEvent({ LessonEvent::Kind::pinChanged, isPinned.get() });
    });
    activeCrownSlot.onDidSet([this](const auto& old) { activeCrownSlotDidChange(old); });
    expandedPage.onDidSet([this](ExpandedPage old) { expandedPageDidChange(old); });
    isResizingCombinedMenu.onDidSet([this](bool) { syncPresentationStyle(); });
    activeDetachedDockMenu.onDidSet([this](const auto&) { syncPresentationStyle(); });
    isPageEditorOpen.onDidSet([this](bool) { syncPresentationStyle(); });
    isFilesDragTargeted.onDidSet([this](bool) { syncPresentationStyle(); });
    isArrangingSections.onDidSet([this](bool) { isArrangingSectionsDidChange(); });
    isEditingGlanceLayout.onDidSet([this](bool old) { isEditingGlanceLayoutDidChange(old); });
    isWeatherSettingsPopoverOpen.onDidSet([this](bool) { updatePolicy(); });
    isEditingQuickActions.onDidSet([this](bool) { updatePolicy(); });
    isEditingHomeActions.onDidSet([this](bool) { isEditingHomeActionsDidChange(); });
    editingHomeActionTileID.onDidSet([this](const auto&) { editingHomeActionTileIDDidChange(); });
    isNotificationCenterOpen.onDidSet([this](bool) { isNotificationCenterOpenDidChange(); });
    recentAppsDockActionTile.onDidSet([this](const auto&) { recentAppsDockMenuHoverDismissal.idleDeadline.reset(); });
    activePrimaryDock.onDidSet([this](const auto& old) { activePrimaryDockDidChange(old); });
    isEditingPages.onDidSet([this](bool old) {
        if (old == isEditingPages.get()) return;
        recordNavigationLessonEvent({ LessonEvent::Kind::pageEditingChanged, isEditingPages.get() });
        syncPresentationStyle();
    });
    isEditingActionDock.onDidSet([this](bool old) {
        if (old == isEditingActionDock.get()) return;
        recordNavigationLessonEvent({ LessonEvent::Kind::actionEditingChanged, isEditingActionDock.get() });
        syncPresentationStyle();
    });
    settingsSection.onDidSet([this](const auto& old) { settingsSectionDidChange(old); });
    crownEditorLane.onDidSet([this](const auto&) {
        if (crownEditorLane.get()) endWidgetAndSectionEditing();
        syncPresentationStyle();
    });
    activeQuickActionTile.onDidSet([this](const auto&) { activeQuickActionTileDidChange(); });
    activeWindowShelfTile.onDidSet([this](const auto& old) { activeWindowShelfTileDidChange(old); });
    isFilesOpen.onDidSet([this](bool old) { isFilesOpenDidChange(old); });
    isPasswordsOpen.onDidSet([this](bool old) {
        if (old != isPasswordsOpen.get()) syncPresentationStyle();
    });
}

void IslandPresentation::installSubscriptions() {
    pageLibraryCancellable = m_model.pageLibrary.publisher().dropFirst().receiveOnMain().sink(
        [weak = std::weak_ptr<IslandPresentation*>(m_self)](const IslandPageLibrary&) {
            if (auto self = weak.lock()) (*self)->ensureExpandedPageExists();
        });
    filesInteractionCancellable = filesSession->keepsIslandOpen.publisher().dropFirst().receiveOnMain().sink(
        [weak = std::weak_ptr<IslandPresentation*>(m_self)](bool) {
            if (auto self = weak.lock()) (*self)->syncPresentationStyle();
        });
    const auto& s = *filesSession;
    filesHeaderInteractionCancellable =
        combineLatest(s.isFilterEditing.publisher(), s.showsSources.publisher(), s.showsMore.publisher(),
                      s.isArrangingTray.publisher())
            .map([](const std::tuple<bool, bool, bool, bool>& f) {
                return std::get<0>(f) || std::get<1>(f) || std::get<2>(f) || std::get<3>(f);
            })
            .removeDuplicates()
            .dropFirst()
            .receiveOnMain()
            .sink([weak = std::weak_ptr<IslandPresentation*>(m_self)](bool) {
                if (auto self = weak.lock()) (*self)->updatePolicy();
            });
    // Attached to the shared coordinator once the Files area has made it; openFiles attaches otherwise.
    if (auto* shared = FileOperationCoordinator::sharedIfMade()) filesSession->observeOperations(*shared);
    filesConflictCancellable = filesSession->hasPendingConflict.publisher().removeDuplicates().receiveOnMain().sink(
        [weak = std::weak_ptr<IslandPresentation*>(m_self)](bool pending) {
            auto self = weak.lock();
            if (!self || !pending) return;
            IslandPresentation& p = **self;
            if (!p.filesSession->hasPendingConflict.get() || !IslandControllerHooks::presentations) return;
            const auto panels = IslandControllerHooks::presentations();
            const auto onPanel = [&](const IslandPresentation* candidate) {
                return std::any_of(panels.begin(), panels.end(),
                                   [&](const auto& sp) { return sp.get() == candidate; });
            };
            if (!onPanel(&p)) return;
            const auto last = lastFilesPresentation.lock();
            if (!last || *last == &p || !onPanel(*last)) p.openFiles();
        });
    passwordsInteractionCancellable = PasswordVault::shared().keepsActionsOpen.publisher().dropFirst().receiveOnMain().sink(
        [weak = std::weak_ptr<IslandPresentation*>(m_self)](bool) {
            auto self = weak.lock();
            if (!self) return;
            (*self)->syncPresentationStyle();
            (*self)->updatePolicy();
        });
    tilesCancellable = m_model.tiles.publisher().receiveOnMain().sink(
        [weak = std::weak_ptr<IslandPresentation*>(m_self)](const std::vector<Tile>&) {
            auto self = weak.lock();
            if (!self) return;
            IslandPresentation& p = **self;
            const auto& editing = p.editingHomeActionTileID.get();
            if (!editing) return;
            const auto& tiles = p.m_model.tiles.get();
            if (std::none_of(tiles.begin(), tiles.end(), [&](const Tile& t) { return t.id == *editing; }))
                p.editingHomeActionTileID = std::nullopt;
        });
}

void IslandPresentation::requestStateSync() const {
    if (IslandControllerHooks::scheduleStateSync) IslandControllerHooks::scheduleStateSync();
}

std::shared_ptr<FilesTrayStore> IslandPresentation::filesStore() const {
    if (const auto& practice = practiceFiles.get()) return practice->store;
    return FilesTrayStore::shared();
}

FileOperationCoordinator& IslandPresentation::filesOperations() const {
    if (const auto& practice = practiceFiles.get()) return *practice->operations;
    return FileOperationCoordinator::shared();
}

PasswordVault& IslandPresentation::vaultInUse() const {
    if (const auto& vault = practiceVault.get()) return *vault;
    return PasswordVault::shared();
}

}
