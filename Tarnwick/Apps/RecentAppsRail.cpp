#include "Tarnwick/Apps/RecentAppsRail.hpp"

#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/HorizontalMouseWheelBridge.hpp"

namespace tarnwick {

ui::View RecentAppsRail::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    ui::Views cells;
    for (std::size_t i = 0; i < tiles.size(); ++i)
        if (cell) cells.push_back(cell(tiles[i], int(i)).id(tiles[i].id.uuidString()));
    const bool horizontal = axis != ui::Axis::vertical;
    const ui::View row = horizontal ? ui::View(ui::HStack(spacing * f, std::move(cells))) : ui::View(ui::VStack(ui::HorizontalAlignment::center, spacing * f, std::move(cells)));
    const auto report = onViewportChange;
    return ui::View(ui::ScrollView { .axes = horizontal ? ui::ScrollAxes::horizontal : ui::ScrollAxes::vertical,
                                     .content = row,
                                     .showsIndicators = false,
                                     .scrollDisabled = isScrollDisabled })
        .background(ui::View(HorizontalMouseWheelBridge { isWheelEnabled, false, true, nullptr }.host()))
        .background(ui::GeometryReader([report](const ui::GeometryProxy& proxy) {
            if (report) report(proxy.frame(ui::CoordinateSpace::global()));
            return ui::View(ui::Color::clear);
        }))
        .onDisappear([report] {
            if (report) report(std::nullopt);
        });
}

}
