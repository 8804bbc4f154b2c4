/*
 * Lays out the battery detail: the first item as a large card and the others as smaller tiles in a
 * grid of two columns. The order of `items` alone decides which one is large. Card and tile share
 * the colour rule of `levelColor` and one fraction helper, which feeds a meter along the foot of
 * the card and a ring in the tile.
 */
#include "Tarnwick/EdgeDock/EdgeDockBatteryDetail.hpp"

#include <algorithm>

#include "Tarnwick/EdgeDock/EdgeDockContentFace.hpp"
#include "Tarnwick/EdgeDock/EdgeDockDetailChrome.hpp"
#include "Tarnwick/EdgeDock/EdgeDockFace.hpp"

namespace tarnwick {

platform::Color EdgeDockBatteryDetail::chargingGreen(bool dark) {
    // The dark scheme takes the shared green; the light scheme uses a fixed, darker one.
    return dark ? EdgeDockColor::green().resolved(true) : platform::Color::rgb(0.1, 0.5, 0.2);
}

platform::Color EdgeDockBatteryDetail::levelColor(const EdgeDockBatteryDetailItem& item, ui::ColorScheme scheme) {
    const bool dark = scheme == ui::ColorScheme::dark;
    // Charging is tested before the low level, so an item charging at 5 percent is green rather
    // than in the low colour.
    if (item.charging) return chargingGreen(dark);
    // The limit of 20 is inclusive. An item without a percentage never counts as low and falls
    // through to the plain colour.
    if (item.percent && *item.percent <= 20) return edgeDockWidgetTint(EdgeDockWidget::nextEvent, scheme);
    return dark ? platform::Color::white(1) : platform::Color::rgb(0.11, 0.11, 0.118);
}

namespace {

double edgeDockBatteryFraction(const std::optional<int>& percent) {
    // Dividing by 100.0 keeps the fraction: 45 gives 0.45, where integer division would give 0. A
    // value of 120 is held at 1, and a missing one gives 0.
    return percent ? std::clamp(*percent / 100.0, 0.0, 1.0) : 0.0;
}

ui::View edgeDockBatteryHero(const EdgeDockBatteryDetailItem& item, const ui::Environment& env) {
    const auto scheme = env.get<ui::ColorSchemeKey>();
    const platform::Color level = EdgeDockBatteryDetail::levelColor(item, scheme);
    std::vector<ui::View> names { ui::Text(item.name).font(ui::Font::system(13, ui::Weight::semibold)).lineLimit(1) };
    // An empty subtitle adds no text at all, so the stack holds only the name and no gap below it.
    if (!item.subtitle.empty()) names.push_back(ui::Text(item.subtitle).font(ui::Font::system(11)).foregroundStyle(edgeDockDetailQuiet(env)).lineLimit(1));
    std::vector<ui::View> readout;
    if (item.charging) readout.push_back(ui::View(ui::Image::system("bolt.fill")).font(ui::Font::system(13)));
    readout.push_back(ui::Text(item.value).font(ui::Font::system(34, ui::Weight::light, ui::FontDesign::rounded).monospacedDigit()).tracking(-1));
    // The 4 points of padding are there only with a percentage, since only then is a meter laid
    // over the card's foot.
    ui::View card = ui::HStack(ui::VerticalAlignment::center, 12,
                               { ui::View(ui::Image::system(item.symbol)).font(ui::Font::system(26, ui::Weight::light))
                                     .foregroundStyle(ui::ShapeStyle(ui::primary.opacity(0.9))).frame(ui::width(36)),
                                 ui::VStack(ui::HorizontalAlignment::leading, 3, names), ui::Spacer(8),
                                 ui::HStack(ui::VerticalAlignment::center, 3, readout).foregroundStyle(ui::ShapeStyle(level)) })
                        .padding(EdgeInsets { 0, 14, item.percent ? 4.0 : 0.0, 16 })
                        .frame(ui::height(86))
                        .background(ui::ShapeStyle(ui::primary.opacity(0.06)));
    if (item.percent) {
        // For whole percentages, below 21 is the same limit as the 20 or less in `levelColor`. The
        // meter thus takes the level colour exactly when that is the charging or low one, and a
        // softened primary otherwise.
        const bool tinted = *item.percent < 21 || item.charging;
        const ui::ShapeStyle meterStyle = tinted ? ui::ShapeStyle(level) : ui::ShapeStyle(ui::primary.opacity(0.85));
        // The meter is given a plain colour, not a style, so the style is resolved against the
        // environment first.
        const platform::Color meterColor = meterStyle.representativeColor(env);
        card = card.overlay(EdgeDockFootMeter { edgeDockBatteryFraction(item.percent), meterColor }, ui::Alignment::bottom);
    }
    // The clip has to follow the background and the overlay, because it rounds the corners of
    // both; the background has no shape of its own.
    return card.clipShape(ui::RoundedRectangle(14, ui::CornerStyle::continuous)).accessibilityElement(ui::AccessibilityChildBehavior::combine);
}

ui::View edgeDockBatteryTile(const EdgeDockBatteryDetailItem& item, const ui::Environment& env) {
    const platform::Color level = EdgeDockBatteryDetail::levelColor(item, env.get<ui::ColorSchemeKey>());
    std::vector<ui::View> readout;
    if (item.charging) readout.push_back(ui::View(ui::Image::system("bolt.fill")).font(ui::Font::system(9)));
    readout.push_back(ui::Text(item.value).font(ui::Font::system(17, ui::Weight::semibold).monospacedDigit()));
    // An item without a percentage still gets its ring, with a fraction of 0, and its value text
    // is shown all the same. The name may wrap to two lines within the fixed tile height of 66.
    return ui::HStack(ui::VerticalAlignment::center, 9,
                      { ui::ZStack({ edgeDockProgressRing(edgeDockBatteryFraction(item.percent), level, 36, 3.5, env),
                                     ui::View(ui::Image::system(item.symbol)).font(ui::Font::system(13)).foregroundStyle(ui::ShapeStyle(level)) }),
                        ui::VStack(ui::HorizontalAlignment::leading, 1,
                                   { ui::Text(item.name).font(ui::Font::system(11, ui::Weight::medium)).foregroundStyle(edgeDockDetailQuiet(env))
                                         .lineLimit(2).fixedSize(false, true),
                                     ui::HStack(ui::VerticalAlignment::center, 3, readout).foregroundStyle(ui::ShapeStyle(level)) })
                            .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading) })
        .padding(ui::Edge::horizontal, 12)
        .frame(ui::height(66))
        .background(ui::RoundedRectangle(12, ui::CornerStyle::continuous).fill(ui::ShapeStyle(ui::primary.opacity(0.06))))
        .accessibilityElement(ui::AccessibilityChildBehavior::combine);
}

}

ui::View EdgeDockBatteryDetail::body(const ui::Environment& env) const {
    std::vector<ui::View> parts;
    // `front()` needs a non-empty list; with no items the detail is an empty stack.
    if (!items.empty()) parts.push_back(edgeDockBatteryHero(items.front(), env));
    if (items.size() > 1) {
        std::vector<ui::View> tiles;
        // Starts at 1 because the first item is already the large card. Four items give that card
        // and three tiles, the last one alone in its row.
        for (std::size_t i = 1; i < items.size(); ++i) tiles.push_back(edgeDockBatteryTile(items[i], env).id(items[i].id));
        const std::vector<ui::GridItem> columns(2, ui::GridItem::flexible(10).withSpacing(8));
        parts.push_back(ui::LazyVGrid(columns, ui::HorizontalAlignment::center, 8, tiles));
    }
    return ui::VStack(ui::HorizontalAlignment::leading, 10, parts);
}

}
