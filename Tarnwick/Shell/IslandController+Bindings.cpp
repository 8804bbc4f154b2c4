// The controller's subscriptions to the view model, the shared services and the display settings, and the
// small reactions that belong to single subscriptions.
#include <algorithm>
#include <tuple>
#include <utility>
#include <variant>

#include "Platform/Events.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Glances/RemindersGlanceService.hpp"
#include "Tarnwick/Intents/TarnwickAppShortcuts.hpp"
#include "Tarnwick/LockScreen/FaceUnlockService.hpp"
#include "Tarnwick/Passwords/OwnerPasswordSheet.hpp"
#include "Tarnwick/Passwords/PasswordVault.hpp"
#include "Tarnwick/Passwords/PasswordWebsiteIconCache.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Shell/IslandController.hpp"
#include "Tarnwick/Island/IslandPanel.hpp"
#include "Tarnwick/Island/SystemActivity.hpp"
#include "Tarnwick/Island/SystemPromptYield.hpp"
#include "Tarnwick/SystemServices/DisplaySettings.hpp"

namespace tarnwick {

namespace {

using Pulse = std::monostate;
using ShortcutParameters = std::vector<std::pair<std::string, std::string>>;

// What the app shortcuts read of the tiles: identifier and label, in list order.
ShortcutParameters shortcutProjection(const std::vector<Tile>& tiles) {
    // Binding 4 compares these pairs, so an edit to another field of a tile sends nothing to the
    // shortcuts, while a rename, an added tile or a new order does.
    ShortcutParameters pairs;
    pairs.reserve(tiles.size());
    for (const Tile& t : tiles) pairs.emplace_back(t.id.uuidString(), t.label);
    return pairs;
}

// A published value's later changes, each passed on once, as an empty signal.
template <class T> Publisher<Pulse> changes(const Published<T>& property) {
    // The duplicate filter stands before the drop so that it has the starting value to compare
    // with. Starting at A, the assignments A, B, B give one signal; with the two swapped, the
    // repeated A would pass as a change.
    return property.publisher().removeDuplicates().dropFirst().map([](const T&) { return Pulse {}; });
}

// Folds from the right: mergeAll(a, b, c) becomes merge(a, merge(b, c)). The branch has to be
// constexpr, because with one publisher left the recursive call would have no arguments and would
// not compile.
template <class... Rest> Publisher<Pulse> mergeAll(const Publisher<Pulse>& first, const Rest&... rest) {
    if constexpr (sizeof...(Rest) == 0) return first;
    else return merge(first, mergeAll(rest...));
}

}

void IslandController::bindModel() {
    // Starting from an empty token list lets a second call replace the subscriptions instead of
    // doubling every reaction.
    m_bindings.modelCancellables.clear();
    IslandViewModel& model = *m_model;
    auto& tokens = m_bindings.modelCancellables;
    // The controller must already be owned by a shared_ptr here. Called from its constructor, this
    // pointer would be empty and the reactions below would silently do nothing.
    std::weak_ptr<IslandController> weak = weak_from_this();

    // Runs inside the delivery and ignores the value it is given. It suits bindings whose one
    // effect is a new layout, since it merely schedules that work.
    const auto refresh = [weak](const auto&) {
        if (auto self = weak.lock()) self->schedulePositionRefresh();
    };
    // Builds a sink that calls a member function on a later turn of the main queue. The published
    // value is dropped, so the reaction reads the model itself, which by then has stored the
    // assignment. Two changes in one turn therefore queue two calls, and both see the final value.
    // The weak pointer is locked when the call runs, so a controller destroyed in between is
    // skipped.
    const auto nextTurn = [weak](void (IslandController::*reaction)()) {
        return [weak, reaction](const auto&) {
            MainQueue::shared().async([weak, reaction] {
                if (auto self = weak.lock()) ((*self).*reaction)();
            });
        };
    };
    // Unlike changes(), this keeps the value, for sinks that need it. It compares whole values;
    // bindings that care about one aspect, such as a count or an identity, map to it first and
    // spell out the chain.
    const auto distinctChanges = [](const auto& property) { return property.publisher().removeDuplicates().dropFirst(); };

    // 1: the surface follows the preferences and the system's look; every assignment counts.
    tokens += combineLatest(model.surfacePreferences.publisher(), model.isSystemDarkMode.publisher())
                  .dropFirst()
                  .sink(refresh);
    // 2
    tokens += SystemActivity::shared().isDormant.publisher().removeDuplicates().sink([weak](bool dormant) {
        // Without a dropFirst the current state is delivered on subscribing too, so a controller
        // bound while the system is dormant stops its opacity work without waiting for a change.
        if (auto self = weak.lock()) self->dormancyDidChange(dormant);
    });
    // 3: the island steps aside while an unlock prompt, a Face Unlock or a system prompt may show.
    tokens += combineLatest(PasswordVault::shared().isAuthenticating.publisher(),
                            FaceUnlockService::shared().authenticationRequestCount.publisher(),
                            SystemPromptYield::shared().isYielding.publisher())
                  .map([](const std::tuple<bool, int, bool>& v) {
                      // Folding the three sources into one flag before the duplicate filter avoids
                      // needless level changes when one prompt takes over from another: (true, 0,
                      // false), (true, 1, false) and (false, 1, false) all give true, so the
                      // panels move once.
                      return std::get<0>(v) || std::get<1>(v) > 0 || std::get<2>(v);
                  })
                  .removeDuplicates()
                  .sink([weak](bool yielding) {
                      if (auto self = weak.lock()) self->updatePanelLevels(yielding);
                  });
    // 4: holds nothing; sent once, 500 ms after the last edit.
    tokens += combineLatest(model.tiles.publisher().map(shortcutProjection).removeDuplicates(),
                            model.xcodeWorkspaces.publisher().removeDuplicates(),
                            model.xcodeSchemes.publisher().removeDuplicates(),
                            model.xcodeRunDestinations.publisher().removeDuplicates())
                  .debounce(0.5)
                  .sink([](const auto&) { TarnwickAppShortcuts::updateAppShortcutParameters(); });
    // 5
    tokens += model.appearancePreference.publisher().removeDuplicates().sink(
        [weak](IslandViewModel::AppearancePreference preference) {
            // The preference travels with the queued call, so quick changes are applied in order
            // and the last one wins. The value present at binding is applied as well, one turn
            // later.
            MainQueue::shared().async([weak, preference] {
                if (auto self = weak.lock()) self->applyPanelAppearance(preference);
            });
        });
    // 6 to 8
    tokens += model.activeEvent.publisher()
                  .map([](const std::optional<IslandEvent>& e) { return e ? std::optional(e->id) : std::nullopt; })
                  .removeDuplicates()
                  .dropFirst()
                  .sink(nextTurn(&IslandController::activeEventDidChange));
    // The card is watched twice. This subscription compares the address alone and fires when a
    // card appears, goes away or gives way to one with another address; the next compares the
    // whole snapshot and so also fires when details change under the same address.
    tokens += model.accessoryCard.publisher()
                  .map([](const std::optional<AccessoryConnectionSnapshot>& c) {
                      return c ? std::optional(c->address) : std::nullopt;
                  })
                  .removeDuplicates()
                  .dropFirst()
                  .sink(nextTurn(&IslandController::accessoryCardDidChange));
    tokens += distinctChanges(model.accessoryCard).sink(nextTurn(&IslandController::reconcileAccessoryPreviews));
    // 9: a new communication reaches the islands inside the assignment, before it is stored.
    tokens += model.communicationActivity.publisher()
                  .removeDuplicates([](const auto& a, const auto& b) { return communicationIdentity(a) == communicationIdentity(b); })
                  .dropFirst()
                  .sink([weak](const std::optional<CommunicationActivity>& activity) {
                      // The activity is handed over as an argument because the model would still
                      // return the previous one here. The filter compares identities, so an update
                      // to the same communication does not arrive this way; binding 10 compares
                      // whole values and picks it up a turn later.
                      if (auto self = weak.lock()) self->communicationDidArrive(activity);
                  });
    // 10
    tokens += distinctChanges(model.communicationActivity).sink(nextTurn(&IslandController::communicationDidChange));
    // 11
    tokens += distinctChanges(model.remindersGlance->isComposing).sink([weak](bool composing) {
        MainQueue::shared().async([weak, composing] {
            if (auto self = weak.lock()) self->remindersComposingDidChange(composing);
        });
    });
    // 12 to 15
    tokens += model.tiles.publisher()
                  .map([](const std::vector<Tile>& t) { return t.size(); })
                  .removeDuplicates()
                  .dropFirst()
                  .sink(refresh);
    tokens += distinctChanges(model.islandScale).sink(refresh);
    tokens += distinctChanges(model.timerRinging).sink(refresh);
    // What counts is the step between none and some: going from one activity to three refreshes
    // nothing, going from one to none does.
    tokens += model.activities.publisher()
                  .map([](const std::vector<IslandActivity>& a) { return !a.empty(); })
                  .removeDuplicates()
                  .dropFirst()
                  .sink(refresh);
    // 16 to 20
    tokens += distinctChanges(model.expandedPageArrangement).sink(nextTurn(&IslandController::pageArrangementDidChange));
    tokens += distinctChanges(model.pageLibrary).sink(nextTurn(&IslandController::pageLibraryDidChange));
    tokens += distinctChanges(model.glanceWidgetsStacked).sink(nextTurn(&IslandController::glanceStackingDidChange));
    tokens += distinctChanges(model.recentAppsPlacement).sink(nextTurn(&IslandController::recentAppsPlacementDidChange));
    tokens += distinctChanges(model.actionsDockPlacement).sink(nextTurn(&IslandController::actionsDockPlacementDidChange));
    // 21 to 25
    const auto count = [](const std::vector<Tile>& t) { return t.size(); };
    // Swapping one tile for another leaves the count, and so the layout, alone. The same holds for
    // the dock tiles in the next binding.
    tokens += model.recentAppTiles.publisher().map(count).removeDuplicates().dropFirst().sink(refresh);
    tokens += model.actionDockTiles.publisher().map(count).removeDuplicates().dropFirst().sink(refresh);
    tokens += distinctChanges(model.combinedMenuControlsFraction).sink(refresh);
    tokens += distinctChanges(model.expandedMessageContentHeight).sink(refresh);
    // Tracks whether there is a title to show, not which one: moving from one titled track
    // straight to another sends nothing.
    tokens += model.nowPlaying.publisher()
                  .map([](const std::optional<NowPlayingState>& n) { return n && !n->title.empty(); })
                  .removeDuplicates()
                  .dropFirst()
                  .sink(refresh);
    // 26: only whether the Xcode menus have anything to choose from.
    const auto nonEmpty = [](const std::vector<std::string>& v) { return !v.empty(); };
    // A single workspace offers no choice, so two are needed, while one scheme or one destination
    // is enough. With one workspace and nothing else the flag is false; a first scheme turns it
    // true and refreshes once, and a destination arriving after that changes nothing.
    tokens += combineLatest(model.xcodeWorkspaces.publisher().map([](const std::vector<std::string>& v) { return v.size() >= 2; }),
                            model.xcodeSchemes.publisher().map(nonEmpty),
                            model.xcodeRunDestinations.publisher().map(nonEmpty))
                  .map([](const std::tuple<bool, bool, bool>& v) { return std::get<0>(v) || std::get<1>(v) || std::get<2>(v); })
                  .removeDuplicates()
                  .dropFirst()
                  .sink(refresh);
    // 27 to 30
    tokens += distinctChanges(model.enabledXcodeMenuActions).sink(refresh);
    tokens += distinctChanges(model.crownLayout).sink(refresh);
    tokens += distinctChanges(model.glanceLayout).sink(refresh);
    tokens += distinctChanges(model.homeSectionOrder).sink(refresh);
    // 31
    tokens += distinctChanges(model.compactIslandMode).sink(nextTurn(&IslandController::compactIslandModeDidChange));
    // 32: equal locales are not filtered.
    tokens += model.clockLocale.publisher().dropFirst().sink(refresh);
    // 33 to 35
    tokens += distinctChanges(model.clockShowsSeconds).sink(refresh);
    tokens += distinctChanges(model.batteryPercentagePlacement).sink(refresh);
    tokens += distinctChanges(model.compactDisplayLayout).sink(refresh);
    // 36: the integrations change which readouts and cards can show.
    tokens += mergeAll(changes(model.notificationIntegrationEnabled), changes(model.notificationIntegrationStatus),
                       changes(model.messagesIntegrationEnabled), changes(model.messagesIntegrationStatus),
                       changes(model.callsIntegrationEnabled), changes(model.callIntegrationStatus),
                       changes(model.callVideoEnabled), changes(model.companionCodeUpgraded))
                  .sink(refresh);
    // The vault brings the passwords pane up when an import starts or an export came without a token.
    PasswordVault::shared().setOpenPasswords([weak] {
        // This handler lives in the shared vault and not among the tokens, so clearing them does
        // not remove it; binding again sets it anew. The weak capture keeps the vault from holding
        // the controller alive.
        if (auto self = weak.lock()) self->openPasswords();
    });
    // The vault asks for the login password in the pane's sheet, and its lock stops website icon loads.
    PasswordVault::shared().setOwnerPrompt(OwnerPasswordSheet::shared());
    PasswordVault::shared().setCancelIconLoads([] { PasswordWebsiteIconCache::shared().cancelAll(); });
}

void IslandController::bindDisplaySettings() {
    // These tokens have a list of their own, so rebinding the model leaves the display
    // subscriptions in place, and the reverse.
    m_settingsCancellables.clear();
    std::weak_ptr<IslandController> weak = weak_from_this();
    // D1: a new expansion mode builds every island anew.
    m_settingsCancellables += m_displaySettings.expansionMode.publisher().removeDuplicates().dropFirst().sink(
        [weak](DisplaySettings::ExpansionMode) {
            // Waiting a turn lets the assignment finish, so code that reads the setting during the
            // rebuild gets the new mode, and the panels are not torn down in the middle of a
            // delivery.
            MainQueue::shared().async([weak] {
                if (auto self = weak.lock()) self->recreatePanels();
            });
        });
    // D2
    m_settingsCancellables += m_displaySettings.disabledDisplayIDs.publisher().removeDuplicates().dropFirst().sink(
        [weak](const std::set<std::uint32_t>&) {
            MainQueue::shared().async([weak] {
                // The panel list has to match the new set of displays before it is refreshed; in
                // the other order the refresh would work on the old list.
                if (auto self = weak.lock()) self->rebuildScreenPanels();
                if (auto self = weak.lock()) self->refreshPanels(false);
            });
        });
    // D3
    m_settingsCancellables += m_displaySettings.popupRouting.publisher().removeDuplicates().dropFirst().sink(
        [weak](DisplaySettings::PopupRouting) {
            MainQueue::shared().async([weak] {
                // The routing goes first so that the refresh scheduled after it lays the islands
                // out with popups already on their new displays.
                if (auto self = weak.lock()) self->applyPopupRouting();
                if (auto self = weak.lock()) self->schedulePositionRefresh();
            });
        });
}

void IslandController::dormancyDidChange(bool dormant) {
    if (!dormant) {
        // The layout gives each island's adaptive opacity a new target.
        schedulePositionRefresh();
        return;
    }
    // Nothing here starts the opacity again. That is left to the position refresh in the branch
    // above, so removing that refresh would leave the islands without it after waking.
    for (const auto& p : presentations()) p->adaptiveOpacity.stop();
}

// Every panel changes level, whichever display the prompt is on. The refresh comes after the loop,
// when all of them already have their new level.
void IslandController::updatePanelLevels(bool yielding) {
    for (const auto& sp : m_screenPanels)
        sp.panel->window().setLevel(yielding ? platform::WindowLevel::normal : IslandPanel::shieldingLevel());
    refreshPanels(true);
}

void IslandController::remindersComposingDidChange(bool composing) {
    // Must come first: while isComposing is set, updateKeyWindow permits the panels to become key,
    // and once it is cleared it withdraws that and passes the keys on. The requests below rely on
    // that permission.
    updateKeyWindow();
    // When composing ends, the call above has done all the work. The check for an empty list also
    // protects front() at the end.
    if (!composing || m_screenPanels.empty()) return;
    // updateKeyWindow gives the keys to expanded islands alone; this search makes a panel key
    // whether or not it is expanded. The one under the pointer is preferred, as several displays
    // may each have one.
    const Point pointer = platform::Services::current().events->mouseLocation();
    for (const auto& sp : m_screenPanels)
        if (sp.panel->window().frame().contains(pointer)) {
            sp.panel->window().makeKeyWindow();
            return;
        }
    // The pointer is over no panel, for instance when composing was started from the keyboard, so
    // the first one takes the typing.
    m_screenPanels.front().panel->window().makeKeyWindow();
}

void IslandController::compactIslandModeDidChange() {
    // The preference itself has not changed, so binding 5 stays quiet and the appearance has to be
    // applied again here for the new mode.
    applyPanelAppearance(m_model->appearancePreference.get());
    schedulePositionRefresh();
}

void IslandController::recreatePanels() {
    // Each island's running work and open editors are ended while the list still holds it, and its
    // window is taken off screen before the list lets go of it.
    for (const auto& sp : m_screenPanels) {
        sp.presentation->adaptiveOpacity.stop();
        sp.presentation->endFeaturePractice();
        sp.presentation->endWidgetAndSectionEditing();
        sp.presentation->closePageEditor();
        sp.panel->window().orderOut();
    }
    m_screenPanels.clear();
    // The target envelopes belong to the panels just dropped; kept, they could be taken for those
    // of the new panels.
    m_panelTargetEnvelopes.clear();
    rebuildScreenPanels();
    refreshPanels(false);
    // New windows stay off screen while the island is hidden. Otherwise they are shown last, after
    // the refresh has laid them out.
    if (m_isIslandHidden) return;
    for (const auto& sp : m_screenPanels) sp.panel->window().orderFrontRegardless();
}

}
