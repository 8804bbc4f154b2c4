/*
 * Builds the row of small buttons under the widgets in one of two shapes: page dots with an
 * optional divider and toggle after them, or, when expanded, the toggle alone. It holds no state
 * of its own: page, count and expansion come in as fields, and taps go out through the two
 * callbacks. Frames, paddings and spacing are multiplied by the layout factor from the
 * environment.
 */
#include "Tarnwick/Glances/GlanceCarouselFooter.hpp"

#include <string>

#include "Tarnwick/Island/IslandLayoutScale.hpp"

namespace tarnwick {

namespace {

ui::View footerToggle(double f, const char* symbol, const std::string& help, const std::string& label,
                      const std::string& value, const std::function<void()>& onToggle) {
    // The inner frame sizes the glyph; the outer one with the content shape sets the hit area, 14
    // by 10 points around a 6-point symbol at factor 1.
    const auto image = ui::Image::system(symbol)
                           .resizable()
                           .scaledToFit()
                           .font(ui::Font::system(10, ui::Weight::semibold))
                           .frame(ui::size(6 * f, 6 * f))
                           .foregroundStyle(ui::primary.opacity(0.65))
                           .frame(ui::size(14 * f, 10 * f))
                           .contentShape(ui::Rectangle())
                           // The innermost label names the element; the button's own is generic.
                           .accessibilityLabel(label);
    auto act = onToggle;
    return ui::Button(image, [act] { if (act) act(); })
        .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
        .help(help)
        .accessibilityValue(value);
}

}

ui::View GlanceCarouselFooter::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    ui::Views parts;
    if (!isExpanded) {
        for (int i = 0; i < pageCount; ++i) {
            const bool selected = i == selectedPage;
            // A 5-point circle with 2.5 points of padding on both sides gives a 10-point target,
            // as tall as the row.
            const auto dot = ui::Circle()
                                 .fill(ui::primary.opacity(selected ? 0.75 : 0.26))
                                 .frame(ui::size(5 * f, 5 * f))
                                 .padding(2.5 * f)
                                 .contentShape(ui::Circle())
                                 .accessibilityLabel("Page " + std::to_string(i + 1) + " of " + std::to_string(pageCount));
            // The closure keeps its own copy of the callback, so it does not refer back to this
            // footer; an unset callback makes the tap do nothing.
            auto select = onSelectPage;
            auto button = ui::Button(dot, [select, i] { if (select) select(i); })
                              .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain());
            parts.push_back(selected ? button.accessibilityAddTraits(ui::AccessibilityTraits::isSelected()) : button);
        }
        // A single page gets its dot but no toggle, whatever showsToggle says.
        if (pageCount >= 2 && showsToggle) {
            parts.push_back(ui::Rectangle()
                                .fill(ui::primary.opacity(0.22))
                                .frame(ui::size(1 * f, 6 * f))
                                .padding(ui::Edge::horizontal, 3 * f)
                                .accessibilityHidden());
            parts.push_back(footerToggle(f, "chevron.down", "Show all widget rows", "Show all widget rows", "Carousel",
                                         onToggleExpanded));
        }
    } else if (showsToggle) {
        parts.push_back(footerToggle(f, "chevron.up", "Collapse to carousel", "Collapse widgets to carousel", "All rows",
                                     onToggleExpanded));
    }
    // The fixed height holds even when parts is empty, as in the expanded state without a toggle.
    return ui::HStack(ui::VerticalAlignment::center, 3 * f, std::move(parts))
        .frame(ui::height(10 * f))
        .animation(ui::Animation::easeOut(0.15), selectedPage);
}

}
