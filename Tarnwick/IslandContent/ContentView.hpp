#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Date.hpp"
#include "Foundation/Geometry.hpp"
#include "Foundation/Task.hpp"
#include "Tarnwick/Communication/CommunicationActivity.hpp"
#include "Tarnwick/IslandContent/EarSlot.hpp"
#include "Tarnwick/IslandContent/IslandShellShape.hpp"
#include "Tarnwick/Model/IslandEvent.hpp"
#include "Tarnwick/Pages/IslandPageLibrary.hpp"
#include "Tarnwick/Presentation/IslandPresentationTypes.hpp"
#include "Tarnwick/Presentation/IslandSurfacePreferences.hpp"
#include "Tarnwick/Shell/IslandClock.hpp"
#include "UI/Animation.hpp"
#include "UI/State.hpp"
#include "UI/Style.hpp"
#include "UI/View.hpp"

namespace tarnwick {

class CrownEarDragState;
class IslandPresentation;
class IslandViewModel;
class WindowShelfService;
struct AccessoryConnectionSnapshot;
struct IslandEvent;
struct NowPlayingState;
struct TimerActivityState;
struct MessageCommunicationView;
struct AppNotificationView;
struct CallCommunicationView;

// The root view of one island panel: the shell with its glass and shadow, the one content the state selects,
// and the environment every island view reads. It owns only its view state, one window-shelf service and
// one drag state; everything else it reads from the view model and the presentation.
struct ContentView {
    using ExpandedPage = IslandExpandedPage;

    // A home section of one page.
    struct PrimarySectionKey {
        ExpandedPage page;
        IslandPageSection section { IslandPageSection::nowPlaying };
        auto operator<=>(const PrimarySectionKey&) const = default;
    };
    // The frames of the home sections, for dragging them; shared by every copy of the view.
    struct HomeSectionFrameStore {
        std::map<PrimarySectionKey, Rect> frames;
    };
    // Which ends of a recent-apps rail hide content.
    struct RecentAppsScrollEdges {
        bool hasLeadingOverflow { false };
        bool hasTrailingOverflow { false };
        bool operator==(const RecentAppsScrollEdges&) const = default;
    };

    ContentView(std::shared_ptr<IslandViewModel> model, std::shared_ptr<IslandPresentation> presentation);

    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;
    // Made once per view identity; each panel has its own.
    ui::State<std::shared_ptr<WindowShelfService>> windowShelf;
    ui::State<std::optional<ui::Color>> glowTint { std::nullopt };
    ui::State<int> glowGeneration { 0 };
    ui::State<bool> armedToClearNotifications { false };
    ui::State<std::optional<EarSlot>> crownEditorEntrySlot { std::nullopt };
    ui::State<std::shared_ptr<CrownEarDragState>> crownEarDragState;
    ui::State<std::shared_ptr<HomeSectionFrameStore>> homeSectionFrameStore { std::make_shared<HomeSectionFrameStore>() };
    ui::State<std::optional<PrimarySectionKey>> draggingHomeSection { std::nullopt };
    ui::State<std::map<ExpandedPage, RecentAppsScrollEdges>> recentAppsScrollEdgesByPage {};
    ui::State<bool> showingGlanceWidgetPicker { false };
    ui::State<std::optional<Task<void>>> disarmClearTask { std::nullopt };

    ui::View body(const ui::Environment& env) const;
    ui::View islandContent(const ui::Environment& env) const;

    // Readouts, pop-ups and cards
    // The compact island at rest (ContentView+Compact.cpp): on a display without a notch, on one with a
    // notch while the timer runs, and otherwise.
    ui::View externalCompactContent() const;
    ui::View compactActivityContent() const;
    ui::View compactSlotContent() const;
    ui::View externalActivityReadout(double activityWidth) const;
    ui::View compactTimeText() const;

