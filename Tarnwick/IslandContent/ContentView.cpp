/*
 * Derives what the island shows and how its shell looks from the current state of the model and
 * the presentation. The methods here only read that state and keep no results, so each call
 * reflects the present values. One group picks the content and the keys that identify it; another
 * turns the colour scheme into surface settings and those into radius, shape and shadow. Several
 * decisions rest on showsOpenPanel, so a change there moves the corner radius and the shadow
 * together.
 */
#include "Tarnwick/IslandContent/ContentView.hpp"

#include <algorithm>

#include "Foundation/TextFormat.hpp"
#include "Tarnwick/IslandContent/CrownEarDrag.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/WindowShelf/WindowShelfService.hpp"

namespace tarnwick {

using Mode = IslandViewModel::CompactIslandMode;

// The caller supplies the model and the presentation, while the shelf service and the ear drag
// state are created anew for each view constructed here.
ContentView::ContentView(std::shared_ptr<IslandViewModel> m, std::shared_ptr<IslandPresentation> p)
    : model(std::move(m)), presentation(std::move(p)), windowShelf(std::make_shared<WindowShelfService>()),
      crownEarDragState(std::make_shared<CrownEarDragState>()) {}

// An empty result means no override, so the system's scheme applies. Dark compact mode overrides
// the preference only while the island is closed or shows a communication; an otherwise open
// island follows the preference.
std::optional<ui::ColorScheme> ContentView::effectiveColorScheme() const {
    const IslandPresentation& p = *presentation;
    if ((!p.isExpanded() || p.isShowingCommunication()) && model->compactIslandMode.get() == Mode::dark) return ui::ColorScheme::dark;
    switch (model->appearancePreference.get()) {
    case IslandViewModel::AppearancePreference::system: return std::nullopt;
    case IslandViewModel::AppearancePreference::light: return ui::ColorScheme::light;
    case IslandViewModel::AppearancePreference::dark: return ui::ColorScheme::dark;
    }
    return std::nullopt;
}

IslandSurfaceSettings ContentView::effectiveSurfaceSettings() const {
    const auto scheme = effectiveColorScheme();
    // Settings exist per mode, so an empty scheme has to be resolved to light or dark here, by
    // asking the model.
    const bool dark = scheme ? *scheme == ui::ColorScheme::dark : model->prefersDarkAppearance();
    return model->surfacePreferences.get().settingsForMode(dark);
}

// An expanded island that shows a communication counts as an open panel for a message, or when the
// activity is already gone, but not for a call.
bool ContentView::showsOpenPanel() const {
    if (!presentation->isExpanded()) return false;
    if (!presentation->isShowingCommunication()) return true;
    const auto& activity = model->communicationActivity.get();
    return !activity || std::holds_alternative<MessageCommunicationState>(*activity);
}

bool ContentView::isShowingEventPopup() const {
    return presentation->showsPopups.get() && model->activeEvent.get() && !presentation->isExpanded();
}

bool ContentView::isShowingAccessoryCard() const {
    return presentation->showsPopups.get() && model->accessoryCard.get() && !presentation->isExpanded();
}

// Clear mode hides the compact island only while it is neither expanded nor visible; background()
// then draws nothing and the shadow opacity is 0.
bool ContentView::isCompactHiddenInClearMode() const {
    return model->compactIslandMode.get() == Mode::clear && !presentation->isExpanded() && !presentation->isIslandVisible();
}

bool ContentView::showsCallVideoPane() const {
    const auto& activity = model->communicationActivity.get();
    const auto* call = activity ? std::get_if<CallCommunicationState>(&*activity) : nullptr;
    return call && call->showsVideoPane;
}

std::optional<std::string> ContentView::communicationKey() const {
    const auto& activity = model->communicationActivity.get();
    return activity ? std::optional(communicationActivityID(*activity)) : std::nullopt;
}

// Includes the start time, so a new connection of the same accessory gets a new key although
// address and phase are equal. Each phase other than disconnected counts as "up".
std::optional<std::string> ContentView::accessoryCardKey() const {
    const auto& card = model->accessoryCard.get();
    if (!card) return std::nullopt;
    const char* phase = card->phase == AccessoryConnectionSnapshot::Phase::disconnected ? "down" : "up";
    return card->address + "|" + phase + "|" + doubleDescription(card->startedAt.timeIntervalSince1970());
}

// False only when three things hold at once: the island is closed, compact mode is off and nothing
// is popping up. With popups disabled, activities do not count.
bool ContentView::isSiriContextEnabled() const {
    const bool quiet = !presentation->showsPopups.get()
        || (!model->communicationActivity.get() && !model->activeEvent.get() && !model->hasTimerActivity());
    return !(!presentation->isExpanded() && model->compactIslandMode.get() == Mode::off && quiet);
}

// The order of the tests is the priority, and the first match wins. A communication beats the open
// island, which beats all popups. Now playing does not depend on the popup setting.
ContentView::RootContent ContentView::rootContent() const {
    const IslandPresentation& p = *presentation;
    const bool popups = p.showsPopups.get();
    // Needs the activity as well as the flag, so a communication that has just ended falls through
    // to the next case.
    if (p.isShowingCommunication() && model->communicationActivity.get()) return RootContent::communicationCard;
    if (p.isExpanded()) return RootContent::openIsland;
    if (popups && model->accessoryCard.get()) return RootContent::accessoryCard;
    if (popups && model->activeEvent.get()) return RootContent::eventPopup;
    if (popups && model->timerRinging.get()) return RootContent::timerDone;
    if (popups && model->primaryTimerActivity()) return RootContent::timer;
    if (model->hasNowPlayingTrack() && model->nowPlaying.get()) return RootContent::nowPlaying;
    return RootContent::compact;
}

double ContentView::shellBottomCornerRadius() const {
    if (showsOpenPanel()) return 28;
    if (presentation->isShowingCommunication() || isShowingAccessoryCard()) return 30;
    if (isShowingEventPopup()) return 28;
    return presentation->compactBottomCornerRadius();
}

// The shoulder numbers are those background() gives its surface, there without the scale. Change
// them in both places, or the shape and the drawn shell no longer match.
IslandShellShape ContentView::shellShape() const {
    const double f = presentation->effectiveScale();
    const bool shelf = presentation->isWindowShelfPaneVisible();
    return { f * (shelf ? 44 : 14), f * (shelf ? 45 : 30), f * shellBottomCornerRadius() };
}

double ContentView::shadowOpacity(ui::ColorScheme inherited) const {
    const IslandSurfaceSettings settings = effectiveSurfaceSettings();
    const bool g = settings.glassEffectEnabled, n = settings.usesNativeGlass;
    // A hidden island and native glass cast no shadow of their own; background() takes the 0 as a
    // reason to add no shadow layer.
    if (isCompactHiddenInClearMode() || (n && g)) return 0;
    const bool open = showsOpenPanel();
    const bool dark = inherited == ui::ColorScheme::dark;
    if (g) {
        const double o = open ? 0.27 : 0.2;
        // Dark doubles the glass shadow: 0.27 becomes 0.54 when open, and 0.2 becomes 0.4 when
        // closed.
        return dark ? std::min(2 * o, 1.0) : o;
    }
    if (dark) return open ? 0.75 : 0.55;
    return open ? 0.34 : 0.26;
}

ContentView::Shadow ContentView::shadow(ui::ColorScheme inherited) const {
    const IslandSurfaceSettings settings = effectiveSurfaceSettings();
    const bool g = settings.glassEffectEnabled, n = settings.usesNativeGlass;
    const bool open = showsOpenPanel();
    const double f = presentation->effectiveScale();
    double R = 0, Y = 0;
    if (n && g) {
        R = 10, Y = 3;
    } else {
        // An open island with non-native glass at scale 1 gets radius 26 and offset 9; without
        // glass, 22 and 12. Both are scaled on return, the opacity is not.
        R = g ? (open ? 26 : 14) : (open ? 22 : 12);
        Y = open ? (g ? 9 : 12) : 5;
    }
    // The last value is true for glass while no settings section is open; background() then leaves
    // out its own shadow and uses the adaptive group.
    return { R * f, Y * f, shadowOpacity(inherited), !presentation->settingsSection.get() && g };
}

}
