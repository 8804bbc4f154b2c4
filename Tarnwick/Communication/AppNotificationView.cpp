/*
 * Draws one application notification as a card with a two-line message that can grow to the whole
 * text while the pointer is over it. Hidden copies of the row measure the short and the full
 * height; the results pass through a preference into view state, and expandedContentHeight() turns
 * them into the height that is drawn and reported to the owner. Event handlers can outlive the
 * body() call that made them, so they read current values from one shared Latest, which body()
 * refreshes. A subscription that lasts from appearing to disappearing keeps the relative time
 * current.
 */
#include "Tarnwick/Communication/AppNotificationView.hpp"

#include <algorithm>
#include <cmath>

#include <unicode/unistr.h>

#include "Tarnwick/Apps/AppIconCache.hpp"
#include "Tarnwick/Communication/CommunicationPreviewRow.hpp"
#include "Tarnwick/Communication/RelativeTimeTicker.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

constexpr std::string_view notificationPracticePrefix = "tarnwick.practice.";

// Refuses NaN and infinity as well as 0, the value a hidden copy gives for the height it did not
// measure.
bool finitePositive(double v) { return std::isfinite(v) && v > 0; }

// The first character of the application's name, upper-cased; "N" without a name.
std::string placeholderLetter(const std::string& appName) {
    const icu::UnicodeString name = icu::UnicodeString::fromUTF8(appName);
    if (name.isEmpty()) return "N";
    // moveIndex32 steps over one whole code point, so a character outside the 16-bit range is not
    // cut in half. Upper-casing may lengthen it: "ß" becomes "SS".
    const icu::UnicodeString first = name.tempSubString(0, name.moveIndex32(0, 1)).toUpper();
    std::string out;
    first.toUTF8String(out);
    return out;
}

// Radius and letter follow `side`, which arrives already scaled: a side of 40 gives a radius of
// 9.2 and a 16 point letter.
ui::View letteredPlaceholder(const AppNotificationState& state, double side, const ui::Environment& env) {
    const ui::Color primaryColor(ui::hierarchicalColor(0, env.get<ui::ColorSchemeKey>()));
    return ui::ZStack({ ui::RoundedRectangle(0.23 * side, ui::CornerStyle::continuous)
                            .fill(ui::LinearGradient { ui::Gradient::colors({ primaryColor.opacity(0.2), primaryColor.opacity(0.08) }),
                                                       ui::UnitPoint::topLeading(), ui::UnitPoint::bottomTrailing() }),
                        ui::Text(ui::verbatim, placeholderLetter(state.appName))
                            .font(ui::Font::system(0.4 * side, ui::Weight::semibold))
                            .foregroundStyle(ui::primary.opacity(0.88))
                            .lineLimit(1) })
        .frame(ui::size(side, side));
}

}

// Gives the height for the whole text, or nothing while a measurement is lacking or when the
// compact card already shows it all. With limit 60, preview 40 and full 72.3 the result is 73
// under a maximum of 200, and 64 under a maximum of 64.
std::optional<double> NotificationBannerMeasurements::expandedContentHeight(double limit, double maximum) const {
    if (!finitePositive(preview) || !std::isfinite(full) || !finitePositive(limit) || !finitePositive(maximum)) return std::nullopt;
    // The half unit absorbs rounding in layout: with preview 40, a full height of 40.4 does not
    // expand. A limit below the preview counts instead, since the compact card then cuts off even
    // a short text.
    if (!(full > std::min(limit, preview) + 0.5)) return std::nullopt;
    return std::min(maximum, std::ceil(full));
}

ui::View IPhoneNotificationBadge::body(const ui::Environment& env) const {
    // Scales its own diameter, so callers pass it unscaled.
    const double d = scaled(diameter, env.get<IslandLayoutScaleKey>().factor);
    return ui::Image::system("iphone")
        .font(ui::Font::system(0.5 * d, ui::Weight::semibold))
        .foregroundStyle(ui::Color::gray(0.25))
        .frame(ui::size(d, d))
        .background(ui::Circle().fill(ui::Color(194 / 255.0, 194 / 255.0, 195 / 255.0)))
        .accessibilityElement()
        .accessibilityLabel("From iPhone");
}

