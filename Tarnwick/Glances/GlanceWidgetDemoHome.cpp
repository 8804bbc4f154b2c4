/*
 * Draws the home sample in one of three forms: a two-by-two grid of chips at span 1, a row of
 * three tiles at span 2, and a dashboard with thermostat, tiles and scene symbols at other spans.
 * The accessories come from a fixed table looked up by letter. body reads the environment once
 * into DemoHomeLook and hands that to the drawing helpers. Lengths are written in unscaled points
 * and scaled where they are used.
 */
#include <algorithm>

#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Glances/GlanceWidgetDemoSamples.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"

namespace tarnwick {

using HomeAccessory = DemoHome::Accessory;

// An accessory's tint wins over the glass and span settings; those matter for untinted ones such
// as the fan. demoHomeChip passes span 1 and so gets 0.06 for the fan even on glass.
ui::Color DemoHome::baseWash(const Accessory& accessory, bool glass, int span, ui::ColorScheme scheme) {
    if (accessory.tint) return accessory.tint->opacity(0.18);
    return ui::Color(ui::hierarchicalColor(0, scheme)).opacity(glass && span >= 2 ? 0.08 : 0.06);
}

DemoHome::Dashboard DemoHome::dashboard(double innerWidth) {
    // Of the inner width, 40 goes to the scene column and 24 to the two gaps of 12. A width of 446
    // gives a thermostat of 80.28 and tiles of 301.72; at 400 the share of 72 is raised to 76,
    // leaving 260. Below 140 the tiles' width turns negative, which the caller has to clamp.
    const double t = std::clamp(0.18 * innerWidth, 76.0, 108.0);
    return { t, innerWidth - t - 40 - 24 };
}

namespace {

// Any letter other than A to D gives the fan, so a mistyped key draws a fan and raises no error.
// The references stay valid because the entries are static.
const HomeAccessory& demoAccessory(char key) {
    static const HomeAccessory a { "Living Room", "LIVING", "lightbulb.fill", "ON", glanceOrange, false, std::nullopt };
    static const HomeAccessory b { "Heating", "72°", "thermometer.medium", "SET 71°", glanceOrange, true, std::nullopt };
    static const HomeAccessory c { "Front Door", "DOOR", "lock.fill", "LOCKED", glanceGreen, false, std::nullopt };
    static const HomeAccessory d { "Kitchen", "KITCHEN", "lightbulb.fill", "60%", glanceOrange, false, 0.6 };
    static const HomeAccessory e { "Bedroom Fan", "FAN", "fan.fill", "OFF", std::nullopt, false, std::nullopt };
    switch (key) {
    case 'A': return a;
    case 'B': return b;
    case 'C': return c;
    case 'D': return d;
    default: return e;
    }
}

// A plain image without an action: diameter 18 gives a 9-point symbol in an 18-point square.
ui::View demoStepGlyph(const char* symbol, double diameter, ui::ColorScheme scheme, const IslandLayoutScale& pt) {
    return ui::Image::system(symbol)
        .font(glanceFont(diameter * 0.5, ui::Weight::bold, pt))
        .foregroundStyle(glancePrimaryInk(scheme).opacity(0.85))
        .frame(ui::size(glanceScaled(diameter, pt), glanceScaled(diameter, pt)));
}

struct DemoHomeLook {
    IslandLayoutScale pt;
    ui::ColorScheme scheme;
    bool glass;
    int span;
};

ui::View demoHomeChip(const HomeAccessory& a, const DemoHomeLook& k) {
    const auto& pt = k.pt;
    // The clear colour has no size of its own and takes the space offered, so the chip's content
    // fills its cell instead of shrinking to the symbol and label.
    const ui::View content = ui::ZStack({
        ui::Color::clear,
        ui::VStack(ui::HorizontalAlignment::center, glanceScaled(5, pt), {
            ui::Image::system(a.symbol).font(glanceFont(17, ui::Weight::semibold, pt)).foregroundStyle(a.tint ? *a.tint : glanceSecondaryInk(k.scheme)),
            DemoMicro { a.compactName, 9, ui::Weight::medium, 0.9, a.tint ? *a.tint : glanceTertiaryInk(k.scheme) },
        })
            .padding(ui::Edge::horizontal, glanceScaled(4, pt)),
    });
    return GlanceGlassChip { content, 11, DemoHome::baseWash(a, k.glass, 1, k.scheme), a.tint }.frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity));
}

