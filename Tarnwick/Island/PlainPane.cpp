/*
 * Draws a simple pane from a symbol, a title, text lines and any further views, stacked in that
 * order on a faint rounded plate. The free function at the end only packs its arguments into the
 * view struct, whose body does the layout.
 */
#include "Tarnwick/Island/PlainPane.hpp"

#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

struct PlainPaneView {
    std::string symbol;
    std::string title;
    std::vector<std::string> lines;
    ui::Views extra;

    ui::View body(const ui::Environment& env) const {
        // The sizes set in this body are multiplied by this factor, so a factor of 2 gives a 28
        // point title; the extra views are added as they are.
        const double f = env.get<IslandLayoutScaleKey>().factor;
        ui::Views rows;
        rows.push_back(ui::HStack(6 * f, { ui::Image::system(symbol).font(ui::Font::system(13 * f, ui::Weight::semibold)),
                                           ui::Text(ui::verbatim, title).font(ui::Font::system(14 * f, ui::Weight::semibold)) })
                           .foregroundStyle(ui::primary.opacity(0.9)));
        for (const auto& line : lines)
            rows.push_back(ui::Text(ui::verbatim, line).font(ui::Font::system(12 * f)).foregroundStyle(ui::primary.opacity(0.6)).lineLimit(1));
        for (const auto& view : extra) rows.push_back(view);
        // The frame grows before the background is applied, so the plate covers the whole space
        // and not just the rows.
        return ui::VStack(ui::HorizontalAlignment::center, 6 * f, std::move(rows))
            .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity))
            .background(ui::RoundedRectangle(16 * f, ui::CornerStyle::continuous).fill(ui::primary.opacity(0.06)));
    }
    TARNWICK_VIEW_MODIFIERS
};

}

ui::View plainPane(const std::string& symbol, const std::string& title, const std::vector<std::string>& lines, ui::Views extra) {
    return PlainPaneView { symbol, title, lines, std::move(extra) };
}

}