    // The pop-ups and the now-playing readout (ContentView+Popups.cpp).
    struct EventEstimate {
        Date start;
        double seconds { 0 };
        bool operator==(const EventEstimate&) const = default;
    };
    ui::View popupCard(ui::View row) const;
    ui::View progressCapsule(const ui::ShapeStyle& tint, double fraction) const;
    static ui::ShapeStyle tintStyle(IslandEvent::Tint tint);
    ui::View timerPopup(const TimerActivityState& timer, double total) const;
    ui::View timerDonePopup() const;
    void dismissFinishedTimer() const;
    // The symbol and time left; `oneLine` where the lane has no fixed width.
    ui::View timerActivityReadout(const IslandActivity& activity, bool oneLine = false) const;
    ui::View eventPopup(const IslandEvent& event) const;
    ui::View eventPopupRow(const IslandEvent& event, const std::optional<std::string>& detailText,
                           const std::optional<EventEstimate>& estimate) const;
    ui::View nowPlayingReadout(const NowPlayingState& state) const;
    ui::View nowPlayingArtwork(const std::optional<ui::Bitmap>& image, double size) const;
    ui::View artworkPlaceholder(double size) const;
    // The bar of a running timer at `now`: the elapsed share of `total`, within 0 and 1.
    static double timerFraction(const TimerActivityState& timer, double total, Date now);
    // The bar of an estimated event at `date`: quick at first, about 80 % at the estimate, never past 95 %.
    static double estimatedFraction(const EventEstimate& estimate, Date date);
    static std::optional<EventEstimate> estimate(const IslandEvent& event);
    std::optional<std::string> eventDetailText(const IslandEvent& event) const;
    std::string nowPlayingAccessibilityLabel(const NowPlayingState& state) const;

    // The communication card of the activity (ContentView+Cards.cpp). Each card's closures act only while
    // the view model still shows that card's activity.
    ui::View communicationCard(const CommunicationActivity& activity) const;
    MessageCommunicationView messageCard(const MessageCommunicationState& state) const;
    AppNotificationView notificationCard(const AppNotificationState& state) const;
    CallCommunicationView callCard(const CallCommunicationState& state) const;
    // The notch height the cards keep free: the physical notch's, else 6.
    double cardHiddenTopInset() const;
    // Stores a measured message height above 1 that differs from the stored one.
    void storeExpandedMessageHeight(double height) const;

    TARNWICK_VIEW_MODIFIERS

    // Timing curve (0.33, 1) (0.68, 1) over 0.34 s: most changes of the island animate with it.
    static ui::Animation animationC();
    // The system font at 13 × scale, only where the scale is not 1.
    static std::optional<ui::Font> defaultFont(double scale);

    // Derived on every draw.
    std::optional<ui::ColorScheme> effectiveColorScheme() const;
    // The scheme the panel draws in: the effective one, else the system's.
    ui::ColorScheme inheritedColorScheme() const;
    IslandSurfaceSettings effectiveSurfaceSettings() const;
    bool showsOpenPanel() const;
    bool isShowingEventPopup() const;
    bool isShowingAccessoryCard() const;
    bool isCompactHiddenInClearMode() const;
    bool showsCallVideoPane() const;
    std::optional<std::string> communicationKey() const;
    std::optional<std::string> accessoryCardKey() const;
    bool isSiriContextEnabled() const;

    // Which content the root shows: the first of these whose rule holds.
    enum class RootContent { communicationCard, openIsland, accessoryCard, eventPopup, timerDone, timer, nowPlaying, compact };
    RootContent rootContent() const;

    // The shell and its shadow; the shadow is drawn on the clipped island or on the surface, never both.
    IslandShellShape shellShape() const;
    double shellBottomCornerRadius() const;  // unscaled
    struct Shadow {
        double radius { 0 };
        double y { 0 };
        double opacity { 0 };
        bool onIsland { false };
        bool operator==(const Shadow&) const = default;
    };
    Shadow shadow(ui::ColorScheme inherited) const;
    double shadowOpacity(ui::ColorScheme inherited) const;

    void handleIslandTap() const;
    // Takes the glow tint away: faded at once while the island shows, else dropped 0.34 s later.
    void pulseGlow() const;

private:
    struct Subscriptions;
    ui::State<std::shared_ptr<std::shared_ptr<Subscriptions>>> subscriptions { std::make_shared<std::shared_ptr<Subscriptions>>() };

    ui::View selectedContent() const;
    ui::View background(ui::ColorScheme inherited) const;
    void presentationStyleChanged(bool expanded) const;
    void subscribe() const;
};

}