ui::View demoHomeTile(const HomeAccessory& a, const DemoHomeLook& k) {
    const auto& pt = k.pt;
    ui::Views glyphLine { ui::Image::system(a.symbol).font(glanceFont(18, ui::Weight::medium, pt)).foregroundStyle(a.tint ? *a.tint : glanceSecondaryInk(k.scheme)) };
    // The reading is fixed text, not a field of the accessory, so another accessory marked as
    // thermostat would show the same 72°.
    if (a.thermostat) {
        glyphLine.push_back(ui::Spacer(glanceScaled(4, pt)));
        glyphLine.push_back(ui::Text("72°")
                                .font(glanceFont(15, ui::Weight::semibold, pt).monospacedDigit())
                                .foregroundStyle(glancePrimaryInk(k.scheme))
                                .lineLimit(1)
                                .minimumScaleFactor(0.8));
    }
    // The fixed height of 20 keeps the symbol lines level across a row, whether or not a tile also
    // carries a reading.
    ui::Views column {
        ui::HStack(ui::VerticalAlignment::center, glanceScaled(6, pt), std::move(glyphLine)).frame(ui::height(glanceScaled(20, pt)), ui::Alignment::leading),
        ui::Spacer(glanceScaled(6, pt)),
    };
    if (a.thermostat)
        column.push_back(ui::HStack(ui::VerticalAlignment::center, glanceScaled(4, pt),
                                    { demoStepGlyph("minus", 18, k.scheme, pt), demoStepGlyph("plus", 18, k.scheme, pt) })
                             .padding(ui::Edge::bottom, glanceScaled(6, pt)));
    // Name and state keep the width they are given but claim their full height, so a long name
    // wraps to a second line instead of being squeezed by the spacer above.
    column.push_back(ui::VStack(ui::HorizontalAlignment::leading, glanceScaled(2, pt), {
        ui::Text(ui::verbatim, a.name)
            .font(glanceFont(11.5, ui::Weight::medium, pt))
            .foregroundStyle(glancePrimaryInk(k.scheme))
            .lineLimit(2)
            .minimumScaleFactor(0.85)
            .fixedSize(false, true),
        islandFont(ui::Text(ui::verbatim, a.state), IslandFont { 9, ui::Weight::regular, ui::FontDesign::standard })
            .tracking(glanceScaled(0.36, pt))
            .foregroundStyle(a.tint ? *a.tint : glanceTertiaryInk(k.scheme))
            .lineLimit(2)
            .minimumScaleFactor(0.8)
            .fixedSize(false, true),
    }));
    // Takes the base wash down further, more so without glass: 0.35 against 0.65.
    const ui::Color wash = DemoHome::baseWash(a, k.glass, k.span, k.scheme).opacity(k.glass ? 0.65 : 0.35);
    ui::View tile = GlanceGlassChip { ui::VStack(ui::HorizontalAlignment::leading, 0, std::move(column))
                                          .padding(glanceScaled(12, pt))
                                          .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::leading),
                                      12, wash, a.tint, GlanceGlassChip::Treatment::standard, std::nullopt, true };
    // The brightness level is a fill rising from the bottom behind the tile: 0.6 in a tile 122
    // points high gives 73.2. The inner frame sets that height and the outer one pins it to the
    // bottom edge. The clip uses the chip's own corner radius of 12, so the fill does not show at
    // the corners.
    if (a.brightness) {
        const double b = *a.brightness;
        tile = tile.background(ui::GeometryReader([b](const ui::GeometryProxy& proxy) -> ui::View {
                                   return ui::Rectangle()
                                       .fill(glanceOrange.opacity(0.22))
                                       .frame(ui::height(b * proxy.size().height))
                                       .frame(ui::maxHeight(ui::infinity), ui::Alignment::bottom);
                               }).clipShape(ui::RoundedRectangle(glanceScaled(12, pt), ui::CornerStyle::continuous)));
    }
    return tile;
}

ui::View demoHomeTiles(const char* keys, double spacing, const DemoHomeLook& k) {
    ui::Views tiles;
    // The letter is also the tile's id among its siblings, so a letter should appear once in keys.
    for (const char* c = keys; *c; ++c) tiles.push_back(demoHomeTile(demoAccessory(*c), k).id(std::string(1, *c)));
    return ui::HStack(ui::VerticalAlignment::center, glanceScaled(spacing, k.pt), std::move(tiles));
}

}

