/*
 * Draws the countdown sample, either idle with a choice of lengths or running with 18:42 left of
 * 25 minutes. The body handles the idle state first and returns, then the small running form, then
 * the wide one. Nothing counts down: the time left, the end time and the filled share are separate
 * constants that describe the same moment, so a change to one calls for a change to the others.
 * The fill rises from the bottom in the small form and grows from the leading edge in the wide
 * one.
 */
#include "Foundation/Text.hpp"
#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Glances/GlanceWidgetDemoSamples.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"

namespace tarnwick {

std::string DemoTimer::endTimeText(Date sample, const std::string& locale, const std::string& timeZone) {
    // 1122 seconds is 18 minutes 42, the time shown as left. Added to the sample's 09:41:00 it
    // gives 09:59:42, of which the text shows the hour and minute. The share follows from the same
    // figures: 1500 - 1122 = 378 seconds gone, and 378 / 1500 = 0.252.
    return "ENDS " + text::uppercased(demoTimeText(sample.addingTimeInterval(1122), locale, timeZone));
}

namespace {

ui::View demoPresetChip(int minutes, bool wide, ui::ColorScheme scheme, const IslandLayoutScale& pt) {
    // This shape carries the tint and the border, while the glass gets its own radius of 12 below.
    // Both round the same chip, so change the two radii together.
    const ui::RoundedRectangle shape(glanceScaled(12, pt), ui::CornerStyle::continuous);
    // The later of the two backgrounds lies further back, so the orange tint sits beneath the
    // glass. The frame grows without limit in both directions, which lets chips in a row share the
    // room equally.
    return islandFont(ui::Text(ui::verbatim, std::to_string(minutes) + "m"), IslandFont { 12, ui::Weight::semibold, ui::FontDesign::standard })
        .tracking(glanceScaled(0.5, pt))
        .foregroundStyle(glanceOrangeInk(scheme))
        .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity))
        .background(SteadyGlass { .cornerRadius = 12, .style = ui::GlassStyle::regular, .isInteractive = false, .strength = 1.0 })
        .background(shape.fill(glanceOrange.opacity(wide ? 0.07 : 0.1)))
        .overlay(shape.strokeBorder(glanceOrange.opacity(wide ? 0.1 : 0.14), ui::StrokeStyle { .lineWidth = glanceHairline(0.8, pt) }));
}

ui::View demoControlDisc(const char* symbol, double diameter, ui::ColorScheme scheme, const IslandLayoutScale& pt) {
    const double d = glanceScaled(diameter, pt);
    // The symbol size is chosen by the unscaled diameter: 28 gets 11, and other sizes, such as the
    // wide form's 36, get 13. Comparing `d` instead would make the choice depend on the layout
    // scale.
    return ui::Image::system(symbol)
        .font(glanceFont(diameter == 28 ? 11 : 13, ui::Weight::bold, pt))
        .foregroundStyle(glanceOrangeInk(scheme))
        .frame(ui::size(d, d))
        .background(ui::Circle().fill(glanceOrange.opacity(0.16)));
}

ui::View demoPresetSegment(int minutes, ui::ColorScheme scheme, const IslandLayoutScale& pt) {
    // 25 is marked because the running sample is a 25-minute timer.
    const bool chosen = minutes == 25;
    ui::View segment = islandFont(ui::Text(ui::verbatim, std::to_string(minutes) + "m"),
                                  IslandFont { 11, chosen ? ui::Weight::semibold : ui::Weight::medium, ui::FontDesign::standard })
                           .tracking(glanceScaled(0.6, pt))
                           .foregroundStyle(chosen ? glanceOrangeInk(scheme) : glancePrimaryInk(scheme).opacity(0.75))
                           .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity))
                           .background(chosen ? glanceOrange.opacity(0.16) : ui::Color::clear);
    // The divider is drawn on a segment's leading edge. The one-minute segment goes without, so it
    // belongs first in `presets`, where a line would fall on the tile's outer edge.
    if (minutes != 1) segment = segment.overlay(ui::Rectangle().fill(ui::primary.opacity(0.09)).frame(ui::width(glanceScaled(1, pt))), ui::Alignment::leading);
    return segment;
}

}

