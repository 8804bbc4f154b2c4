/*
 * Builds the views of the home widget: accessory chips and tiles, climate controls, scene buttons
 * and the eight-span dashboard. dashboard() settles a geometry first and passes plain numbers down
 * to the featured column, the grid and the scene strip, which size the smaller builders. The
 * builders only read the snapshots they are given; clicks go out through widget.actions(). Hover
 * is written with widget.setHovered and read back through isHovered on a later draw, keyed by id.
 * Callbacks hold their own copies of the snapshot and of the widget or its actions, because they
 * run after the builder has returned.
 */
#include <algorithm>

#include "Tarnwick/Glances/GlanceWidgetEditChrome.hpp"
#include "Tarnwick/Home/HomeKitWidgetParts.hpp"
#include "Tarnwick/Island/HorizontalMouseWheelBridge.hpp"

namespace tarnwick {

namespace {

using HomePartsKind = HomeAccessorySnapshot::Kind;
using HomePartsTreatment = GlanceGlassChip::Treatment;

// The radius is used exactly as passed, so callers apply s() themselves. GlanceGlassChip is given
// the plain number instead, so a change of corner has to be made in both places or the hover wash
// and hit area stop matching the chip.
ui::RoundedRectangle homeRounded(double radius) { return ui::RoundedRectangle(radius, ui::CornerStyle::continuous); }

}

// Draws one cell of the compact grid. Symbol, label, wash and glow all come from a single style()
// result, so they describe the same state.
ui::View HomeWidgetDraw::accessoryChip(const HomeAccessorySnapshot& a) const {
    const auto st = style(a);
    const auto shape = homeRounded(s(11));
    // The clear layer with unlimited width and height stretches the stack over the whole cell.
    // Without it the stack would be only as large as the icon and its label.
    const ui::View content = ui::ZStack(ui::Alignment::center, {
        ui::View(ui::Color::clear).frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity)),
        ui::VStack(ui::HorizontalAlignment::center, s(5), {
            ui::Image::system(homewidget::systemImage(a)).font(font(17, ui::Weight::semibold)).foregroundStyle(ui::Color(st.symbolColor)),
            ui::Text(ui::verbatim, homewidget::shortLabel(a, st.state))
                .font(font(9, ui::Weight::medium))
                .tracking(s(0.54))
                .foregroundStyle(ui::Color(st.stateColor))
                .lineLimit(1)
                .minimumScaleFactor(0.65),
        }).padding(ui::Edge::horizontal, s(4)),
    });
    // The hover layer is present at all times and only its opacity moves between 0 and 0.06, so
    // hovering does not change the structure of the view. The content shape makes the empty parts
    // of the chip clickable up to its rounded edge.
    const ui::View label = ui::View(GlanceGlassChip { content, 11, ui::Color(st.wash), st.glow ? std::optional<ui::Color>(ui::Color(*st.glow)) : std::nullopt,
                                                     HomePartsTreatment::standard, std::nullopt, false })
                               .overlay(shape.fill(ui::Color::white.opacity(isHovered(a.id) ? 0.06 : 0)))
                               .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity))
                               .contentShape(shape);
    const auto act = widget.actions();
    // The parameter is a reference that may be gone when a click or hover arrives, so the closures
    // below capture copies and not the reference itself.
    const auto w = widget;
    const ui::View chip = ui::View(GlanceWidgetButton { label, [act, a] { act.activate(a); } })
                              .onHover([w, id = a.id](bool inside) { w.setHovered(inside, id); })
                              .help(a.name + " \u00b7 " + homeCapitalizedWords(st.state))
                              .accessibilityLabel(a.name + ", " + homeLowercased(st.state));
    // The menu closure may be kept longer than this drawing object, which body() creates as a
    // local. It therefore captures a copy of the object instead of this.
    const HomeWidgetDraw self = *this;
    return homewidget::ClimateMenuModifier { chip, a, [self, a] { return self.thermostatControls(a); } };
}

