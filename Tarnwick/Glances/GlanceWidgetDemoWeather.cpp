/*
 * Builds a sample weather tile from fixed text and a stored list of days: a left column with the
 * place, temperature and condition, and beside it, when wide, one row per day. The layout
 * arithmetic is done in unscaled points: a size measured by a geometry reader is taken back
 * through the factor first, and the results are scaled again as views are made. The day rows rely
 * on the helpers for their symbol, range bar and temperature text.
 */
#include <algorithm>
#include <cmath>

#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Glances/GlanceWidgetDemoSamples.hpp"

namespace tarnwick {

// The 28 is the 14 points of padding that body puts on both sides. Wide, the column takes 43% of
// what remains, up to 150: a width of 300 leaves 272 and gives 116.96. Narrow, it takes the whole
// remainder, and a width under 28 gives zero.
double DemoWeather::leftColumnWidth(double width, bool isWide) {
    const double inner = std::max(0.0, width - 28);
    return isWide ? std::min(inner * 0.43, 150.0) : inner;
}

// Places a day's range on a scale that starts at 54 and spans 24 degrees. With low 57, high 78 and
// a track of 48, the start fraction is 0.125, the bar is 21 * 48 / 24 = 42 long and x is 6, so it
// ends exactly at the track's end.
DemoWeather::RangeBar DemoWeather::rangeBar(double low, double high, double track) {
    const double start = (low - 54) / 24;
    // A day with equal low and high still shows a bar of 3. The limit to the track comes last and
    // therefore wins: a track of 2 gives a bar of 2.
    const double bar = std::min(std::max((high - low) * track / 24, 3.0), track);
    // The minimum length could push a bar past the right end, so its start is pulled back: low and
    // high both 78 on a track of 48 give x 45 instead of 48.
    return { std::min(start * track, track - bar), bar };
}

std::string DemoWeather::temperatureText(double value) {
    // Converting a NaN, an infinity or a value outside the range of long long is undefined
    // behaviour, so these give empty text. The bound lies just below that type's limit of about
    // 9.22e18.
    if (!std::isfinite(value) || std::abs(value) >= 9.2e18) return "";
    // Fractions are cut toward zero, not rounded: 71.9 becomes "71" and -0.5 becomes "0".
    return std::to_string(static_cast<long long>(std::trunc(value)));
}

namespace {

ui::View demoDaySymbol(const std::string& symbol, ui::ColorScheme scheme, const IslandLayoutScale& pt) {
    const ui::View image = ui::Image::system(symbol).font(glanceFont(14, ui::Weight::regular, pt));
    // In a scheme other than dark, names that begin with "cloud" get two explicit colours, the
    // second one blue if "rain" occurs in the name and orange if not. Other symbols, and the dark
    // scheme, keep multicolor rendering.
    if (scheme != ui::ColorScheme::dark && symbol.starts_with("cloud")) {
        const ui::Color second = symbol.find("rain") != std::string::npos ? glanceBlue : glanceOrange;
        return image.environment<ui::SymbolRenderingModeKey>(ui::SymbolRenderingMode::palette)
            .environment<ui::SymbolPaletteKey>({ platform::Paint(platform::Color(glanceSecondaryInk(scheme))), platform::Paint(platform::Color(second)) });
    }
    return image.environment<ui::SymbolRenderingModeKey>(ui::SymbolRenderingMode::multicolor);
}

ui::View demoRangeBar(double low, double high, bool dark, const IslandLayoutScale& pt) {
    // The closure runs once a size is known, after this function may have returned, so it captures
    // by value; that copies the object behind the reference pt as well.
    return ui::GeometryReader([=](const ui::GeometryProxy& proxy) -> ui::View {
        const auto bar = DemoWeather::rangeBar(low, high, unscaled(proxy.size().width, pt.factor));
        return ui::ZStack(ui::Alignment::leading, {
            ui::Capsule(ui::CornerStyle::continuous).fill(ui::primary.opacity(dark ? 0.14 : 0.10)),
            ui::Capsule(ui::CornerStyle::continuous)
                .fill(ui::LinearGradient { ui::Gradient::colors({ ui::Color(0.97, 0.8, 0.2), ui::Color(1.0, 0.64, 0.0) }), ui::UnitPoint::leading(),
                                           ui::UnitPoint::trailing() })
                .frame(ui::width(glanceScaled(bar.width, pt)))
                .offset(glanceScaled(bar.x, pt), 0),
        });
    });
}

}

ui::View DemoWeather::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    const bool dark = scheme == ui::ColorScheme::dark;
    // Copies of the members for the closure below: naming a member inside it would capture the
    // this pointer instead of the value.
    const bool wide = isWide;
    const auto rows = days;
    return ui::GeometryReader([=](const ui::GeometryProxy& proxy) -> ui::View {
               const double w = leftColumnWidth(unscaled(proxy.size().width, pt.factor), wide);
               // A tile under 28 points tall leaves the column no height rather than a negative one.
               const double h = std::max(0.0, unscaled(proxy.size().height, pt.factor) - 28);
               const ui::View heading = ui::VStack(ui::HorizontalAlignment::leading, glanceScaled(-3, pt), {
                   ui::HStack(ui::VerticalAlignment::center, glanceScaled(4, pt), {
                       ui::Text("Cupertino").font(glanceFont(14.5, ui::Weight::semibold, pt)).lineLimit(1).layoutPriority(1),
                       ui::Image::system("location.fill").font(glanceFont(9, ui::Weight::medium, pt)),
                   }),
                   ui::Text("72°").font(glanceFont(44, ui::Weight::light, pt)).tracking(glanceScaled(-1.4, pt)),
               });
               const ui::View condition = ui::VStack(ui::HorizontalAlignment::leading, glanceScaled(2, pt), {
                   ui::HStack(ui::VerticalAlignment::center, glanceScaled(6, pt), {
                       ui::Image::system("sun.max.fill")
                           .font(glanceFont(13, ui::Weight::medium, pt))
                           .environment<ui::SymbolRenderingModeKey>(ui::SymbolRenderingMode::multicolor),
                       ui::Spacer(0),
                   })
                       .frame(ui::height(glanceScaled(13.5, pt)), ui::Alignment::leading),
                   ui::Spacer(glanceScaled(2, pt)),
                   ui::Text("Sunny\nH:78°  L:57°")
                       .font(glanceFont(11.5, ui::Weight::medium, pt))
                       .lineLimit(2)
                       .minimumScaleFactor(0.85)
                       .fixedSize(false, true),
               });
               // The column has a fixed size, the tile less its padding, so the day list beside it
               // cannot squeeze it.
               ui::Views content { ui::VStack(ui::HorizontalAlignment::leading, 0, { heading, ui::Spacer(glanceScaled(15, pt)), condition })
                                       .frame(ui::size(glanceScaled(w, pt), glanceScaled(h, pt)), ui::Alignment::topLeading) };
               if (wide) {
                   ui::Views list;
                   // The text and symbol frames have fixed widths, which lines the rows up and
                   // leaves the rest to the range bar. They and the four gaps take 33 + 20 + 23 +
                   // 23 + 20 = 119 points. A tile 340 wide has 312 inside, 134.16 for the left
                   // column and 1 for the gap, so a row gets 176.84 and its bar 57.84.
                   for (const auto& d : rows)
                       list.push_back(ui::HStack(ui::VerticalAlignment::center, glanceScaled(5, pt), {
                                          ui::Text(ui::verbatim, d.label)
                                              .font(glanceFont(12.5, ui::Weight::medium, pt))
                                              .lineLimit(1)
                                              .minimumScaleFactor(0.75)
                                              .frame(ui::width(glanceScaled(33, pt)), ui::Alignment::leading),
                                          demoDaySymbol(d.symbol, scheme, pt).frame(ui::width(glanceScaled(20, pt))),
                                          ui::Text(ui::verbatim, temperatureText(d.low))
                                              .foregroundStyle(glanceSecondaryInk(scheme))
                                              .frame(ui::width(glanceScaled(23, pt)), ui::Alignment::trailing),
                                          demoRangeBar(d.low, d.high, dark, pt).frame(ui::maxWidth(ui::infinity)).frame(ui::height(glanceScaled(4, pt))),
                                          ui::Text(ui::verbatim, temperatureText(d.high)).frame(ui::width(glanceScaled(23, pt)), ui::Alignment::trailing),
                                      })
                                          .font(glanceFont(12, ui::Weight::regular, pt).monospacedDigit())
                                          .frame(ui::height(glanceScaled(22, pt)))
                                          .id(d.label));
                   content.push_back(ui::VStack(ui::HorizontalAlignment::center, glanceScaled(4, pt), std::move(list))
                                         .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::top));
               }
               // This padding must stay half of the 28 subtracted from the width and height above,
               // or the columns no longer fit the tile.
               return ui::HStack(ui::VerticalAlignment::top, glanceScaled(1, pt), std::move(content)).padding(glanceScaled(14, pt));
           })
        .foregroundStyle(glancePrimaryInk(scheme));
}

}
