#include "Tarnwick/Communication/NotificationHeaderPreview.hpp"

#include "Tarnwick/Apps/AppIconCache.hpp"
#include "Tarnwick/Communication/CommunicationPreviewRow.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

std::string NotificationHeaderPreview::headline() const {
    if (const auto* n = std::get_if<AppNotificationState>(&activity)) return n->title.empty() ? n->appName : n->title;
    if (const auto* m = std::get_if<MessageCommunicationState>(&activity)) return m->sender;
    return std::get<CallCommunicationState>(activity).caller;
}

std::string NotificationHeaderPreview::accessibilityText() const {
    const std::string line = headline();
    return line.empty() ? "Read notification" : "Read notification, " + line;
}

std::string NotificationHeaderPreview::iconBundleIdentifier() const {
    if (const auto* n = std::get_if<AppNotificationState>(&activity)) return n->bundleIdentifier;
    if (std::holds_alternative<MessageCommunicationState>(activity)) return "com.apple.MobileSMS";
    return "com.apple.FaceTime";
}

bool NotificationHeaderPreview::allowsRemoteIcon() const {
    const auto* n = std::get_if<AppNotificationState>(&activity);
    return n && n->origin.has_value();
}

std::string NotificationHeaderPreview::fallbackSymbol() const {
    if (std::holds_alternative<MessageCommunicationState>(activity)) return "message.fill";
    if (std::holds_alternative<AppNotificationState>(activity)) return "bell.fill";
    return "phone.fill";
}

ui::View NotificationHeaderPreview::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const ui::ShapeStyle tone = ui::primary.opacity(0.85);
    ui::View icon;
    if (const auto image = cachedApplicationIcon(iconCache, iconBundleIdentifier(), allowsRemoteIcon())) {
        const double drawn = 22.360248447204967 * f;
        icon = ui::Image(*image).resizable().interpolation(ui::Interpolation::high).frame(ui::size(drawn, drawn));
    } else {
        icon = islandFont(ui::Image::system(fallbackSymbol()), IslandFont { 12, ui::Weight::medium }).foregroundStyle(tone);
    }
    if (iconCache) icon = icon.observe(*iconCache);
    const ui::View label = ui::HStack(ui::VerticalAlignment::center, 5 * f,
                                      { icon.frame(ui::size(18 * f, 18 * f)).accessibilityHidden(true),
                                        islandFont(ui::Text(ui::verbatim, headline()), IslandFont { 12, ui::Weight::semibold })
                                            .foregroundStyle(tone)
                                            .lineLimit(1)
                                            .truncation(ui::Truncation::tail) })
                               .frame(ui::maxWidth(ui::infinity).height(28 * f))
                               .contentShape(ui::Rectangle());
    const auto hovering = isHovering.binding();
    const auto hover = onHovering;
    const auto open = onOpen;
    return ui::Button(label, [open] {
               if (open) open();
           })
        .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
        .help("Read notification")
        .onHover([hovering, hover](bool inside) {
            if (inside == hovering.get()) return;
            hovering.set(inside);
            if (hover) hover(inside);
        })
        // A revision of the shown communication pauses the renewed preview again.
        .onChange(activity, [hovering, hover](const CommunicationActivity& before, const CommunicationActivity& after) {
            if (hovering.get() && communicationActivityID(before) == communicationActivityID(after) && hover) hover(true);
        })
        .onDisappear([hovering, hover] {
            if (!hovering.get()) return;
            hovering.set(false);
            if (hover) hover(false);
        })
        .accessibilityElement()
        .accessibilityLabel(accessibilityText())
        .accessibilityAddTraits(ui::AccessibilityTraits::isButton())
        .accessibilityAction([open] {
            if (open) open();
        })
        .accessibilityIdentifier("NotificationHeaderPreview");
}

}