// Returns how much of a tile to fill, or nothing when no fill should be drawn. Other kinds,
// unreachable lights, lights that are off and lights whose on state is unknown all give nothing,
// and so does a light without a displayed brightness.
std::optional<double> HomeWidgetDraw::brightnessFraction(const HomeAccessorySnapshot& a) const {
    if (a.kind != HomePartsKind::light || !a.isReachable || !a.isOn.value_or(false)) return std::nullopt;
    const auto b = widget.home->displayedBrightness(a);
    if (!b) return std::nullopt;
    // Turns a percentage into a fraction: 40 becomes 0.4. Values outside the range are held at its
    // ends, so 120 becomes 1.0 and the fill cannot grow taller than its tile.
    return std::clamp(double(*b) / 100.0, 0.0, 1.0);
}

ui::View HomeWidgetDraw::brightnessFill(double fraction, const homewidget::AccessoryStyle& st) const {
    // The weaker opacity needs all three conditions: glass on, dark scheme and span 8. If one of
    // them fails, 0.22 applies.
    const double opacity = glass && dark() && widget.span == 8 ? 0.143 : 0.22;
    const ui::Color color = ui::Color(st.stateColor).opacity(opacity);
    // The tile height is known only at layout time, hence the reader. The inner frame sets the
    // height of the bar and the outer one pins it to the bottom: a fraction of 0.25 in a tile 80
    // high gives a bar 20 high that rises from the lower edge.
    return ui::GeometryReader([color, fraction](const ui::GeometryProxy& proxy) -> ui::View {
        return ui::Rectangle()
            .fill(color)
            .frame(ui::size(proxy.size().width, fraction * proxy.size().height))
            .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::bottom);
    });
}

// Assembles a tile from the inside out: text column, glass chip, brightness fill behind it, hover
// wash in front, then the scroll host for lights. Each step wraps the result of the previous one,
// so reordering them changes what covers what and what gets clipped.
ui::View HomeWidgetDraw::accessoryTile(const HomeAccessorySnapshot& a) const {
    const auto st = style(a);
    const bool thermostat = a.kind == HomePartsKind::thermostat;
    const auto shape = homeRounded(s(12));
    // A thermostat shows its set point here because the header already carries the measured
    // temperature. With no target, temperatureText returns a dash and the line reads "SET"
    // followed by that dash.
    const std::string status = thermostat ? "SET " + widget.temperatureText(widget.home->displayedTarget(a)) : st.state;

    ui::Views header { ui::Image::system(homewidget::systemImage(a)).font(font(18, ui::Weight::medium)).foregroundStyle(ui::Color(st.symbolColor)) };
    // The reading joins the header only when it is known, so a thermostat without one shows just
    // its icon and not a dash.
    if (thermostat && a.currentTemperatureC) {
        ui::Font digits = font(15, ui::Weight::semibold);
        digits.monospacedDigits = true;
        header.push_back(ui::Spacer(s(4)));
        header.push_back(ui::Text(ui::verbatim, widget.temperatureText(a.currentTemperatureC))
                             .font(digits)
                             .foregroundStyle(primaryInk())
                             .lineLimit(1)
                             .minimumScaleFactor(0.8)
                             .accessibilityHidden());
    }
    // The header has a fixed height of s(20), so the rows below start at the same place whether or
    // not a reading is shown. Its views are moved out here, so header must not be used afterwards.
    ui::Views column {
        ui::HStack(ui::VerticalAlignment::center, s(6), std::move(header)).frame(ui::maxWidth(ui::infinity).height(s(20)), ui::Alignment::leading),
        ui::Spacer(s(6)),
    };
    // The order of push_back calls is the order on screen, which puts the steppers between the
    // flexible spacer and the name.
    if (thermostat) column.push_back(tileSteppers(a).padding(ui::Edge::bottom, s(6)));
    column.push_back(ui::VStack(ui::HorizontalAlignment::leading, s(2), {
        ui::Text(ui::verbatim, a.name)
            .font(font(11.5, ui::Weight::medium))
            .foregroundStyle(primaryInk())
            .lineLimit(2)
            .minimumScaleFactor(0.85)
            .truncation(ui::Truncation::tail),
        ui::Text(ui::verbatim, status)
            .font(font(9, ui::Weight::regular))
            .tracking(s(0.36))
            .foregroundStyle(ui::Color(st.stateColor))
            .lineLimit(1)
            .minimumScaleFactor(0.8),
    }));
    const ui::View content = ui::VStack(ui::HorizontalAlignment::leading, 0.0, std::move(column))
                                 .padding(ui::Edge::horizontal, s(12))
                                 .padding(ui::Edge::vertical, s(12))
                                 .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::leading);
    ui::View tile = GlanceGlassChip { content, 12, ui::Color(st.wash).opacity(glass ? 0.65 : 0.35),
                                      st.glow ? std::optional<ui::Color>(ui::Color(*st.glow)) : std::nullopt,
                                      widget.span == 8 ? HomePartsTreatment::dashboardControl : HomePartsTreatment::standard, std::nullopt, true };
    // The fill is a plain rectangle with square corners, so it is clipped to the tile shape before
    // it goes behind the chip.
    if (const auto fraction = brightnessFraction(a)) tile = tile.background(brightnessFill(*fraction, st).clipShape(shape));
    tile = tile.overlay(shape.fill(ui::primary.opacity(isHovered(a.id) ? 0.05 : 0))).clipShape(shape).contentShape(shape);
    // This asks only for a reachable light, not for one that is on. A light that is off therefore
    // has no fill but still gets the scroll host. It is added after the clip so that it lies over
    // the finished tile.
    if (a.kind == HomePartsKind::light && a.isReachable) tile = tile.overlay(widget.actions().brightnessScroll(a).host());

    const auto w = widget;
    const auto hover = [w, id = a.id](bool inside) { w.setHovered(inside, id); };
    // Thermostats leave here without the outer button, because their tile holds the minus and plus
    // buttons. A click elsewhere on the tile starts no action, and the mode choices are in the
    // context menu.
    if (thermostat)
        return tile.onHover(hover)
            .contextMenu(thermostatControls(a))
            .help(a.name + " \u00b7 set point")
            .accessibilityLabel(a.name + ", " + homeLowercased(st.state));
    const auto act = widget.actions();
    return ui::View(GlanceWidgetButton { tile, [act, a] { act.activate(a); } })
        .onHover(hover)
        .help(a.name + " \u00b7 " + homeCapitalizedWords(st.state))
        .accessibilityLabel(a.name + ", " + homeLowercased(st.state));
}