ui::View DemoHome::body(const ui::Environment& env) const {
    const DemoHomeLook k { env.get<IslandLayoutScaleKey>(), env.get<ui::ColorSchemeKey>(), env.get<GlassEffectEnabledEnvironmentKey>(), span };
    const auto& pt = k.pt;
    // In a tile 312 points wide, the padding leaves 284 and the two gaps 268, about 89 points for
    // each of the three tiles.
    if (span == 2) return demoHomeTiles("ABE", 8, k).padding(glanceScaled(14, pt));
    if (span == 1) {
        // The chips leave out D, whose brightness fill is drawn by demoHomeTile and not by
        // demoHomeChip.
        const char keys[2][2] = { { 'A', 'B' }, { 'C', 'E' } };
        ui::Views rows;
        for (std::size_t r = 0; r < 2; ++r)
            rows.push_back(ui::HStack(ui::VerticalAlignment::center, glanceScaled(8, pt),
                                      { demoHomeChip(demoAccessory(keys[r][0]), k).id(std::size_t(0)), demoHomeChip(demoAccessory(keys[r][1]), k).id(std::size_t(1)) })
                               .id(r));
        return ui::VStack(ui::HorizontalAlignment::center, glanceScaled(8, pt), std::move(rows)).padding(glanceScaled(12, pt));
    }
    // The column widths depend on the real size, which is known only inside the reader. k is
    // captured by value because the closure can run after body has returned.
    return ui::GeometryReader([k](const ui::GeometryProxy& proxy) -> ui::View {
        const auto& pt = k.pt;
        // The proxy reports scaled points, so the size is brought back to unscaled ones before the
        // padding of 14 on either side comes off: 474 by 150 becomes 446 by 122.
        const double W = unscaled(proxy.size().width, pt.factor) - 28;
        // A tile too small for the dashboard draws its parts with no room rather than negative sizes.
        const double H = std::max(0.0, unscaled(proxy.size().height, pt.factor) - 28);
        const Dashboard d = dashboard(W);
        // The thermostat has its own column here, which is why the tile row below leaves out B.
        // The spacer pushes the step symbols to the bottom.
        const ui::View thermostat = ui::VStack(ui::HorizontalAlignment::center, 0, {
            ui::Text("72°")
                .font(glanceFont(40, ui::Weight::light, pt))
                .tracking(glanceScaled(-1.4, pt))
                .foregroundStyle(glancePrimaryInk(k.scheme))
                .padding(ui::Edge::top, glanceScaled(3.5, pt)),
            DemoMicro { "CURRENT", 9, ui::Weight::medium, 1.0, glanceSecondaryInk(k.scheme) }.padding(ui::Edge::top, glanceScaled(1.5, pt)),
            ui::HStack(ui::VerticalAlignment::center, glanceScaled(3, pt), {
                DemoMicro { "HEATING", 9, ui::Weight::medium, 0.6, glanceOrange },
                ui::Image::system("chevron.down").font(glanceFont(7, ui::Weight::semibold, pt)).foregroundStyle(glanceOrange),
            })
                .padding(ui::Edge::top, glanceScaled(3, pt)),
            ui::Spacer(glanceScaled(6, pt)),
            ui::HStack(ui::VerticalAlignment::center, glanceScaled(5, pt), {
                demoStepGlyph("minus", 17, k.scheme, pt),
                ui::Text("71°").font(glanceFont(12.5, ui::Weight::medium, pt).monospacedDigit()).foregroundStyle(glancePrimaryInk(k.scheme)),
                demoStepGlyph("plus", 17, k.scheme, pt),
            }),
        });
        // Unlimited height lets the three symbols share the column evenly: 122 less two gaps of 4
        // is 38 points each.
        ui::Views scenes;
        for (const char* s : { "figure.walk.arrival", "moon.stars.fill", "sun.max.fill" })
            scenes.push_back(ui::Image::system(s)
                                 .font(glanceFont(16, ui::Weight::medium, pt))
                                 .foregroundStyle(glanceSecondaryInk(k.scheme))
                                 .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity))
                                 .id(std::string(s)));
        // At an inner width of 446 the parts add up exactly: 80.28 + 12 + 301.72 + 12 + 40. The
        // tiles' width is held at zero or more here, since dashboard can return a negative one.
        return ui::HStack(ui::VerticalAlignment::top, glanceScaled(12, pt), {
                   thermostat.frame(ui::size(glanceScaled(d.thermostat, pt), glanceScaled(H, pt))),
                   demoHomeTiles("ACED", 8, k).frame(ui::size(glanceScaled(std::max(0.0, d.tiles), pt), glanceScaled(H, pt))),
                   ui::VStack(ui::HorizontalAlignment::center, glanceScaled(4, pt), std::move(scenes)).frame(ui::size(glanceScaled(40, pt), glanceScaled(H, pt))),
               })
            .padding(glanceScaled(14, pt));
    });
}

}
