#include "Tarnwick/Communication/NotificationHistoryView.hpp"

#include <cmath>

#include <unicode/unistr.h>

#include "Tarnwick/Apps/AppIconCache.hpp"
#include "Tarnwick/Communication/AppNotificationView.hpp"
#include "Tarnwick/Communication/CommunicationPreviewRow.hpp"
#include "Tarnwick/Communication/NotificationHistoryDates.hpp"
#include "Tarnwick/Communication/RelativeTimeTicker.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

std::string historyRowLetter(const std::string& appName) {
    const icu::UnicodeString name = icu::UnicodeString::fromUTF8(appName);
    if (name.isEmpty()) return {};
    std::string out;
    icu::UnicodeString(name.tempSubString(0, name.moveIndex32(0, 1))).toUpper().toUTF8String(out);
    return out;
}

// A whole number of device pixels, at least one, for the photo badge's outline.
double historyBadgeOutline(const IslandLayoutScale& scale) {
    if (scale.factor == 1) return 1.2;
    const double pixels = std::max(1.0, std::round(1.2 * scale.factor * scale.displayScale));
    return pixels / scale.displayScale;
}

ui::View historyRowIcon(const AppNotificationState& state, const std::optional<platform::Bitmap>& appIcon, const ui::Environment& env) {
    const IslandLayoutScale scale = env.get<IslandLayoutScaleKey>();
    const double side = scaled(36, scale.factor);
    if (const auto photo = decodedContactPhoto(state.contactImageData)) {
        ui::Views layers { circularPhoto(*photo, side) };
        if (appIcon) {
            const double badge = 0.44 * side;
            const ui::RoundedRectangle outline(0.23 * badge, ui::CornerStyle::continuous);
            layers.push_back(ui::Image(*appIcon)
                                 .resizable()
                                 .interpolation(ui::Interpolation::high)
                                 .frame(ui::size(badge, badge))
                                 .clipShape(outline)
                                 .overlay(outline.stroke(ui::Color::white.opacity(0.85), historyBadgeOutline(scale))));
        }
        return ui::ZStack(ui::Alignment::bottomTrailing, std::move(layers)).frame(ui::size(side, side));
    }
    if (appIcon) return ui::Image(*appIcon).resizable().interpolation(ui::Interpolation::high).frame(ui::size(side, side));
    return ui::ZStack({ ui::RoundedRectangle(0.23 * side, ui::CornerStyle::continuous).fill(ui::primary.opacity(0.1)),
                        ui::Text(ui::verbatim, historyRowLetter(state.appName))
                            .font(ui::Font::system(0.38 * side, ui::Weight::semibold))
                            .foregroundStyle(ui::primary.opacity(0.7))
                            .lineLimit(1) })
        .frame(ui::size(side, side));
}

struct NotificationHistoryRow {
    AppNotificationState state;
    std::string age;
    std::function<void()> onOpen;
    std::function<void()> onRemove;
    AppIconCache* iconCache { nullptr };
    ui::State<bool> isHovering { false };

    ui::View body(const ui::Environment& env) const {
        const double f = env.get<IslandLayoutScaleKey>().factor;
        const auto sized = [f](double v) { return scaled(v, f); };
        const bool mirrored = state.origin.has_value();
        const std::optional<platform::Bitmap> appIcon = cachedApplicationIcon(iconCache, state.bundleIdentifier, mirrored);
        const bool hovering = isHovering.get();

        ui::Views iconLayers { historyRowIcon(state, appIcon, env) };
        if (mirrored) iconLayers.push_back(ui::View(IPhoneNotificationBadge { 0.39 * 36 }).offset(sized(1.5), sized(1.5)));
        ui::Views lines;
        if (!appIcon && !state.appName.empty())
            lines.push_back(ui::Text(ui::verbatim, state.appName).font(ui::Font::system(sized(10))).foregroundStyle(ui::primary.opacity(0.58)).lineLimit(1));
        lines.push_back(ui::Text(ui::verbatim, state.title)
                            .font(ui::Font::system(sized(13)))
                            .foregroundStyle(ui::primary.opacity(0.92))
                            .lineLimit(1)
                            .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading));
        if (!state.body.empty())
            lines.push_back(ui::Text(ui::verbatim, state.body)
                                .font(ui::Font::system(sized(12)))
                                .foregroundStyle(ui::primary.opacity(0.62))
                                .lineLimit(2)
                                .multilineTextAlignment(ui::TextAlignment::leading));
        const ui::View openLabel =
            ui::HStack(ui::VerticalAlignment::top, sized(10),
                       { ui::ZStack(ui::Alignment::bottomTrailing, std::move(iconLayers)).frame(ui::size(sized(36), sized(36)), ui::Alignment::bottomTrailing),
                         ui::VStack(ui::HorizontalAlignment::leading, sized(2), std::move(lines)).frame(ui::maxWidth(ui::infinity), ui::Alignment::leading) })
                .contentShape(ui::Rectangle());
        const ui::View open = ui::Button(openLabel, onOpen)
                                  .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
                                  .accessibilityElement()
                                  .accessibilityAddTraits(ui::AccessibilityTraits::isButton())
                                  .accessibilityLabel(NotificationHistoryView::rowAccessibilityLabel(state, age))
                                  .accessibilityIdentifier("history.row." + state.id());
        const ui::View remove = ui::Button(ui::Image::system("xmark")
                                               .font(ui::Font::system(sized(10), ui::Weight::bold))
                                               .foregroundStyle(ui::primary.opacity(0.48))
                                               .frame(ui::size(sized(28), sized(28)), ui::Alignment::trailing)
                                               .contentShape(ui::Rectangle()),
                                           onRemove)
                                    .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
                                    .help("Remove")
                                    .accessibilityLabel("Remove notification")
                                    .opacity(hovering ? 1 : 0)
                                    .allowsHitTesting(hovering);
        const ui::View trailing = ui::ZStack(ui::Alignment::trailing,
                                             { ui::Text(ui::verbatim, age)
                                                   .font(ui::Font::system(sized(10)))
                                                   .foregroundStyle(ui::primary.opacity(0.58))
                                                   .lineLimit(1)
                                                   .fixedSize()
                                                   .opacity(hovering ? 0 : 1)
                                                   .accessibilityHidden(true),
                                               remove })
                                      .frame(ui::minWidth(sized(34)).maxHeight(ui::infinity), ui::Alignment::trailing);
        const auto hover = isHovering.binding();
        const auto removeAction = onRemove;
        const ui::View row = ui::HStack(ui::VerticalAlignment::top, sized(10), { open, trailing });
        return (iconCache ? row.observe(*iconCache) : row)
            .padding(ui::Edge::vertical, sized(8))
            .animation(ui::Animation::easeOut(0.12), hovering)
            .onHover([hover](bool inside) {
                if (inside != hover.get()) hover.set(inside);
            })
            .accessibilityAction("Remove", [removeAction] {
                if (removeAction) removeAction();
            });
    }
    TARNWICK_VIEW_MODIFIERS
};

}