// Gives the flexible tile a fixed size. Layout arithmetic may yield a negative width or height in
// a tight space, and such a value becomes zero before it reaches the frame.
ui::View HomeWidgetDraw::accessoryTile(const HomeAccessorySnapshot& a, double width, double height) const {
    return accessoryTile(a).frame(ui::size(s(std::max(width, 0.0)), s(std::max(height, 0.0))));
}

// The chip, the tile, the climate card and the featured column all take their menu from here, so a
// change shows up in each of them.
std::vector<ui::MenuEntry> HomeWidgetDraw::thermostatControls(const HomeAccessorySnapshot& a) const { return widget.actions().climateMenu(a); }

// The symbol is set at half the size of its box, so a size of 18 draws a 9 point glyph. The
// circular content shape makes the whole disc clickable and not just the thin strokes of the
// symbol.
ui::View HomeWidgetDraw::stepGlyph(const std::string& symbol, double size) const {
    return ui::Image::system(symbol)
        .font(font(size / 2, ui::Weight::bold))
        .foregroundStyle(primaryInk().opacity(0.85))
        .frame(ui::size(s(size), s(size)))
        .contentShape(ui::Circle());
}

// Each click passes on the snapshot this row was drawn from, so the target it holds is the one
// from draw time. Any newer value has to be looked up by the action itself.
ui::View HomeWidgetDraw::tileSteppers(const HomeAccessorySnapshot& a) const {
    const auto act = widget.actions();
    return ui::HStack(ui::VerticalAlignment::center, s(4), {
        ui::View(GlanceWidgetButton { stepGlyph("minus", 18), [act, a] { act.cooler(a); } }).help("Cooler").accessibilityLabel("Cooler"),
        ui::View(GlanceWidgetButton { stepGlyph("plus", 18), [act, a] { act.warmer(a); } }).help("Warmer").accessibilityLabel("Warmer"),
    });
}