// A contact photo comes first, with the application's icon as a small badge on it; then the icon
// alone; then a letter. Later layers lie on top, and the layers share the bottom trailing corner.
ui::View AppNotificationView::icon(const AppNotificationState& state, double size, AppIconCache* cache, const ui::Environment& env) {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const double side = scaled(size, f);
    const bool mirrored = state.origin == AppNotificationOrigin::iPhone;
    // A practice notification counts as real here; any other sample keeps the placeholder.
    const bool looksUp = !state.isPreview || state.identifier.starts_with(notificationPracticePrefix);
    const std::optional<platform::Bitmap> appIcon = looksUp ? cachedApplicationIcon(cache, state.bundleIdentifier, mirrored) : std::nullopt;
    ui::Views layers;
    if (const auto photo = decodedContactPhoto(state.contactImageData)) {
        layers.push_back(circularPhoto(*photo, side));
        if (appIcon) {
            // Taken from `side`, which is scaled already, so only the offsets still need scaling.
            // A side of 40 gives a badge of 19.2.
            const double badge = 0.48 * side;
            layers.push_back(applicationIconImage(*appIcon, badge).offset(scaled(2, f), scaled(2, f)));
        }
    } else if (appIcon) {
        layers.push_back(applicationIconImage(*appIcon, side));
    } else {
        layers.push_back(letteredPlaceholder(state, side, env));
    }
    // Added last, so it also lies above the application's badge when a photo is shown.
    if (mirrored) layers.push_back(ui::View(IPhoneNotificationBadge { 14 }).offset(scaled(1, f), scaled(1, f)));
    return ui::ZStack(ui::Alignment::bottomTrailing, std::move(layers)).frame(ui::size(side, side), ui::Alignment::bottomTrailing);
}

// Counts from the earlier of the two times: delivered at 10:05 but ingested at 10:02 counts from
// 10:02. Without an ingestion time the delivery time stands for both.
std::string AppNotificationView::timestamp(const AppNotificationState& state, Date now) {
    const Date ingested = state.ingestedAt.value_or(state.deliveredAt);
    return communicationRelativeTimestamp(std::min(ingested, state.deliveredAt), now);
}

// The owner hears of each call, but gets a height only while hovering, with expansion allowed and
// text that needs more room.
void AppNotificationView::Latest::report(bool hovering, const NotificationBannerMeasurements& measured) const {
    if (!onHoverHeightChange) return;
    const std::optional<double> height =
        hovering && allowsHoverExpansion ? measured.expandedContentHeight(compactLimit, maximumContentHeight) : std::nullopt;
    onHoverHeightChange(state, hovering, height);
}

