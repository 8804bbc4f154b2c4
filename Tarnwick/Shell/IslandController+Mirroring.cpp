// The islands' layout triggers and, in the mirror expansion mode, the copying of one island's interaction
// state to the others.
#include <algorithm>
#include <variant>

#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Glances/RemindersGlanceService.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Shell/IslandController.hpp"
#include "Tarnwick/SystemServices/DisplaySettings.hpp"

namespace tarnwick {

namespace {

using Pulse = std::monostate;

bool sameTile(const std::optional<Tile>& a, const std::optional<Tile>& b) {
    return a.has_value() == b.has_value() && (!a || a->id == b->id);
}

// Assigns the source's value through the target's setter (so its change handling runs) when they differ.
template <class T, class Same>
bool mirrorInto(Published<T>& target, const Published<T>& source, Same same) {
    if (same(target.get(), source.get())) return false;
    target = source.get();
    return true;
}

template <class T> bool mirrorInto(Published<T>& target, const Published<T>& source) {
    return mirrorInto(target, source, [](const T& a, const T& b) { return a == b; });
}

}

void IslandController::bindLayoutTriggers() {
    auto& tokens = m_bindings.presentationCancellables;
    tokens.clear();
    std::weak_ptr<IslandController> weak = weak_from_this();
    // Every assignment, also of an equal value, asks for a layout and, once stored, a key-window decision.
    const auto trigger = [weak](const auto&) {
        if (auto self = weak.lock()) self->schedulePositionRefresh();
        MainQueue::shared().async([weak] {
            if (auto self = weak.lock()) self->updateKeyWindow();
        });
    };
    const auto signal = [](const auto&) { return Pulse {}; };

    for (const auto& presentation : presentations()) {
        IslandPresentation& p = *presentation;
        const auto on = [&](const auto& property) { tokens += property.publisher().dropFirst().sink(trigger); };
        on(p.presentationStyle);
        on(p.activeCrownSlot);
        on(p.wifiPanelHeight);
        on(p.notificationHoverState);
        on(p.expandedPage);
        on(p.isArrangingSections);
        on(p.isEditingGlanceLayout);
        on(p.isWeatherSettingsPopoverOpen);
        on(p.isPageEditorOpen);
        on(p.editingPage);
        on(p.isEditingPages);
        on(p.isEditingActionDock);
        on(p.editingActionDockTileID);
        on(p.isEditingHomeActions);
        on(p.editingHomeActionTileID);
        on(p.activeQuickActionTile);
        on(p.activeWindowShelfTile);
        on(p.recentAppsDockActionTile);
        on(p.isFilesOpen);
        on(p.filesSession->isScrolledForMoreFiles);
        // The fitted height is measured on every layout pass: only a new height counts.
        tokens += p.filesSession->fittedContentHeight.publisher().removeDuplicates().dropFirst().sink(trigger);
        on(p.isPasswordsOpen);
        on(p.windowShelfFittedPaneWidth);
        on(p.isEditingQuickActions);
        on(p.isNotificationCenterOpen);
        on(p.settingsSection);
        on(p.settingsContentHeight);
        on(p.setupStep);
        on(p.navigationLesson);
        on(p.featurePractice);
        on(p.learningIntroTopic);
        on(p.practiceFiles);
        on(p.learningLibraryPresented);
        on(p.crownEditorLane);
        on(p.isRecentAppsExpanded);

        // The docks' widths change on every animation frame; only adaptive opacity, which samples behind
        // the island, needs the settled width.
        tokens += merge(p.settingsNavigationDock.width.publisher().dropFirst(),
                        p.actionNavigationDock.width.publisher().dropFirst())
                      .debounce(0.06)
                      .sink([weak](double) {
                          auto self = weak.lock();
                          if (!self) return;
                          const IslandViewModel& model = *self->m_model;
                          if (model.surfacePreferences->settingsForMode(model.prefersDarkAppearance()).adaptiveOpacityEnabled)
                              self->schedulePositionRefresh();
                      });
        tokens += merge(p.presentationStyle.publisher().map(signal).dropFirst(),
                        p.expandedPage.publisher().map(signal).dropFirst())
                      .sink([weak](Pulse) {
                          MainQueue::shared().async([weak] {
                              if (auto self = weak.lock()) self->m_model->refreshSamplingDemand();
                          });
                      });
        // Once the last open island closed, what it alone needed goes back after a pause; an opening keeps it.
        tokens += p.presentationStyle.publisher().dropFirst().sink([weak](IslandPresentation::PresentationStyle) {
            MainQueue::shared().async([weak] {
                auto self = weak.lock();
                if (!self || !self->m_hasStarted) return;
                if (self->anyIslandExpanded() != self->m_anyIslandOpen) self->scheduleMemoryGiveBack();
            });
        });
        // A reminder being composed ends once no island is open any more.
        tokens += p.presentationStyle.publisher().dropFirst().sink([weak](IslandPresentation::PresentationStyle) {
            MainQueue::shared().async([weak] {
                auto self = weak.lock();
                if (!self) return;
                auto& composing = self->m_model->remindersGlance->isComposing;
                if (!composing.get()) return;
                for (const auto& sp : self->m_screenPanels)
                    if (sp.presentation->isExpanded()) return;
                composing = false;
            });
        });
    }
}

void IslandController::bindMirroring() {
    auto& tokens = m_bindings.mirrorCancellables;
    tokens.clear();
    if (m_displaySettings.expansionMode.get() != DisplaySettings::ExpansionMode::mirror) return;
    std::weak_ptr<IslandController> weak = weak_from_this();
    for (const auto& presentation : presentations()) {
        IslandPresentation& p = *presentation;
        std::weak_ptr<IslandPresentation> source = presentation;
        const auto on = [&](const auto& property) {
            tokens += property.publisher().dropFirst().sink([weak, source](const auto&) {
                if (auto self = weak.lock()) self->requestMirror(source, self->m_bindings.isApplyingMirror);
            });
        };
        on(p.presentationStyle);
        on(p.isPinned);
        on(p.activeCrownSlot);
        on(p.expandedPage);
        on(p.glanceCarouselPage);
        on(p.isArrangingSections);
        on(p.isEditingGlanceLayout);
        on(p.editingGlanceModule);
        on(p.isEditingHomeActions);
        on(p.editingHomeActionTileID);
        on(p.activeQuickActionTile);
        on(p.activeWindowShelfTile);
        on(p.isFilesOpen);
        on(p.isPasswordsOpen);
        on(p.isEditingQuickActions);
        on(p.isNotificationCenterOpen);
        on(p.settingsSection);
        on(p.crownEditorLane);
        on(p.isRecentAppsExpanded);
    }
}

void IslandController::requestMirror(const std::weak_ptr<IslandPresentation>& source, bool isEcho) {
    // Every change queues its own request, read once the new value is stored. An echo of a pass runs
    // after it, possibly behind a newer change on the pass's source: it copies nothing, or it would
    // put the target's older state back on the source.
    std::weak_ptr<IslandController> weak = weak_from_this();
    MainQueue::shared().async([weak, source, isEcho] {
        auto self = weak.lock();
        auto p = source.lock();
        if (!self || !p || self->m_bindings.isApplyingMirror) return;
        const auto& panels = self->m_screenPanels;
        if (std::none_of(panels.begin(), panels.end(), [&](const ScreenPanel& sp) { return sp.presentation == p; }))
            return;
        self->applyMirror(*p, !isEcho);
    });
}

void IslandController::applyMirror(IslandPresentation& s, bool copiesState) {
    m_bindings.isApplyingMirror = true;
    for (const auto& target : presentations()) {
        if (target.get() == &s) continue;
        IslandPresentation& t = *target;
        // 1: an editor the source has left, or whose page the source no longer shows.
        if (t.isPageEditorOpen.get() && !s.isPageEditorOpen.get()
            && (t.expandedPage.get() != s.expandedPage.get() || !s.isShowingHome() || s.isArrangingSections.get()
                || s.isEditingHomeActions.get()))
            t.closePageEditor();
        // 2: an expansion spreads by waking the others; a collapse is each island's own.
        if (s.isExpanded() && s.windowSelectionExpansionGate == WindowSelectionExpansionGate::ready
            && t.windowSelectionExpansionGate != WindowSelectionExpansionGate::ready)
            prepareCommandTarget(t);
        if (!copiesState) continue;
        // A pinned island is an open one: its style follows the pin, as when it is pinned itself.
        if (mirrorInto(t.isPinned, s.isPinned)) t.syncPresentationStyle();
        mirrorInto(t.activeCrownSlot, s.activeCrownSlot);
        mirrorInto(t.expandedPage, s.expandedPage);
        mirrorInto(t.glanceCarouselPage, s.glanceCarouselPage);
        mirrorInto(t.isArrangingSections, s.isArrangingSections);
        mirrorInto(t.isEditingGlanceLayout, s.isEditingGlanceLayout);
        mirrorInto(t.editingGlanceModule, s.editingGlanceModule);
        mirrorInto(t.isEditingHomeActions, s.isEditingHomeActions);
        mirrorInto(t.editingHomeActionTileID, s.editingHomeActionTileID);
        mirrorInto(t.activeQuickActionTile, s.activeQuickActionTile, sameTile);
        mirrorInto(t.activeWindowShelfTile, s.activeWindowShelfTile, sameTile);
        // 14, 15: opening Files or Passwords on the source wakes the target first.
        if (t.isFilesOpen.get() != s.isFilesOpen.get()) {
            if (s.isFilesOpen.get()) prepareCommandTarget(t);
            t.isFilesOpen = s.isFilesOpen.get();
        }
        if (t.isPasswordsOpen.get() != s.isPasswordsOpen.get()) {
            if (s.isPasswordsOpen.get()) prepareCommandTarget(t);
            t.setPasswordsOpen(s.isPasswordsOpen.get());
        }
        if (mirrorInto(t.isEditingQuickActions, s.isEditingQuickActions))
            t.updateHeaderCommunicationPolicy(m_model->communicationActivity.get(), true);
        mirrorInto(t.isNotificationCenterOpen, s.isNotificationCenterOpen);
        mirrorInto(t.settingsSection, s.settingsSection);
        if (mirrorInto(t.crownEditorLane, s.crownEditorLane)) {
            if (t.crownEditorLane.get()) t.endWidgetAndSectionEditing();
            t.syncPresentationStyle();
        }
        mirrorInto(t.isRecentAppsExpanded, s.isRecentAppsExpanded);
    }
    m_bindings.isApplyingMirror = false;
}

}