// The colour follows the current mode and not the target. A thermostat set to heat whose current
// mode is off reads IDLE and is drawn in secondary ink.
ui::Color HomeWidgetDraw::modeLineColor(const HomeAccessorySnapshot& a, const homewidget::AccessoryStyle& st) const {
    const bool active = a.isReachable && a.currentMode != HomeAccessorySnapshot::ClimateMode::off;
    return active ? ui::Color(st.stateColor) : secondaryInk();
}

// Returns loose views and no stack. featuredColumn() places them in a vertical stack that fills
// the column, and there the spacer pushes the set point control to the bottom.
ui::Views HomeWidgetDraw::thermostatPanel(const HomeAccessorySnapshot& a, const homewidget::AccessoryStyle& st,
                                          std::optional<double> target) const {
    // Without a reading the screen shows a dash while the accessibility label says "unavailable",
    // since a dash alone means little when spoken.
    const std::string current = widget.temperatureText(a.currentTemperatureC);
    return {
        ui::Text(ui::verbatim, current)
            .font(font(40, ui::Weight::light))
            .tracking(s(-1.4))
            .foregroundStyle(primaryInk())
            .lineLimit(1)
            .minimumScaleFactor(0.7)
            .accessibilityLabel(a.name + ", " + (a.currentTemperatureC ? current : std::string("unavailable")))
            .help(a.name)
            .padding(ui::Edge::top, s(3.5)),
        MicroLabel { "CURRENT", 9, ui::Weight::medium, 1.0, secondaryInk() }.padding(ui::Edge::top, s(1.5)),
        climateModeLine(a, modeLineColor(a, st)).padding(ui::Edge::top, s(3)),
        ui::Spacer(s(6)),
        setPointControl(a, target),
    };
}

// Pressing the line stores the accessory id through openModePicker. That turns the binding given
// to the popover true for this accessory only, so several thermostats can be drawn without opening
// each other's picker.
ui::View HomeWidgetDraw::climateModeLine(const HomeAccessorySnapshot& a, ui::Color color) const {
    const std::string activity = homeClimateActivity(a);
    const auto w = widget;
    return ui::View(GlanceWidgetButton { MicroLabel { activity, 9, ui::Weight::medium, 1.0, color, true }, [w, a] { w.openModePicker(a); } })
        .fixedSize()
        .help("Change mode")
        .accessibilityLabel("Mode, " + homeCapitalizedWords(activity))
        .popover(widget.isModePickerPresented(a), ui::ArrowEdge::bottom, climateModePicker(a));
}

// Shows the target between the two step buttons. The caller supplies the target, so the control
// does no lookup of its own, and an absent target is drawn as a dash.
ui::View HomeWidgetDraw::setPointControl(const HomeAccessorySnapshot& a, std::optional<double> target) const {
    const auto act = widget.actions();
    ui::Font digits = font(12.5, ui::Weight::medium);
    // Digits of equal width keep the number from changing size as it steps, say from 20 to 21, so
    // the buttons on both sides stay under the pointer.
    digits.monospacedDigits = true;
    const std::string text = widget.temperatureText(target);
    return ui::HStack(ui::VerticalAlignment::center, s(5), {
        ui::View(GlanceWidgetButton { stepGlyph("minus", 17), [act, a] { act.cooler(a); } }).help("Cooler").accessibilityLabel("Cooler"),
        ui::Text(ui::verbatim, text).font(digits).foregroundStyle(primaryInk()).lineLimit(1).minimumScaleFactor(0.8),
        ui::View(GlanceWidgetButton { stepGlyph("plus", 17), [act, a] { act.warmer(a); } }).help("Warmer").accessibilityLabel("Warmer"),
    })
        .frame(ui::maxWidth(ui::infinity))
        .help("Set point")
        .accessibilityElement(ui::AccessibilityChildBehavior::contain)
        .accessibilityLabel(target ? "Set point " + text : std::string("Set point "));
}

