#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "Foundation/Geometry.hpp"
#include "Tarnwick/Communication/CommunicationActivity.hpp"

namespace tarnwick::platform {
struct Screen;
class Screens;
}

namespace tarnwick {

// Where one display's island lives: the notch (or the size it borrows) and the island's sizes, in global
// screen points (origin bottom left of the main display, y up).
struct NotchGeometry {
    Rect screenFrame;
    Rect notchRect;
    Size compactSize;
    Size expandedSize;
    double expandedScale { 1 };
    bool hasPhysicalNotch { false };
    bool isBuiltInDisplay { false };

    // Without a screen, the fixed geometry of a 1440 × 900 notched display. A display without a camera
    // housing borrows the notch of the first display in `allScreens` that has one, else 200 × 32.
    NotchGeometry(const platform::Screen* screen, const std::vector<platform::Screen>& allScreens);
    // The same, reading the other displays from the installed platform (none when there is no platform).
    explicit NotchGeometry(const platform::Screen* screen = nullptr);

    // The fixed geometry used without a screen.
    static NotchGeometry withoutScreen();
    static Size referenceNotchSize(const std::vector<platform::Screen>& screens);

    // The geometry as content drawn at `scale` and magnified about (notch midX, screen maxY) sees it.
    NotchGeometry contentGeometry(double scale) const;
    // The island's size while it shows a communication card.
    Size communicationSize(const CommunicationActivity& activity, bool expanded,
                           std::optional<double> messageContentHeight,
                           std::optional<double> hoveredNotificationHeight) const;
    // The area the panel covers so that a card of `size`, its shadow and outline are never clipped.
    Rect cardEnvelope(Size size) const;
    Size popupSize() const;
    Rect popupEnvelope() const { return cardEnvelope(popupSize()); }
    Rect islandEnvelope(bool expanded) const;
    // The anchor about which the open island is magnified.
    Point scaleAnchor() const { return { notchRect.midX(), screenFrame.maxY() }; }

    bool operator==(const NotchGeometry&) const = default;
};

// The screen whose display identifier is `displayID`, from the installed platform.
std::optional<platform::Screen> screenForDisplayID(std::uint32_t displayID);

}