std::string NotificationHistoryView::rowAccessibilityLabel(const AppNotificationState& state, const std::string& age) {
    std::string out;
    for (const std::string& part : { state.appName, state.title, state.origin ? std::string("from iPhone") : std::string(), state.body, age }) {
        if (part.empty()) continue;
        if (!out.empty()) out += ", ";
        out += part;
    }
    return out;
}

ui::View NotificationHistoryView::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto sized = [f](double v) { return scaled(v, f); };
    const ui::View header = ui::Text("Notification Center")
                                .font(ui::Font::system(sized(16), ui::Weight::medium))
                                .foregroundStyle(ui::primary.opacity(0.94))
                                .frame(ui::maxWidth(ui::infinity))
                                .accessibilityAddTraits(ui::AccessibilityTraits::isHeader());
    ui::View content;
    if (notifications.empty()) {
        content = ui::VStack(ui::HorizontalAlignment::center, sized(9),
                             { ui::Image::system("bell.slash").font(ui::Font::system(sized(25), ui::Weight::medium)).foregroundStyle(ui::primary.opacity(0.54)),
                               ui::Text("No notifications").font(ui::Font::system(sized(15))).foregroundStyle(ui::primary.opacity(0.8)) })
                      .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity));
    } else {
        const Calendar cal = calendar ? *calendar : Calendar::current();
        const Date at = now.get();
        ui::Views rows;
        bool first = true;
        for (const auto& section : NotificationHistoryDates::sections(notifications, at, cal, locale)) {
            rows.push_back(ui::Text(ui::verbatim, section.title)
                               .font(ui::Font::system(sized(10), ui::Weight::medium))
                               .foregroundStyle(ui::primary.opacity(0.58))
                               .padding(EdgeInsets { first ? 0 : sized(10), 0, sized(2), 0 })
                               .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading)
                               .accessibilityAddTraits(ui::AccessibilityTraits::isHeader())
                               .id("day." + std::to_string(section.day.timeIntervalSince1970())));
            first = false;
            for (std::size_t i = 0; i < section.items.size(); ++i) {
                const AppNotificationState& n = section.items[i];
                const auto open = onOpen;
                const auto remove = onRemove;
                rows.push_back(ui::View(NotificationHistoryRow {
                                            .state = n,
                                            .age = NotificationHistoryDates::relativeLabel(NotificationHistoryDates::historyDate(n), at, cal, locale),
                                            .onOpen = [open, n] { if (open) open(n); },
                                            .onRemove = [remove, n] { if (remove) remove(n); },
                                            .iconCache = iconCache,
                                        })
                                   .id(n.id()));
                if (i + 1 < section.items.size())
                    rows.push_back(ui::Rectangle()
                                       .fill(ui::primary.opacity(0.055))
                                       .frame(ui::height(sized(0.5)))
                                       .accessibilityIdentifier("history.separator")
                                       .padding(ui::Edge::leading, sized(46)));
            }
        }
        const ui::View list = ui::LazyVGrid({ ui::GridItem::flexible() }, ui::HorizontalAlignment::leading, 0, std::move(rows))
                                  .padding(ui::Edge::bottom, sized(10));
        const ui::View fade = ui::VStack(ui::HorizontalAlignment::center, 0,
                                         { ui::View(ui::Color::black),
                                           ui::View(ui::LinearGradient { ui::Gradient::colors({ ui::Color::black, ui::Color::clear }) })
                                               .frame(ui::height(sized(26))) });
        content = ui::View(ui::ScrollView { .axes = ui::ScrollAxes::vertical, .content = list, .showsIndicators = true })
                      .mask(fade)
                      .padding(ui::Edge::bottom, -sized(14))
                      .accessibilityIdentifier("history.list");
    }
    const auto tickHolder = tick.get();
    const auto nowBinding = now.binding();
    const ui::View page = ui::VStack(ui::HorizontalAlignment::leading, sized(8), { header, content })
                              .padding(ui::Edge::horizontal, sized(14))
                              .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::topLeading);
    // The clock ticks only while the page shows rows with ages.
    return page
        .onAppear([tickHolder, nowBinding] {
            *tickHolder = RelativeTimeTicker::shared().publisher.sink([nowBinding](const Date& date) { nowBinding.set(date); });
        })
        .onDisappear([tickHolder] { tickHolder->cancel(); })
        .accessibilityIdentifier("NotificationHistoryView");
}

}