// Lists the four modes in a fixed order. A choice goes to chooseClimateMode, which sends the mode
// on and also closes the popover, so the rows need no closing code.
ui::View HomeWidgetDraw::climateModePicker(const HomeAccessorySnapshot& a) const {
    using Mode = HomeAccessorySnapshot::ClimateMode;
    const std::pair<Mode, const char*> modes[] = { { Mode::off, "Off" }, { Mode::heat, "Heat" }, { Mode::cool, "Cool" }, { Mode::automatic, "Auto" } };
    const auto w = widget;
    ui::Views rows;
    for (const auto& [mode, title] : modes) {
        // The mark follows the requested mode. With a target of automatic, Auto stays checked even
        // while the mode line reads HEATING. The symbol takes up space in every row and is only
        // made transparent, which keeps the titles aligned.
        const bool selected = a.targetMode == mode;
        // Copies the mode into a plain local, so the closure holds the value and does not depend
        // on the array, which ends with this function.
        const Mode chosen = mode;
        ui::View row = ui::View(GlanceWidgetButton {
                                    ui::HStack(ui::VerticalAlignment::center, s(8), {
                                        ui::Image::system("checkmark").font(font(10, ui::Weight::semibold)).opacity(selected ? 1 : 0),
                                        ui::Text(ui::verbatim, title).font(font(13, ui::Weight::regular)),
                                        ui::Spacer(s(12)),
                                    })
                                        .padding(ui::Edge::horizontal, s(10))
                                        .frame(ui::height(s(28)))
                                        .contentShape(ui::Rectangle()),
                                    [w, chosen, a] { w.chooseClimateMode(chosen, a); } });
        // A transparent checkmark does not tell assistive tools which row is active, so the
        // selected row also carries the trait.
        if (selected) row = row.accessibilityAddTraits(ui::AccessibilityTraits::isSelected());
        rows.push_back(row);
    }
    return ui::VStack(ui::HorizontalAlignment::leading, 0.0, std::move(rows)).padding(ui::Edge::vertical, s(6)).frame(ui::width(s(150)));
}

// The boxed counterpart of thermostatPanel(), used by the dashboard. It shares the mode line and
// set point helpers with the panel but looks up the displayed target itself. The card is no
// button, so only its inner controls and its context menu act.
ui::View HomeWidgetDraw::climateCard(const HomeAccessorySnapshot& a) const {
    const auto st = style(a);
    const ui::View content = ui::VStack(ui::HorizontalAlignment::center, 0.0, {
        ui::Image::system(homewidget::systemImage(a)).font(font(14, ui::Weight::medium)).foregroundStyle(ui::Color(st.symbolColor))
            .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading),
        ui::Spacer(s(6)),
        ui::Text(ui::verbatim, widget.temperatureText(a.currentTemperatureC))
            .font(font(42, ui::Weight::light))
            .tracking(s(-1.4))
            .foregroundStyle(primaryInk())
            .lineLimit(1)
            .minimumScaleFactor(0.6),
        MicroLabel { "CURRENT", 9, ui::Weight::medium, 1.0, secondaryInk() }.padding(ui::Edge::top, s(1.5)),
        climateModeLine(a, modeLineColor(a, st)).padding(ui::Edge::top, s(2)),
        ui::Spacer(s(8)),
        setPointControl(a, widget.home->displayedTarget(a)),
    })
                                 .padding(s(10))
                                 .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity));
    return ui::View(GlanceGlassChip { content, 12, ui::Color(st.wash).opacity(glass ? 0.65 : 0.35),
                                      st.glow ? std::optional<ui::Color>(ui::Color(*st.glow)) : std::nullopt,
                                      widget.span == 8 ? HomePartsTreatment::dashboardControl : HomePartsTreatment::standard, std::nullopt, true })
        .clipShape(homeRounded(s(12)))
        .accessibilityElement(ui::AccessibilityChildBehavior::contain)
        .accessibilityLabel(a.name + ", " + homeLowercased(st.state))
        .contextMenu(thermostatControls(a));
}

