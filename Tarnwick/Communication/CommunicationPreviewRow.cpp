/*
 * Draws the message row and the round close button, and supplies the time text, photos and icons
 * that go with them. Both bodies read the scale factor from the environment and pass unscaled
 * points through scaled(), whereas the image helpers expect lengths that are already scaled.
 * Between calls only the photo decoder keeps anything itself: a short list of recent results
 * shared by its callers.
 */
#include "Tarnwick/Communication/CommunicationPreviewRow.hpp"

#include <cmath>
#include <deque>
#include <utility>

#include "Foundation/TextFormat.hpp"
#include "Platform/Images.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Apps/AppIconCache.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

ui::View CommunicationPreviewRow::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto sized = [f](double v) { return scaled(v, f); };
    // The overlay is attached after the opacity, so it stays visible while the timestamp beneath
    // it is hidden.
    const ui::View stamp = ui::Text(ui::verbatim, timestamp)
                               .font(ui::Font::system(sized(10.5)))
                               .foregroundStyle(ui::primary.opacity(0.42))
                               .lineLimit(1)
                               .opacity(hidesTimestamp ? 0 : 1)
                               .overlay(trailingOverlay ? trailingOverlay() : ui::View(), ui::Alignment::trailing);
    ui::Views lines { ui::HStack(ui::VerticalAlignment::center, sized(6),
                                 { ui::Text(ui::verbatim, title)
                                       .font(ui::Font::system(sized(13), ui::Weight::semibold))
                                       .foregroundStyle(ui::primary)
                                       .lineLimit(1),
                                   ui::Spacer(sized(6)), stamp }) };
    if (!message.empty()) {
        ui::View text = ui::Text(ui::verbatim, message)
                            .font(ui::Font::system(sized(12)))
                            .foregroundStyle(ui::primary.opacity(0.7))
                            .lineLimit(messageLineLimit)
                            .multilineTextAlignment(ui::TextAlignment::leading);
        // Fixed in height but not in width: the text still wraps to the row, then takes the full
        // height of its lines instead of being cut to the height offered.
        if (fitsContentHeight) text = text.fixedSize(false, true);
        lines.push_back(std::move(text));
    }
    // Calling an empty std::function throws, so a missing icon is replaced by an empty view.
    const ui::View row = ui::HStack(ui::VerticalAlignment::center, sized(11),
                                    { icon ? icon() : ui::View(), ui::VStack(ui::HorizontalAlignment::leading, sized(3), std::move(lines)) })
                             .padding(EdgeInsets { sized(12), sized(30), sized(17), sized(30) });
    return fitsContentHeight ? row.frame(ui::maxWidth(ui::infinity)) : row.frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity));
}

ui::View CommunicationDismissButton::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const double hit = scaled(hitSize, f);
    // The order of modifiers matters. The glass goes behind the 20-point frame, and the frame
    // grows to the hit square after that, so the disc keeps its size while the rectangular content
    // shape lets the corners of the square take clicks too.
    const ui::View label = ui::Image::system("xmark")
                               .font(ui::Font::system(scaled(9, f), ui::Weight::bold))
                               .foregroundStyle(ui::primary.opacity(0.58))
                               .frame(ui::size(scaled(20, f), scaled(20, f)))
                               .background(ui::View(SteadyGlass { .cornerRadius = 10, .style = ui::GlassStyle::regular, .isInteractive = true,
                                                                  .strength = 1 })
                                               .allowsHitTesting(false))
                               .frame(ui::size(hit, hit))
                               .contentShape(ui::Rectangle());
    return ui::Button(label, action)
        .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
        .accessibilityLabel(accessibilityText);
}

std::string communicationRelativeTimestamp(Date reference, Date now, const std::string& locale, const std::string& timeZone) {
    const double elapsed = now.timeIntervalSince(reference);
    // The negated test also sends a NaN interval to "now", before it could reach the conversion to
    // int below.
    if (!(elapsed >= 60)) return "now";
    // Cut off, not rounded: 119 seconds give "1m" and 3599 give "59m".
    if (elapsed < 3600) return std::to_string(int(std::trunc(elapsed / 60))) + "m";
    return formatDate(reference, DateStyle::none, DateStyle::shortStyle, locale, timeZone);
}

std::optional<platform::Bitmap> decodedContactPhoto(const std::optional<Bytes>& data) {
    if (!data || data->empty()) return std::nullopt;
    // Main thread only, as the views that ask.
    static std::deque<std::pair<Bytes, std::optional<platform::Bitmap>>> recent;
    // Compares the full bytes, so equal photos of different contacts share one entry. A stored
    // failure is a hit as well and is not decoded again while it stays in the list.
    for (const auto& [bytes, image] : recent)
        if (bytes == *data) return image;
    const auto& codec = platform::Services::current().imageCodec;
    std::optional<platform::Bitmap> image = codec ? codec->decode(*data) : std::nullopt;
    // A null bitmap counts as a failed decode, so callers have just one case to test.
    if (image && image->isNull()) image.reset();
    recent.emplace_front(*data, image);
    // Entries are ordered by when they were decoded, and a hit does not move one forward: the
    // ninth distinct photo pushes out the first.
    if (recent.size() > 8) recent.pop_back();
    return image;
}

std::optional<platform::Bitmap> cachedApplicationIcon(AppIconCache* cache, const std::string& bundleIdentifier, bool allowsRemoteArtwork) {
    if (!cache || bundleIdentifier.empty()) return std::nullopt;
    return cache->icon(bundleIdentifier, allowsRemoteArtwork);
}

ui::View applicationIconImage(const platform::Bitmap& icon, double side) {
    // For a side of 32.2 the picture is drawn at 40. The outer frame alone sets the layout size,
    // so the picture overhangs it by 3.9 on each edge.
    const double drawn = side / 0.805;
    return ui::Image(icon).resizable().interpolation(ui::Interpolation::high).frame(ui::size(drawn, drawn)).frame(ui::size(side, side));
}

// Filling keeps the photo's proportions, so one that is not square spills over the frame; the clip
// comes last to cut that off along with the corners.
ui::View circularPhoto(const platform::Bitmap& photo, double diameter) {
    return ui::Image(photo)
        .resizable()
        .interpolation(ui::Interpolation::high)
        .scaledToFill()
        .frame(ui::size(diameter, diameter))
        .clipShape(ui::Circle());
}

}