ui::View DemoTimer::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    const std::string locale = env.get<ui::LocaleKey>();
    const ui::Color ink = glanceOrangeInk(scheme);
    // An empty list is replaced by one clear colour, so the gradient has at least one stop.
    const ui::Gradient fill = ui::Gradient::colors(fillColors.empty() ? std::vector<ui::Color> { ui::Color::clear } : fillColors);
    const ui::LinearGradient downward { fill, ui::UnitPoint::top(), ui::UnitPoint::bottom() };

    // The idle state returns here, before an end time is formed.
    if (!running) {
        const ui::View header = ui::HStack(ui::VerticalAlignment::center, glanceScaled(5, pt), {
                                    ui::Image::system("timer").font(glanceFont(isWide ? 11 : 10, ui::Weight::semibold, pt)),
                                    DemoMicro { "TIMER", isWide ? 9.5 : 9.0, ui::Weight::medium, 1.3, ink },
                                })
                                    .foregroundStyle(ink);
        ui::View presetArea;
        if (isWide) {
            ui::Views chips;
            // The length itself is the id, so the presets must be distinct and not negative.
            for (const int n : presets) chips.push_back(demoPresetChip(n, true, scheme, pt).id(std::size_t(n)));
            presetArea = ui::HStack(ui::VerticalAlignment::center, glanceScaled(8, pt), std::move(chips));
        } else {
            // The small form has room for two rows of two, and its four lengths are written out
            // below instead of being read from `presets`.
            const auto pair = [&](int a, int b) {
                return ui::HStack(ui::VerticalAlignment::center, glanceScaled(6, pt),
                                  { demoPresetChip(a, false, scheme, pt).id(std::size_t(a)), demoPresetChip(b, false, scheme, pt).id(std::size_t(b)) });
            };
            presetArea = ui::VStack(ui::HorizontalAlignment::center, glanceScaled(6, pt), { pair(1, 10), pair(25, 45) });
        }
        // The preset area has no upper limit on its height, so the chips fill what the heading
        // leaves free.
        return ui::VStack(ui::HorizontalAlignment::leading, glanceScaled(10, pt), { header, presetArea.frame(ui::maxHeight(ui::infinity)) })
            .padding(ui::Edge::horizontal, glanceScaled(isWide ? 16 : 12, pt))
            .padding(ui::Edge::vertical, glanceScaled(isWide ? 14 : 12, pt));
    }

    // The end time is written in the current calendar's zone and the environment's locale.
    const std::string ends = endTimeText(demoSampleDate(), locale, Calendar::current().timeZone());
    if (!isWide) {
        const ui::View column = ui::VStack(ui::HorizontalAlignment::leading, 0, {
                                    DemoMicro { "25 MIN", 9, ui::Weight::medium, 1.3, ink },
                                    ui::Spacer(0),
                                    DemoHero { "18:42", 40, glancePrimaryInk(scheme) },
                                    DemoMicro { ends, 9, ui::Weight::regular, 1.0, glanceSecondaryInk(scheme) }.padding(ui::Edge::top, glanceScaled(4, pt)),
                                })
                                    .padding(ui::Edge::horizontal, glanceScaled(15, pt))
                                    .padding(ui::Edge::vertical, glanceScaled(14, pt));
        // The closure copies the locals it uses. `elapsedShare` is static, so `this` is not
        // captured; reading a member such as `isWide` in here would capture the pointer and tie
        // the closure to this object's lifetime.
        return ui::GeometryReader([=](const ui::GeometryProxy& proxy) -> ui::View {
                   // For a tile 150 points high the fill is 37.8. The light line starts at the
                   // bottom and is moved up by the same amount, so it rests on the fill's upper
                   // edge.
                   const double h = elapsedShare * proxy.size().height;
                   return ui::ZStack(ui::Alignment::bottomLeading, {
                       ui::View(downward).frame(ui::height(h)),
                       ui::Rectangle().fill(ui::Color::white.opacity(0.6)).frame(ui::height(glanceScaled(1.5, pt))).offset(0, -h),
                       column,
                   });
               })
            .overlay(ui::HStack(ui::VerticalAlignment::center, glanceScaled(6, pt),
                                { demoControlDisc("pause.fill", 28, scheme, pt), demoControlDisc("xmark", 28, scheme, pt) })
                         .padding(glanceScaled(10, pt)),
                     ui::Alignment::topTrailing);
    }

    // Built ahead of the layout closure below, which copies it and lays it over the fill.
    const ui::View readout = ui::HStack({
                                 ui::VStack(ui::HorizontalAlignment::leading, glanceScaled(2, pt), {
                                     DemoHero { "18:42", 46, glancePrimaryInk(scheme) },
                                     DemoMicro { "REMAINING \u00b7 " + ends, 9.5, ui::Weight::regular, 1.0, glanceSecondaryInk(scheme) },
                                 }),
                                 ui::Spacer(glanceScaled(8, pt)),
                                 ui::HStack(ui::VerticalAlignment::center, glanceScaled(8, pt),
                                            { demoControlDisc("pause.fill", 36, scheme, pt), demoControlDisc("xmark", 36, scheme, pt) }),
                             })
                                 .padding(ui::Edge::horizontal, glanceScaled(16, pt));
    // The segments keep the order of `presets`, on which the divider rule in `demoPresetSegment`
    // relies.
    ui::Views segments;
    for (const int n : presets) segments.push_back(demoPresetSegment(n, scheme, pt).id(std::size_t(n)));
    return ui::VStack(ui::HorizontalAlignment::center, 0, {
        ui::GeometryReader([=](const ui::GeometryProxy& proxy) -> ui::View {
            // At 300 points the fill is 75.6 wide. The line is 1.5 wide and is moved back by half
            // of that, 0.75, so that it is centred on the fill's edge.
            const double w = elapsedShare * proxy.size().width;
            return ui::ZStack(ui::Alignment::leading, {
                ui::View(downward).frame(ui::width(w)),
                ui::Rectangle().fill(ui::Color::white.opacity(0.6)).frame(ui::width(glanceScaled(1.5, pt))).offset(w - glanceScaled(0.75, pt), 0),
                readout,
            });
        }),
        ui::HStack(ui::VerticalAlignment::center, 0, std::move(segments))
            .frame(ui::height(glanceScaled(34, pt)))
            .overlay(ui::Rectangle().fill(ui::primary.opacity(0.09)).frame(ui::height(glanceScaled(1, pt))), ui::Alignment::top),
    });
}

}