// The height comes from sceneColumn(), which divides what is left after the gaps. With three
// scenes and no height that is (0 - 8) / 3, about -2.7, and the clamp below turns it into zero.
ui::View HomeWidgetDraw::sceneButton(const HomeSceneSnapshot& scene, double height) const {
    const auto shape = homeRounded(s(7));
    const ui::View label = ui::Image::system(homewidget::systemImage(scene))
                               .font(font(16, ui::Weight::medium))
                               .foregroundStyle(secondaryInk())
                               .frame(ui::maxWidth(ui::infinity))
                               .frame(ui::height(s(std::max(height, 0.0))))
                               .background(shape.fill(ui::primary.opacity(isHovered(scene.id) ? 0.07 : 0)))
                               .contentShape(shape);
    const auto act = widget.actions();
    const auto w = widget;
    return ui::View(GlanceWidgetButton { label, [act, scene] { act.runScene(scene); } })
        .onHover([w, id = scene.id](bool inside) { w.setHovered(inside, id); })
        .help("Run \u201c" + scene.name + "\u201d")
        .accessibilityLabel("Run scene " + scene.name);
}

// The height of 46 matches the frame in sceneStrip(), so the two must change together. Hover
// raises the opacity of the chip's own wash from 0.05 to 0.09 instead of adding an overlay.
ui::View HomeWidgetDraw::sceneChip(const HomeSceneSnapshot& scene, double width) const {
    const auto shape = homeRounded(s(12));
    const ui::View label = ui::HStack(ui::VerticalAlignment::center, s(7), {
        ui::Image::system(homewidget::systemImage(scene)).font(font(14, ui::Weight::medium)).foregroundStyle(secondaryInk()),
        ui::Text(ui::verbatim, scene.name).font(font(11.5, ui::Weight::medium)).foregroundStyle(primaryInk()).lineLimit(1).minimumScaleFactor(0.7),
    })
                               .padding(ui::Edge::horizontal, s(10))
                               .frame(ui::size(s(std::max(width, 0.0)), s(46)));
    const ui::View chip = ui::View(GlanceGlassChip { label, 12, primaryInk().opacity(isHovered(scene.id) ? 0.09 : 0.05), std::nullopt,
                                                     HomePartsTreatment::dashboardScene, std::nullopt, true })
                              .clipShape(shape)
                              .contentShape(shape);
    const auto act = widget.actions();
    const auto w = widget;
    return ui::View(GlanceWidgetButton { chip, [act, scene] { act.runScene(scene); } })
        .onHover([w, id = scene.id](bool inside) { w.setHovered(inside, id); })
        .help("Run \u201c" + scene.name + "\u201d")
        .accessibilityLabel("Run scene " + scene.name);
}

ui::View HomeWidgetDraw::sceneStrip(const std::vector<HomeSceneSnapshot>& scenes, double innerWidth) const {
    const auto widths = homewidget::sceneStripWidths(int(scenes.size()), innerWidth);
    ui::Views chips;
    // Scenes and widths are paired by index and the loop ends with the shorter list, so a scene
    // that was given no width is left out and nothing is read past the end.
    for (std::size_t i = 0; i < scenes.size() && i < widths.size(); ++i) chips.push_back(sceneChip(scenes[i], widths[i]));
    return ui::HStack(ui::VerticalAlignment::center, s(8), std::move(chips)).frame(ui::size(s(innerWidth), s(46)), ui::Alignment::leading);
}

