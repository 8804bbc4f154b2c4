#include "Tarnwick/Communication/NotificationHeaderPreview.hpp"

#include "Tarnwick/Island/IslandHeaderViews.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

std::string NotificationHeaderPreview::title() const {
    if (const auto* n = std::get_if<AppNotificationState>(&activity)) return n->title;
    if (std::holds_alternative<MessageCommunicationState>(activity)) return "Message";
    return "Call";
}

std::string NotificationHeaderPreview::detail() const {
    if (const auto* n = std::get_if<AppNotificationState>(&activity)) return n->body;
    return {};
}

ui::View NotificationHeaderPreview::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const std::string symbol = std::holds_alternative<AppNotificationState>(activity) ? "bell.fill"
        : std::holds_alternative<MessageCommunicationState>(activity)               ? "message.fill"
                                                                                    : "phone.fill";
    ui::Views line { islandFont(ui::Image::system(symbol), headerSymbolFont()).foregroundStyle(ui::primary.opacity(0.85)),
                     islandFont(ui::Text(title()), headerTitleFont()).foregroundStyle(ui::primary).lineLimit(1) };
    if (!detail().empty())
        line.push_back(islandFont(ui::Text(detail()), headerTitleFont()).foregroundStyle(ui::primary.opacity(0.6)).lineLimit(1).layoutPriority(-1));
    const auto hovering = isHovering.binding();
    auto hover = onHovering;
    auto open = onOpen;
    return ui::HStack(6 * f, std::move(line))
        .truncation(ui::Truncation::tail)
        .frame(ui::maxWidth(ui::infinity).minHeight(24 * f), ui::Alignment::leading)
        .contentShape(ui::Rectangle())
        .onTapGesture(1, [open] { if (open) open(); })
        .onHover([hovering, hover](bool inside) {
            hovering.set(inside);
            if (hover) hover(inside);
        })
        .accessibilityElement()
        .accessibilityLabel(detail().empty() ? title() : title() + ", " + detail())
        .accessibilityAddTraits(ui::AccessibilityTraits::isButton())
        .accessibilityAction([open] { if (open) open(); });
}

}