ui::View AppNotificationView::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool reduceMotion = env.get<ui::ReduceMotionKey>();
    const bool hovering = isHovering.get();
    const NotificationBannerMeasurements measured = measurements.get();
    // The same calculation as in Latest::report(), so the layout drawn here agrees with the height
    // the owner was given.
    const std::optional<double> expandedHeight =
        allowsHoverExpansion && hovering ? measured.expandedContentHeight(compactLimit, maximumContentHeight) : std::nullopt;
    const std::string stamp = timestamp(state, now.get());
    const auto self = *this;
    // The handlers below hold this shared object, not the values, so one made by an earlier body()
    // still sees the state and callbacks stored here.
    const std::shared_ptr<Latest> live = latest.get();
    live->state = state;
    live->allowsHoverExpansion = allowsHoverExpansion;
    live->maximumContentHeight = maximumContentHeight;
    live->onHold = onHold;
    live->onRelease = onRelease;
    live->onHoverHeightChange = onHoverHeightChange;
    const auto measuredNow = measurements.binding();
    const auto hover = isHovering.binding();
    // Hovered over the notification it entered on: a new measurement or maximum re-reports.
    const auto reReport = [live, hover, measuredNow] {
        // If the card is given another notification under a resting pointer, the ids differ and
        // nothing is reported until the pointer enters again.
        if (hover.get() && live->hoveredID == live->state.id()) live->report(true, measuredNow.get());
    };

    const auto row = [&](std::optional<int> limit, bool fits, bool hides) {
        return CommunicationPreviewRow {
            .title = state.title,
            .message = state.body,
            .timestamp = stamp,
            .hidesTimestamp = hides,
            .messageLineLimit = limit,
            .fitsContentHeight = fits,
            .icon = [self, env] { return icon(self.state, iconSize, self.iconCache, env); },
            .trailingOverlay = [self, hovering] {
                // The dismiss button shows only while hovering, when the rows below also hide the
                // timestamp.
                if (!hovering) return ui::View();
                return ui::View(CommunicationDismissButton { 28, "Dismiss", self.onDismiss }).transition(ui::AnyTransition::opacity());
            },
        };
    };
    ui::View content;
    // Scrolls only when the maximum cut the height short. A full height of 72.3 with 64 granted
    // scrolls; with 73 granted it does not, as rounding up left room enough.
    if (expandedHeight && measured.full > *expandedHeight + 0.5)
        content = ui::ScrollView { .axes = ui::ScrollAxes::vertical, .content = row(std::nullopt, true, true), .showsIndicators = true };
    else if (expandedHeight)
        content = row(std::nullopt, true, hovering);
    else
        content = row(2, false, hovering);
    ui::View area = content.frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::top);

    if (allowsHoverExpansion) {
        // An empty square of the icon's size leaves the text the same width as in the real row,
        // without another icon lookup.
        const double placeholder = scaled(iconSize, f);
        // Lays the row out at the card's width but at its own natural height, so the room the card
        // has now does not affect the result.
        const auto measuring = [&](std::optional<int> limit, bool full) {
            return ui::View(CommunicationPreviewRow { .title = state.title,
                                                      .message = state.body,
                                                      .timestamp = stamp,
                                                      .messageLineLimit = limit,
                                                      .fitsContentHeight = true,
                                                      .icon = [placeholder] { return ui::View(ui::Color::clear).frame(ui::size(placeholder, placeholder)); } })
                .fixedSize(false, true)
                .background(ui::GeometryReader([f, full](const ui::GeometryProxy& proxy) {
                    // Back to unscaled units, in which the compact limit and the maximum are
                    // compared with it.
                    const double h = unscaled(proxy.size().height, f);
                    return ui::View(ui::Color::clear)
                        .preference<NotificationBannerHeightKey>(full ? NotificationBannerMeasurements { 0, h } : NotificationBannerMeasurements { h, 0 });
                }));
        };
        // Invisible, but still laid out, which is what the measuring needs; pointer and
        // accessibility pass them by.
        const ui::View copies = ui::ZStack(ui::Alignment::top, { measuring(2, false), measuring(std::nullopt, true) })
                                    .frame(ui::maxWidth(ui::infinity), ui::Alignment::top)
                                    .opacity(0)
                                    .allowsHitTesting(false)
                                    .accessibilityHidden(true);
        area = area.background(copies, ui::Alignment::top).onPreferenceChange<NotificationBannerHeightKey>([measuredNow, reReport](const NotificationBannerMeasurements& value) {
            // Storing a value redraws the card, which measures again; stopping at an equal value
            // ends that circle.
            if (value == measuredNow.get()) return;
            // Stored first, because reReport() reads the height back from the binding.
            measuredNow.set(value);
            reReport();
        });
    }
    // Tied to `hovering`, so a new timestamp or message does not animate.
    area = area.animation(reduceMotion ? std::nullopt : std::optional(ui::Animation::easeOut(0.15)), hovering);

    // The holder is shared with the handlers: appearing puts the subscription in it and
    // disappearing cancels it. Each tick sets `now`, from which the timestamp is made.
    const auto tickHolder = tick.get();
    const auto nowBinding = now.binding();
    // An icon found later redraws the card.
    if (iconCache) area = area.observe(*iconCache);
    // The content shape covers the whole stack, so the clear strip at the top takes taps and
    // hovers too.
    return ui::VStack(ui::HorizontalAlignment::center, 0, { ui::View(ui::Color::clear).frame(ui::height(scaled(hiddenTopInset, f))), area })
        .contentShape(ui::Rectangle())
        .onTapGesture([self] {
            if (self.onOpen) self.onOpen();
        })
        .onHover([live, hover, measuredNow](bool inside) {
            // Drops repeated events, so that one entry gives one hold and one exit one release.
            if (inside == hover.get()) return;
            hover.set(inside);
            // Remembers which notification the pointer entered on; later reports compare against
            // it.
            live->hoveredID = inside ? std::optional(live->state.id()) : std::nullopt;
            live->report(inside, measuredNow.get());
            const auto& action = inside ? live->onHold : live->onRelease;
            if (action) action();
        })
        .onChange(state, [live, hover, measuredNow](const AppNotificationState& before, const AppNotificationState& after) {
            // A revision of the hovered notification holds it again; another notification reports nothing.
            if (!hover.get() || before.id() != after.id() || live->hoveredID != after.id()) return;
            // These heights may still belong to the text before the revision. Once the hidden
            // copies have a new result, the preference handler reports again.
            live->report(true, measuredNow.get());
            if (live->onHold) live->onHold();
        })
        .onChange(maximumContentHeight, reReport)
        .onAppear([tickHolder, nowBinding] {
            *tickHolder = RelativeTimeTicker::shared().publisher.sink([nowBinding](const Date& date) { nowBinding.set(date); });
        })
        .onDisappear([live, hover, tickHolder] {
            tickHolder->cancel();
            // A card that goes away under the pointer cannot count on an exit event, so the hover
            // is ended here and the hold released. Without a hover there is nothing to release.
            if (!hover.get()) return;
            hover.set(false);
            live->hoveredID.reset();
            live->report(false, {});
            if (live->onRelease) live->onRelease();
        })
        .accessibilityIdentifier("AppNotificationView");
}

}