// W and H are the measured size. The layout maths runs on the unscaled W0 and H0, and its results
// go back through s() when they become frames.
ui::View HomeWidgetDraw::dashboard(double W, double H) const {
    const double W0 = unscaled(W, pt.factor), H0 = unscaled(H, pt.factor);
    const auto grid = homewidget::accessoriesForSpan(8, widgetAccessories());
    std::vector<HomeSceneSnapshot> scenes;
    // Without a snapshot the list stays empty and no strip is added. Otherwise the first five
    // scenes are kept in snapshot order, so a home with seven shows five.
    if (const auto& snap = widget.home->snapshot.get())
        for (const auto& scene : snap->scenes)
            if (scenes.size() < 5) scenes.push_back(scene);
    // The geometry depends on whether there are scenes and grid tiles at all, so both lists must
    // be complete before this call.
    const auto g = homewidget::dashboardGeometry(W0, H0, !scenes.empty(), !grid.empty());
    ui::Views upper { dashboardFeaturedColumn(g.innerHeight).frame(ui::size(s(g.featuredWidth), s(g.innerHeight))) };
    // The width is optional, so it is tested before it is read. A missing width and a width of
    // zero both leave the featured column standing alone.
    if (g.gridWidth && *g.gridWidth > 0) upper.push_back(dashboardGrid(grid, *g.gridWidth, g.innerHeight));
    ui::Views rows { ui::HStack(ui::VerticalAlignment::top, s(8), std::move(upper)).frame(ui::size(s(g.innerWidth), s(g.innerHeight)), ui::Alignment::leading) };
    if (!scenes.empty()) rows.push_back(sceneStrip(scenes, g.innerWidth));
    // The outer frame takes W and H as they came in, not through s(), so the dashboard covers
    // exactly the measured area.
    return ui::VStack(ui::HorizontalAlignment::center, s(8), std::move(rows)).padding(s(16)).frame(ui::size(W, H));
}

// The lower slot holds the first lock if there is one and the summary chip otherwise. With a
// featured thermostat that slot is 72 high and the card takes the rest: of 300, after the gap of
// 8, the card gets 220. Without a thermostat the slot fills the column.
ui::View HomeWidgetDraw::dashboardFeaturedColumn(double height) const {
    const auto accessories = widgetAccessories();
    const auto lock = homewidget::firstLock(accessories);
    const ui::View below = lock ? lockTile(*lock) : summaryChip();
    ui::View column;
    if (const auto thermostat = widget.home->featuredThermostat())
        column = ui::VStack(ui::HorizontalAlignment::center, s(8), {
            climateCard(*thermostat).frame(ui::maxHeight(ui::infinity)),
            below.frame(ui::height(s(72))),
        });
    else
        column = below;
    return column.frame(ui::height(s(height)));
}

ui::View HomeWidgetDraw::dashboardGrid(const std::vector<HomeAccessorySnapshot>& accessories, double G, double h) const {
    const int n = int(accessories.size());
    const auto g = homewidget::DashboardGrid::make(n, G, h);
    ui::Views rows;
    for (int r = 0; r < g.rows; ++r) {
        ui::Views tiles;
        // Integer division assigns tiles to rows: with three columns, indexes 0 to 2 fall in row 0
        // and index 4 in row 1. This needs columns to be above zero whenever there are
        // accessories. A last row that is not full stays aligned to the left.
        for (int i = 0; i < n; ++i)
            if (i / g.columns == r) tiles.push_back(accessoryTile(accessories[std::size_t(i)], g.itemWidth(i, n), g.tileHeight));
        rows.push_back(ui::HStack(ui::VerticalAlignment::center, s(8), std::move(tiles)).frame(ui::width(s(g.rowWidth())), ui::Alignment::leading));
    }
    ui::View stack = ui::VStack(ui::HorizontalAlignment::center, s(8), std::move(rows));
    // Only a grid that scrolls is wrapped, and the wheel bridge lies behind the scroll view. The
    // frame below applies in both cases, so the grid takes up the same area either way.
    if (g.scrolls())
        stack = ui::View(ui::ScrollView { .axes = ui::ScrollAxes::horizontal, .content = stack, .showsIndicators = false })
                    .background(HorizontalMouseWheelBridge { true, true, true, nullptr }.host());
    return stack.frame(ui::size(s(G), s(h)), ui::Alignment::topLeading);
}

