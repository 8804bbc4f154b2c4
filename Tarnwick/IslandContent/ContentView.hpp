#pragma once
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Date.hpp"
#include "Tarnwick/Communication/CommunicationActivity.hpp"
#include "Tarnwick/Model/IslandEvent.hpp"
#include "Tarnwick/Shell/IslandClock.hpp"
#include "UI/View.hpp"

namespace tarnwick {

class IslandPresentation;
class IslandViewModel;
struct NowPlayingState;
struct MessageCommunicationView;
struct AppNotificationView;
struct CallCommunicationView;

// The root view of one island. So far the island's plain shell: a black rounded surface of the island's
// size, hanging from the top centre (4 pt down while visible), drawn magnified by the island's scale.
struct ContentView {
    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;

    ui::View body(const ui::Environment& env) const;

    // Readouts, pop-ups and cards
    // The compact island at rest (ContentView+Compact.cpp): on a display without a notch, on one with a
    // notch while the timer runs, and otherwise.
    ui::View externalCompactContent() const;
    ui::View compactActivityContent() const;
    ui::View compactSlotContent() const;
    ui::View externalActivityReadout(double activityWidth) const;
    ui::View compactTimeText() const;
    // Compact, clear mode and nothing shown (the root's rule; its readouts draw in the dark scheme).
    bool isCompactHiddenInClearMode() const;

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
};

}
