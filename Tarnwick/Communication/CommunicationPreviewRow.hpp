#pragma once
#include <functional>
#include <optional>
#include <string>

#include "Foundation/Bytes.hpp"
#include "Foundation/Date.hpp"
#include "Platform/Bitmap.hpp"
#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick {

class AppIconCache;

// The compact row both cards show: an icon, a one-line title with a timestamp at its right end, and the
// message below. Holds no state; the icon and the overlay on the timestamp are built by the card.
struct CommunicationPreviewRow {
    std::string title;
    // Not drawn when empty.
    std::string message;
    std::string timestamp;
    // Transparent but keeping its place, so the title never reflows.
    bool hidesTimestamp { false };
    // None: no limit.
    std::optional<int> messageLineLimit;
    // True: exactly the content's height; false: as tall as offered.
    bool fitsContentHeight { false };
    std::function<ui::View()> icon;
    // Laid over the trailing edge of the timestamp.
    std::function<ui::View()> trailingOverlay;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The circular glass close button: a 20-point disc centred in a larger square that takes the clicks.
struct CommunicationDismissButton {
    double hitSize { 28 };  // unscaled points
    std::string accessibilityText;  // spoken label
    std::function<void()> action;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// ---- What both cards and the history draw their art and times with

// The cards' relative time: "now" under a minute (negative included), whole minutes with "m" under an hour,
// else the reference's time of day, short time style of `locale` (empty: the user's) in `timeZone`.
std::string communicationRelativeTimestamp(Date reference, Date now, const std::string& locale = {}, const std::string& timeZone = {});

// A contact photo decoded through the platform codec; none when there are no bytes or they do not decode.
// The last few answers are kept, as the cards are drawn again and again with the same bytes.
std::optional<platform::Bitmap> decodedContactPhoto(const std::optional<Bytes>& data);

// The application's icon from the cache, none without a cache or while it has none.
std::optional<platform::Bitmap> cachedApplicationIcon(AppIconCache* cache, const std::string& bundleIdentifier, bool allowsRemoteArtwork);

// An application icon drawn at side ÷ 0.805, centred in a `side` box (already scaled), so the body of a
// standard icon spans the box.
ui::View applicationIconImage(const platform::Bitmap& icon, double side);
// A photo filling a circle of `diameter` (already scaled).
ui::View circularPhoto(const platform::Bitmap& photo, double diameter);

}