// Fills the lower slot of the featured column. Hover is stored by accessory id, so if the same
// lock is also drawn in the grid, both tiles light up together.
ui::View HomeWidgetDraw::lockTile(const HomeAccessorySnapshot& a) const {
    const auto st = style(a);
    const auto shape = homeRounded(s(12));
    const ui::View label = ui::VStack(ui::HorizontalAlignment::leading, 0.0, {
        ui::Image::system(homewidget::systemImage(a)).font(font(14, ui::Weight::semibold)).foregroundStyle(ui::Color(st.symbolColor)),
        ui::Spacer(s(6)),
        ui::Text(ui::verbatim, a.name).font(font(12.5, ui::Weight::semibold)).foregroundStyle(primaryInk()).lineLimit(1).minimumScaleFactor(0.7),
        MicroLabel { st.state, 9, ui::Weight::regular, 0.6, ui::Color(st.stateColor) }.padding(ui::Edge::top, s(3)),
    })
                               .padding(ui::Edge::horizontal, s(12))
                               .padding(ui::Edge::vertical, s(10))
                               .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::leading);
    const ui::View tile = ui::View(GlanceGlassChip { label, 12, ui::Color(st.wash).opacity(glass ? 0.65 : 0.35),
                                                     st.glow ? std::optional<ui::Color>(ui::Color(*st.glow)) : std::nullopt,
                                                     widget.span == 8 ? HomePartsTreatment::dashboardControl : HomePartsTreatment::standard, std::nullopt, true })
                              .overlay(shape.fill(ui::primary.opacity(isHovered(a.id) ? 0.05 : 0)))
                              .clipShape(shape)
                              .contentShape(shape);
    const auto act = widget.actions();
    const auto w = widget;
    return ui::View(GlanceWidgetButton { tile, [act, a] { act.activate(a); } })
        .onHover([w, id = a.id](bool inside) { w.setHovered(inside, id); })
        .help(a.name + " \u00b7 " + homeCapitalizedWords(st.state))
        .accessibilityLabel(a.name + ", " + homeLowercased(st.state))
        .contextMenu({ ui::MenuEntry::item("Open Home", [act] { act.openHomeApp(); }) });
}

// Stands in when there is no lock to show. The name falls back to "Home" both when no snapshot
// exists and when the snapshot has an empty name.
ui::View HomeWidgetDraw::summaryChip() const {
    const auto& snap = widget.home->snapshot.get();
    const std::string name = snap && !snap->homeName.empty() ? snap->homeName : "Home";
    // Counted once, so the number on the chip and the one in the accessibility label agree.
    const int on = widget.home->accessoriesOnCount();
    const auto shape = homeRounded(s(12));
    const ui::View label = ui::VStack(ui::HorizontalAlignment::leading, 0.0, {
        ui::Image::system("house.fill").font(font(12, ui::Weight::semibold)).foregroundStyle(secondaryInk()),
        ui::Spacer(s(6)),
        ui::Text(ui::verbatim, name).font(font(12.5, ui::Weight::semibold)).foregroundStyle(primaryInk()).lineLimit(1).minimumScaleFactor(0.8),
        MicroLabel { std::to_string(on) + " ON", 9, ui::Weight::regular, 0.6, tertiaryInk() }.padding(ui::Edge::top, s(3)),
    })
                               .padding(ui::Edge::horizontal, s(12))
                               .padding(ui::Edge::vertical, s(10))
                               .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::leading);
    // The chip has no accessory behind it, so it uses a reserved id for hover. The id read here
    // must be the one written in onHover below, or the highlight would never appear.
    const bool hovered = isHovered(homewidget::summaryHoverID);
    const ui::View chip = ui::View(GlanceGlassChip { label, 12, primaryInk().opacity(hovered ? 0.09 : 0.05), std::nullopt,
                                                     widget.span == 8 ? HomePartsTreatment::dashboardControl : HomePartsTreatment::standard, std::nullopt, true })
                              .clipShape(shape)
                              .contentShape(shape);
    const auto act = widget.actions();
    const auto w = widget;
    return ui::View(GlanceWidgetButton { chip, [act] { act.openHomeApp(); } })
        .onHover([w](bool inside) { w.setHovered(inside, homewidget::summaryHoverID); })
        .help("Open Home")
        .accessibilityLabel("Open Home, " + std::to_string(on) + " accessories on");
}

}
