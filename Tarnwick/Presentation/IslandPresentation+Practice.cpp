/*
 * Runs hands-on practice for a learning topic with sample files, a practice vault or practice
 * panels in place of the user's own data. startFeaturePractice closes what is open, prepares the
 * topic and then subscribes to state changes, which are turned into signals for
 * recordPracticeSignal. finishFeaturePractice credits the topic and decides where the user goes
 * next, while endFeaturePractice does the teardown. Subscriptions refer to the presentation weakly
 * and last as long as the collection that holds them. The Files part also serves the navigation
 * lesson.
 */
#include <algorithm>
#include <map>

#include "Foundation/Logger.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/Task.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockManager.hpp"
#include "Tarnwick/Files/FileOperationCoordinator.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/LockScreen/LockScreenWidgetService.hpp"
#include "Tarnwick/Passwords/PasswordVault.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Files/FilesHooks.hpp"

namespace tarnwick {

namespace {

using PS = IslandPracticeSignal;
constexpr double previewPanelPollInterval = 0.4;

const Logger& practiceLog() {
    static const Logger log("com.tarnwick.island", "practice");
    return log;
}

// Adds the samples to the sandbox's tray, then opens Files when the sandbox is still the one in use.
Task<void> loadPracticeSamples(std::weak_ptr<IslandPresentation*> weak, std::shared_ptr<FilesPracticeSandbox> sandbox,
                               bool open) {
    // The parameters are taken by value because the coroutine needs them after it resumes; the
    // sandbox must outlive the wait.
    auto adding = sandbox->store->addFiles(sandbox->sampleURLs);
    co_await adding;
    // Locked only after the wait, so loading does not keep the presentation alive. With open false
    // the samples are still added, but Files is not opened and no subscriptions are installed
    // here.
    auto self = weak.lock();
    if (!self || !open) co_return;
    IslandPresentation& p = **self;
    // A reset or a newer sandbox during loading changes practiceFiles, and this older task must
    // then leave the Files pane alone.
    if (p.practiceFiles.get() != sandbox) co_return;
    p.openFiles();
    p.installPracticeFilesSubscriptions();
}

template <class T> Publisher<T> onMain(const Published<T>& field) { return field.publisher().receiveOnMain(); }

}

// Replaces an earlier sandbox and points the Files session at the new one. True means that the
// sandbox exists, not that its samples are there yet, as they are added by a task. False means
// that no folder could be made, and the session is left as resetPracticeFiles put it.
bool IslandPresentation::preparePracticeFiles(bool open) {
    resetPracticeFiles();
    auto made = FilesPracticeSandbox::create();
    if (!made) {
        practiceLog().error("The practice Files folder could not be made: {}",
                            privateValue(made.error().localizedDescription()));
        return false;
    }
    auto sandbox = *made;
    practiceFiles = sandbox;
    filesSession->resetForClose();
    // The session follows the sandbox's own file operations until resetPracticeFiles hands it back
    // to the shared coordinator.
    filesSession->observeOperations(*sandbox->operations);
    filesSession->destinationURL = sandbox->organized;
    loadPracticeSamples(m_self, sandbox, open);
    return true;
}

void IslandPresentation::installPracticeFilesSubscriptions() {
    // The navigation lesson and feature practice keep separate collections, so the subscriptions
    // go to whichever is running. practiceFiles must be set before this method is called.
    auto& keep = navigationLesson.get() ? navigationPracticeCancellables : featurePracticeCancellables;
    const auto weak = std::weak_ptr<IslandPresentation*>(m_self);
    keep.push_back(onMain(filesSession->selectedIDs).sink([weak](const std::set<Uuid>& selection) {
        if (auto self = weak.lock(); self && !selection.empty()) (*self)->recordPracticeSignal(PS::fileSelected);
    }));
    // Holds the last seen name for each ID, filled in advance with the present entries. A rename
    // is a known ID with a different name: an entry going from "a.txt" to "b.txt" signals, while a
    // new ID is only remembered.
    auto names = std::make_shared<std::map<Uuid, std::string>>();
    for (const auto& entry : practiceFiles.get()->store->entries.get()) (*names)[entry.id] = entry.name;
    keep.push_back(onMain(practiceFiles.get()->store->entries).sink([weak, names](const std::vector<FilesTrayEntry>& entries) {
        bool renamed = false;
        std::map<Uuid, std::string> next;
        for (const auto& entry : entries) {
            const auto before = names->find(entry.id);
            if (before != names->end() && before->second != entry.name) renamed = true;
            next[entry.id] = entry.name;
        }
        *names = std::move(next);
        if (auto self = weak.lock(); self && renamed) (*self)->recordPracticeSignal(PS::fileRenamed);
    }));
    // The preview panel is polled, so one opened and closed between two ticks can go unnoticed.
    // The common run loop mode keeps the timer firing during event tracking.
    auto timer = std::make_shared<Timer>(Timer::scheduled(
        previewPanelPollInterval, true, 0,
        [weak] {
            if (auto self = weak.lock(); self && FilesHooks::isPreviewPanelVisible())
                (*self)->recordPracticeSignal(PS::filePreviewed);
        },
        RunLoopMode::common));
    // The timer repeats, so it is tied to the collection: cancelling this entry invalidates it.
    keep.push_back(Cancellable([timer] { timer->invalidate(); }));
}

void IslandPresentation::resetPracticeFiles() {
    auto sandbox = practiceFiles.get();
    if (!sandbox) return;
    // Cleared first, so a sample task still running no longer finds its sandbox in use. The local
    // pointer keeps the sandbox alive until its items are dealt with below. Without a sandbox the
    // method does nothing, so callers need not check.
    practiceFiles.set(nullptr);
    filesSession->resetForClose();
    filesSession->destinationURL = std::nullopt;
    if (auto* shared = FileOperationCoordinator::sharedIfMade()) filesSession->observeOperations(*shared);
    else filesSession->stopObservingOperations();  // openFiles attaches it to the shared one
    // What the user moved into the sandbox during the lesson is theirs: it goes to the Trash, not away, and
    // what the Trash refuses stays where it is.
    for (const auto& kept : sandbox->trashUserItemsAndRemove())
        practiceLog().error("An item left in the practice Files folder could not go to the Trash and was kept: {}",
                            privateValue(kept.string()));
}

void IslandPresentation::startFeaturePractice(IslandLearningTopic topic) {
    if (topic == IslandLearningTopic::navigation) {
        startNavigationLesson();
        return;
    }
    // Whatever lesson or practice is running is torn down first, since the new one uses the same
    // subscriptions and state.
    endNavigationLesson();
    endFeaturePractice();
    // Remembered so that finishFeaturePractice can lead back to the settings when practice began
    // during setup.
    featurePracticeStartedInSetup = setupStep->has_value();
    learningLibraryPresented = false;
    learningIntroTopic = std::nullopt;
    const std::string edge = edgeName(EdgeAppDockManager::shared().configuration->primaryEdge());
    const auto& lanes = m_model.crownLayout.get();
    // Only the left and right lanes count as the header when the task list is built.
    const auto inLane = [](const std::vector<EarSlot>& lane) {
        return std::find(lane.begin(), lane.end(), EarSlot::notifications) != lane.end();
    };
    const bool bellInHeader = inLane(lanes.left) || inLane(lanes.right);
    // Must be set before closeSettings: settingsSectionDidChange puts setup off when the settings
    // close with a setup step pending and no practice running.
    featurePractice = IslandFeaturePractice {
        topic, IslandFeaturePractice::defaultTasks(topic, edge, m_model.compactIslandExpandsOnHover.get(), bellInHeader), {}
    };
    closeSettings();
    closeFiles();
    closeEditors();
    closePrimaryDock();
    activeWindowShelfTile = std::nullopt;
    activeQuickActionTile = std::nullopt;
    isNotificationCenterOpen = false;
    activeCrownSlot = std::nullopt;
    m_model.beginPractice(topic);
    activateFromInteraction();
    switch (topic) {
    case IslandLearningTopic::widgets: expandedPage = ExpandedPage(2); break;
    case IslandLearningTopic::files:
        // Without a sandbox there is nothing to practise. No task is completed at this point, so
        // finishing here ends the practice without crediting the topic.
        if (!preparePracticeFiles(true)) {
            finishFeaturePractice();
            return;
        }
        break;
    case IslandLearningTopic::passwords:
        installPracticeVault();
        openPasswords();
        break;
    case IslandLearningTopic::apps: {
        // The current page is kept when no page has a recents section.
        if (const auto page = m_model.pageID(IslandPageSection::recents, expandedPage->rawValue))
            expandedPage = ExpandedPage(*page);
        EdgeAppDockManager::shared().startPractice(true);
        break;
    }
    case IslandLearningTopic::lockScreen:
        LockScreenWidgetService::shared().showPracticePanel();
        // Recorded directly, because the subscriptions for this topic only watch the widgets being
        // switched.
        recordPracticeSignal(PS::lockPreviewShown);
        break;
    default: break;
    }
    // Comes after the topic's preparation because the passwords branch needs the practice vault to
    // exist, and the panes closed above are not observed while they close.
    installPracticeSubscriptions(topic);
    syncPresentationStyle();
}

void IslandPresentation::installPracticeSubscriptions(IslandLearningTopic topic) {
    const auto weak = std::weak_ptr<IslandPresentation*>(m_self);
    auto& keep = featurePracticeCancellables;
    const auto record = [weak](PS signal) {
        if (auto self = weak.lock()) (*self)->recordPracticeSignal(signal);
    };
    // onTrue ignores a change to false, so closing something is not a signal. onChange disregards
    // the value and records each delivery.
    const auto onTrue = [record](PS signal) { return [record, signal](bool on) { if (on) record(signal); }; };
    const auto onChange = [record](PS signal) { return [record, signal](int) { record(signal); }; };
    switch (topic) {
    case IslandLearningTopic::widgets: {
        // Editing being off counts as done only once it has been seen on, so an initial false does
        // not complete the task.
        auto began = std::make_shared<bool>(false);
        keep.push_back(onMain(isEditingGlanceLayout).sink([record, began](bool editing) {
            if (editing) {
                *began = true;
                record(PS::widgetsArranging);
            } else if (*began) {
                record(PS::widgetsDone);
            }
        }));
        // The entries of all carousel pages are joined into one list, so moving a widget to
        // another carousel page can be compared like a move within one.
        auto last = std::make_shared<std::vector<GlanceEntry>>();
        for (const auto& page : m_model.glanceLayout->pages) last->insert(last->end(), page.begin(), page.end());
        keep.push_back(onMain(m_model.glanceLayout).sink([record, last](const GlanceLayout& layout) {
            std::vector<GlanceEntry> now;
            for (const auto& page : layout.pages) now.insert(now.end(), page.begin(), page.end());
            const auto modules = [](const std::vector<GlanceEntry>& entries) {
                std::vector<GlanceModule> m;
                for (const auto& e : entries) m.push_back(e.module);
                return m;
            };
            // A move is a different order of the same modules: A, B, C becoming B, A, C differs as
            // listed but matches once sorted. Adding or removing a module leaves the sorted lists
            // unequal and is not taken for a move.
            auto before = modules(*last), after = modules(now);
            const bool sameOrder = before == after;
            std::sort(before.begin(), before.end());
            std::sort(after.begin(), after.end());
            if (!sameOrder && before == after) record(PS::widgetMoved);
            // A resize is an entry whose module was there before with another span.
            const bool resized = std::any_of(now.begin(), now.end(), [&](const GlanceEntry& e) {
                return std::any_of(last->begin(), last->end(),
                                   [&](const GlanceEntry& o) { return o.module == e.module && !(o.span == e.span); });
            });
            if (resized) record(PS::widgetResized);
            *last = std::move(now);
        }));
        break;
    }
    case IslandLearningTopic::notifications:
        keep.push_back(practiceEvents().receiveOnMain().sink(record));
        keep.push_back(onMain(isNotificationCenterOpen).sink(onTrue(PS::notificationHistoryOpened)));
        // The practice card leaves the stage when the activity ends or when something other than a
        // practice sample takes its place.
        keep.push_back(onMain(m_model.communicationActivity).sink([weak](const std::optional<CommunicationActivity>& a) {
            if (auto self = weak.lock(); self && (!a || !isPracticeSample(*a))) (*self)->unstagePracticeCard();
        }));
        break;
    case IslandLearningTopic::passwords:
        if (const auto& vault = practiceVault.get()) {
            keep.push_back(onMain(vault->isUnlocked).sink(onTrue(PS::vaultUnlocked)));
            // dropFirst skips the count that exists at subscription, so only logins opened
            // afterwards are recorded.
            keep.push_back(vault->practiceOpenedCount.publisher().dropFirst().receiveOnMain().sink(onChange(PS::loginOpened)));
            keep.push_back(vault->practiceCopyCount.publisher().dropFirst().receiveOnMain().sink(onChange(PS::passwordCopied)));
        }
        break;
    case IslandLearningTopic::apps:
        keep.push_back(onMain(recentAppsDockActivity.isActive).sink(onTrue(PS::recentAppsShown)));
        keep.push_back(onMain(activeWindowShelfTile).sink([record](const std::optional<Tile>& tile) {
            if (tile) record(PS::windowShelfOpened);
        }));
        keep.push_back(practiceEvents().receiveOnMain().sink(record));
        keep.push_back(onMain(recentAppsDockActionTile).sink([record](const std::optional<Tile>& tile) {
            if (tile) record(PS::recentAppActionsShown);
        }));
        // A second way to the same signal: the actions of a recent app can also appear as an
        // active tile with the app role.
        keep.push_back(onMain(activeQuickActionTile).sink([record](const std::optional<Tile>& tile) {
            if (tile && tile->dynamicRole == TileDynamicRole::app) record(PS::recentAppActionsShown);
        }));
        keep.push_back(onMain(EdgeAppDockManager::shared().isRevealed).sink(onTrue(PS::edgeDockShown)));
        break;
    case IslandLearningTopic::lockScreen:
        // The present setting is skipped; after that, switching either on or off completes the
        // task.
        keep.push_back(LockScreenWidgetService::shared().isEnabled.publisher().dropFirst().receiveOnMain().sink(
            [record](bool) { record(PS::lockWidgetsSwitched); }));
        break;
    default: break;
    }
}

// Credits the topic if at least one task was completed, then ends the practice. If it began in
// setup and a step is still pending, general settings reopen and setup is not deferred; in the
// other cases deferSetup runs.
void IslandPresentation::finishFeaturePractice() {
    const auto& practice = featurePractice.get();
    if (!practice) return;
    if (practice->completedCount() >= 1) {
        // Copied, since practice refers to state that endFeaturePractice clears.
        const auto topic = practice->topic;
        recordPracticedTopic(topic);
        if (!triedTopics->contains(topic)) triedTopics.modify([&](auto& topics) { topics.insert(topic); });
    }
    if (featurePracticeStartedInSetup) {
        const auto step = setupStep.get();
        endFeaturePractice();
        if (step) {
            openSettings(SettingsSection::general);
            return;
        }
    } else {
        endFeaturePractice();
    }
    deferSetup();
}

// Undoes what startFeaturePractice set up, and returns at once when no practice is running, so a
// repeated call does no harm to the open panes.
void IslandPresentation::endFeaturePractice() {
    if (!featurePractice.get()) return;
    const auto topic = featurePractice.get()->topic;
    // Subscriptions go first, so that the closing of panes below is not recorded as practice. The
    // topic was copied above because featurePractice is emptied next, yet two of the later steps
    // depend on it.
    featurePracticeCancellables.clear();
    featurePractice = std::nullopt;
    if (isPracticeCardOnStage.get()) isPracticeCardOnStage = false;
    closeEditors();
    endPageEditing();
    endActionDockEditing();
    closePrimaryDock();
    leaveRecentAppsDockMenu();
    activeWindowShelfTile = std::nullopt;
    activeQuickActionTile = std::nullopt;
    closeFiles();
    resetPracticeFiles();
    releasePracticeVault();
    if (topic == IslandLearningTopic::lockScreen) LockScreenWidgetService::shared().hidePracticePanel();
    if (topic == IslandLearningTopic::apps) endEdgeDockPractice();
    m_model.endPractice();
    syncPresentationStyle();
}

bool IslandPresentation::isShowingNotificationsPractice() const {
    return (isShowingSetupStep() && setupStep.get() == IslandSetupStep::notifications)
        || learningIntroTopic.get() == IslandLearningTopic::notifications;
}

void IslandPresentation::stagePracticeCard(PracticeCardKind kind) {
    const auto& practice = featurePractice.get();
    // A running practice must be the notifications one; without a practice, the notifications
    // setup step or intro has to be showing.
    if (practice ? practice->topic != IslandLearningTopic::notifications : !isShowingNotificationsPractice()) return;
    if (isPracticeCardOnStage.get()) return;
    if (!reopenCommunication(kind)) return;
    isPracticeCardOnStage = true;
    // A running notifications practice already has this subscription from
    // installPracticeSubscriptions, so only the setup step and the intro need their own.
    if (!practice) {
        practiceCardStageCancellable = onMain(m_model.communicationActivity)
                                           .sink([weak = std::weak_ptr<IslandPresentation*>(m_self)](const auto& a) {
                                               if (auto self = weak.lock(); self && (!a || !isPracticeSample(*a)))
                                                   (*self)->unstagePracticeCard();
                                           });
    }
    isNotificationCenterOpen = false;
    // Everything that could hold or reopen the island through the pointer is cleared before the
    // sync, so the card is staged with the pointer inactive.
    isHeldUntilInteraction = false;
    pointerHoverBeganAt.reset();
    collapseWorkItem.reset();
    pointerIsActive = false;
    syncPresentationStyle();
}

void IslandPresentation::unstagePracticeCard() {
    if (!isPracticeCardOnStage.get()) return;
    // Cleared before anything else, so a second call from another subscription returns at the top.
    isPracticeCardOnStage = false;
    practiceCardStageCancellable = Cancellable();
    // The island expands again only if there is still a lesson to return to; after the practice
    // has ended it is left alone.
    if (featurePractice.get() || isShowingNotificationsPractice()) {
        activateFromInteraction();
        syncPresentationStyle();
    }
}

}
