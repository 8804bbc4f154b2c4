/*
 * Works out where one display's island sits and how large its compact, expanded, communication and
 * popup forms are. The constructor fixes the frame, the notch rectangle and the two basic sizes;
 * the const methods then use those stored values and do not ask the screen again. A display
 * without a housing is placed by the same arithmetic with a borrowed notch size, but
 * hasPhysicalNotch stays false and changes the card and popup heights.
 */
#include "Tarnwick/Model/NotchGeometry.hpp"

#include <algorithm>
#include <cmath>

#include "Platform/Screens.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Island/IslandSpace.hpp"

namespace tarnwick {

namespace {

// The width is what the two areas beside the housing leave of the frame: 1512 - 656 - 656 gives
// 200. Both callers ask hasNotch() first, because the auxiliary areas are dereferenced here
// untested.
Size housingSize(const platform::Screen& s) {
    return { std::max(180.0, s.frame.width() - s.auxiliaryTopLeftArea->width() - s.auxiliaryTopRightArea->width()),
             std::max(32.0, s.safeAreaInsets.top) };
}

std::vector<platform::Screen> installedScreens() {
    if (!platform::Services::isInstalled() || !platform::Services::current().screens) return {};
    return platform::Services::current().screens->screens();
}

}

NotchGeometry::NotchGeometry(const platform::Screen* screen) : NotchGeometry(screen, installedScreens()) {}

NotchGeometry::NotchGeometry(const platform::Screen* screen, const std::vector<platform::Screen>& allScreens) {
    if (!screen) {
        screenFrame = { 0, 0, 1440, 900 };
        // Centred and flush with the top: 610 + 110 is half of 1440, and 862 + 38 is 900. The
        // compact and expanded sizes are set by hand; the formulas below would give 386 × 42 and
        // 408 × 238 for this notch.
        notchRect = { 610, 862, 220, 38 };
        compactSize = { 456, 54 };
        expandedSize = { 408, 286 };
        hasPhysicalNotch = true;
        isBuiltInDisplay = true;
        return;
    }
    const Rect frame = screen->frame;
    screenFrame = frame;
    hasPhysicalNotch = screen->hasNotch();
    const Size notch = hasPhysicalNotch ? housingSize(*screen) : referenceNotchSize(allScreens);
    notchRect = { frame.midX() - notch.width / 2, frame.maxY() - notch.height, notch.width, notch.height };
    compactSize = { notch.width + 166, notch.height + 4 };
    // A 200-point notch gives 408 and a 240-point one 428, but a 500-point-wide frame caps either
    // at 380.
    expandedSize = { std::min(frame.width() - 120, std::max(408.0, notch.width + 188)), notch.height + 200 };
    isBuiltInDisplay = screen->displayID != 0 && screen->isBuiltIn;
}

NotchGeometry NotchGeometry::withoutScreen() { return NotchGeometry(nullptr, {}); }

Size NotchGeometry::referenceNotchSize(const std::vector<platform::Screen>& screens) {
    for (const auto& s : screens)
        if (s.hasNotch()) return housingSize(s);
    return { 200, 32 };
}

NotchGeometry NotchGeometry::contentGeometry(double scale) const {
    // Scale 1 keeps expandedScale as it is, while any other value resets it to 1. A zero or
    // negative scale leaves both rectangles unreduced.
    if (scale == 1) return *this;
    NotchGeometry g = *this;
    g.expandedScale = 1;
    if (scale > 0) {
        const Point anchor = scaleAnchor();
        g.screenFrame = reducedAbout(screenFrame, anchor, scale);
        g.notchRect = reducedAbout(notchRect, anchor, scale);
    }
    return g;
}

Size NotchGeometry::communicationSize(const CommunicationActivity& activity, bool expanded,
                                      std::optional<double> messageContentHeight,
                                      std::optional<double> hoveredNotificationHeight) const {
    const double W = screenFrame.width(), Hs = screenFrame.height();
    const double w = notchRect.width(), h = notchRect.height();
    const double top = hasPhysicalNotch ? h : 6;
    // A card's height below the notch: h + extra with a housing, 6 + extra without.
    const auto below = [&](double extra) { return top + extra; };
    const double cardWidth = std::min(0.7 * W, std::max(460.0, w + 230));

    if (std::holds_alternative<MessageCommunicationState>(activity)) {
        if (!expanded) return { std::min(0.7 * W, std::max(480.0, w + 250)), below(70) };
        const double width = std::min(0.72 * W, std::max(540.0, w + 320));
        // A measured height of 1 or less counts as no measurement and gives 150 below the notch; a
        // height of 40 is raised to 96.
        if (messageContentHeight && *messageContentHeight > 1)
            return { width, top + std::clamp(*messageContentHeight, 96.0, 260.0) };
        return { width, below(150) };
    }
    if (std::holds_alternative<AppNotificationState>(activity)) {
        const auto c = hoveredNotificationHeight;
        if (c && std::isfinite(*c) && *c > 70) {
            // With a 900-point screen and a 32-point notch, room is 820: a content height of 100.3
            // gives 101 and one of 1000 gives 820. Below 70 points of room the card still gets 70.
            const double room = Hs - top - 48;
            return { cardWidth, top + (room >= 70 ? std::min(room, std::ceil(*c)) : 70) };
        }
        return { cardWidth, below(70) };
    }
    // std::get throws for any other alternative, so a new kind of activity needs its own branch
    // above this line.
    const auto& call = std::get<CallCommunicationState>(activity);
    return { cardWidth, below(call.showsVideoPane ? 184 : 70) };
}

Rect NotchGeometry::cardEnvelope(Size size) const {
    // Leaves 36 points on each side and 48 below, and reaches 4 points past the top edge of the
    // screen.
    return { notchRect.midX() - size.width / 2 - 36, screenFrame.maxY() - size.height - 48, size.width + 72,
             size.height + 52 };
}

Size NotchGeometry::popupSize() const {
    const double W = screenFrame.width(), w = notchRect.width(), h = notchRect.height();
    return { std::min(0.55 * W, std::max(380.0, w + 140)), hasPhysicalNotch ? h + 30 : 36 };
}

Rect NotchGeometry::islandEnvelope(bool expanded) const {
    if (expanded) return cardEnvelope(expandedSize);
    // 36 pt on the left, 28.8 on the right.
    return { notchRect.midX() - compactSize.width / 2 - 36, notchRect.minY() - 48, compactSize.width + 64.8,
             compactSize.height + 48 };
}

std::optional<platform::Screen> screenForDisplayID(std::uint32_t displayID) {
    if (!platform::Services::isInstalled() || !platform::Services::current().screens) return std::nullopt;
    return platform::Services::current().screens->screen(displayID);
}

}
