/*
 * Chooses what the home widget shows and holds its hover and mode picker state, along with text
 * helpers and the layouts for the smaller spans. body() tests in order: no home, then a state card
 * that replaces the accessories, then the span. A HomeWidgetDraw made for that pass reads the
 * environment and builds the views. Their callbacks write hoveredID and modePickerAccessoryID
 * through const methods on copies of the widget, so those copies must reach the same state.
 */
#include "Tarnwick/Home/HomeKitWidget.hpp"

#include <algorithm>
#include <cctype>

#include "Tarnwick/Glances/GlanceWidgetEditChrome.hpp"
#include "Tarnwick/Home/HomeKitWidgetParts.hpp"
#include "Tarnwick/Island/HorizontalMouseWheelBridge.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "TarnwickKit/KitText.hpp"

namespace tarnwick {

std::string homeLowercased(const std::string& text) { return kit_text::lowercased(text); }

// Lowercases everything first, then raises the first letter after each whitespace, so "HEATING"
// becomes "Heating". Only whitespace starts a word: "WI-FI" becomes "Wi-fi".
std::string homeCapitalizedWords(const std::string& text) {
    std::string out = kit_text::lowercased(text);
    bool start = true;
    for (char& c : out) {
        // The character functions are undefined for negative values, and char may be signed, so
        // each byte is converted first.
        const auto u = static_cast<unsigned char>(c);
        if (std::isspace(u)) {
            start = true;
        } else {
            // Bytes from 0x80 up belong to multibyte UTF-8 characters and must not be altered one
            // at a time. They still end the start of a word, so the letter after an accented
            // initial stays lowercase.
            if (start && u < 0x80) c = static_cast<char>(std::toupper(u));
            start = false;
        }
    }
    return out;
}

// What the device is doing now wins over what was asked of it. Automatic while cooling gives
// COOLING, heat requested with the current mode off gives IDLE, and OFF remains when neither mode
// calls for anything.
std::string homeClimateActivity(const HomeAccessorySnapshot& a) {
    using Mode = HomeAccessorySnapshot::ClimateMode;
    if (a.currentMode == Mode::heat) return "HEATING";
    if (a.currentMode == Mode::cool) return "COOLING";
    if (a.targetMode == Mode::heat || a.targetMode == Mode::cool || a.targetMode == Mode::automatic) return "IDLE";
    return "OFF";
}

void HomeKitWidget::setHovered(bool inside, const std::string& id) const {
    if (inside) hoveredID.set(id);
    else if (hoveredID.get() == id) hoveredID.set(std::nullopt);
}

void HomeKitWidget::openModePicker(const HomeAccessorySnapshot& accessory) const { modePickerAccessoryID.set(accessory.id); }

// Turns the single stored id into a yes or no for one accessory. The closures copy the state
// handle and the id, because the binding outlives the reference passed in.
ui::Binding<bool> HomeKitWidget::isModePickerPresented(const HomeAccessorySnapshot& accessory) const {
    const auto picker = modePickerAccessoryID;
    const std::string id = accessory.id;
    return ui::Binding<bool>([picker, id] { return picker.get() == id; },
                             [picker, id](bool shown) {
                                 // Only closing is handled, and only by the accessory that owns
                                 // the picker, so a late dismissal cannot close another one's
                                 // popover. Opening goes through openModePicker.
                                 if (!shown && picker.get() == id) picker.set(std::nullopt);
                             });
}

// Clearing the id makes the popover's binding read false, which closes it. The picker closes
// without looking at any result of the mode change.
void HomeKitWidget::chooseClimateMode(HomeAccessorySnapshot::ClimateMode mode, const HomeAccessorySnapshot& accessory) const {
    actions().chooseMode(mode, accessory);
    modePickerAccessoryID.set(std::nullopt);
}

std::string HomeKitWidget::temperatureText(std::optional<double> celsius) const {
    // A missing reading and an unset formatter both give a dash, so callers can pass optional
    // values straight in and the formatter is called only when it is set.
    if (!celsius || !formatTemperature) return "\u2014";
    return formatTemperature(*celsius);
}

ui::View HomeKitWidget::body(const ui::Environment& env) const {
    if (!home) return ui::View();
    const HomeWidgetDraw d { *this, env.get<IslandLayoutScaleKey>(), env.get<ui::ColorSchemeKey>(),
                             env.get<GlassEffectEnabledEnvironmentKey>() };
    // This comes before any layout, so the layouts below run only when no card applies.
    if (const auto card = homewidget::cardFor(home->state.get(), home->access.get(), home->snapshot.get())) return d.stateCard(*card);
    const int shown = span;
    if (shown == 1) return d.compactGrid(homewidget::accessoriesForSpan(1, home->widgetAccessories()));
    // The chips of span 1 stretch by themselves, but the other layouts compute from a measured
    // size and need the reader. Spans other than 1, 2 and 8 end in wideLayout().
    return ui::GeometryReader([d, shown](const ui::GeometryProxy& proxy) -> ui::View {
        const double W = proxy.size().width, H = proxy.size().height;
        if (shown == 8) return d.dashboard(W, H);
        if (shown == 2) return d.accessoryRow(homewidget::accessoriesForSpan(2, d.widgetAccessories()), W, H);
        return d.wideLayout(W, H);
    });
}

// Passes the displayed brightness, the same source brightnessFraction() uses, so the state text
// and the fill level of a tile do not drift apart.
homewidget::AccessoryStyle HomeWidgetDraw::style(const HomeAccessorySnapshot& a) const {
    homewidget::StyleContext context { dark(), glass, widget.span, widget.formatTemperature };
    return homewidget::accessoryStyle(a, widget.home->displayedBrightness(a), context);
}

ui::View HomeWidgetDraw::stateMessage(const std::string& title, const std::string& detail, const std::optional<std::string>& action) const {
    ui::Views lines {
        ui::Image::system("homekit").font(font(17, ui::Weight::medium)).foregroundStyle(secondaryInk()),
        ui::Text(ui::verbatim, title).font(font(13, ui::Weight::semibold)).foregroundStyle(primaryInk()),
        ui::Text(ui::verbatim, detail).font(font(11.5, ui::Weight::regular)).foregroundStyle(secondaryInk()),
    };
    if (action) lines.push_back(ui::Text(ui::verbatim, *action).font(font(11.5, ui::Weight::medium)).foregroundStyle(primaryInk()));
    return ui::VStack(ui::HorizontalAlignment::center, s(7), std::move(lines));
}

ui::View HomeWidgetDraw::stateCard(const homewidget::StateCard& card) const {
    using Action = homewidget::StateCard::Action;
    ui::View v = stateMessage(card.title, card.detail, card.actionLine)
                     .multilineTextAlignment(ui::TextAlignment::center)
                     .padding(ui::Edge::horizontal, s(8))
                     .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity))
                     .contentShape(ui::Rectangle());
    // A card without an action gets no tap handler. For the others the content shape set above
    // makes the whole area respond, not just the text.
    if (card.action != Action::none) {
        const auto act = widget.actions();
        const Action action = card.action;
        v = v.onTapGesture([act, action] {
            if (action == Action::retryBridge) act.restartLink();
            else if (action == Action::openPrivacySettings) act.openPrivacySettings();
            else if (action == Action::openHomeApp) act.openHomeApp();
        });
    }
    return v.help(widget.home->lastError.get().value_or(""));
}

// Lays out two rows of two, with the index running 2 * r + c, so the lower left cell is 2. Missing
// accessories become clear cells that stretch like chips, which keeps a lone chip at a quarter of
// the space. Entries past the fourth are ignored.
ui::View HomeWidgetDraw::compactGrid(const std::vector<HomeAccessorySnapshot>& accessories) const {
    ui::Views rows;
    for (int r = 0; r < 2; ++r) {
        ui::Views cells;
        for (int c = 0; c < 2; ++c) {
            const std::size_t i = std::size_t(2 * r + c);
            cells.push_back(i < accessories.size() ? accessoryChip(accessories[i])
                                                   : ui::View(ui::Color::clear).frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity)));
        }
        rows.push_back(ui::HStack(ui::VerticalAlignment::center, s(8), std::move(cells)));
    }
    return ui::VStack(ui::HorizontalAlignment::center, s(8), std::move(rows)).padding(s(12));
}

// Returns the row without an outer frame. Both callers add one with leading alignment, which keeps
// a short row at the left.
ui::View HomeWidgetDraw::tileRow(const std::vector<HomeAccessorySnapshot>& accessories, const homewidget::AccessoryRow& row) const {
    ui::Views tiles;
    for (const auto& a : accessories) tiles.push_back(accessoryTile(a, row.tileWidth, row.tileHeight));
    const ui::View stack = ui::HStack(ui::VerticalAlignment::center, s(8), std::move(tiles));
    if (!row.scrolls) return stack;
    // A plain mouse wheel scrolls the row sideways instead of paging the island.
    return ui::View(ui::ScrollView { .axes = ui::ScrollAxes::horizontal, .content = stack, .showsIndicators = false })
        .background(HorizontalMouseWheelBridge { true, true, true, nullptr }.host());
}

ui::View HomeWidgetDraw::accessoryRow(const std::vector<HomeAccessorySnapshot>& accessories, double W, double H) const {
    const double W0 = unscaled(W, pt.factor), H0 = unscaled(H, pt.factor);
    const auto row = homewidget::spanTwoRow(int(accessories.size()), W0, H0);
    // 28 is the padding of 14 on both sides, so a width of 340 leaves 312. The padding below has
    // to change with it.
    const double a = W0 - 28;
    return tileRow(accessories, row)
        .frame(ui::size(s(std::max(a, 0.0)), s(std::max(row.tileHeight, 0.0))), ui::Alignment::leading)
        .padding(s(14))
        .frame(ui::size(W, H));
}

ui::View HomeWidgetDraw::wideLayout(double W, double H) const {
    const double W0 = unscaled(W, pt.factor), H0 = unscaled(H, pt.factor);
    const auto accessories = homewidget::accessoriesForSpan(3, widgetAccessories());
    std::vector<HomeSceneSnapshot> scenes;
    if (const auto& snap = widget.home->snapshot.get())
        for (const auto& scene : snap->scenes)
            if (scenes.size() < 3) scenes.push_back(scene);
    const auto layout = homewidget::wideLayout(int(accessories.size()), int(scenes.size()), W0, H0);
    // The tile row and the scene column share this clamped height, so they end at the same level
    // and neither receives a negative one.
    const double h = std::max(layout.rowHeight, 0.0);
    ui::Views parts {
        featuredColumn().frame(ui::width(s(layout.featuredWidth))),
        tileRow(accessories, layout.row).frame(ui::size(s(layout.rowWidth), s(h)), ui::Alignment::leading),
    };
    if (!scenes.empty()) parts.push_back(sceneColumn(scenes, h));
    return ui::HStack(ui::VerticalAlignment::top, s(12), std::move(parts))
        .padding(ui::Edge::horizontal, s(14))
        .padding(ui::Edge::vertical, s(14))
        .frame(ui::size(W, H));
}

ui::View HomeWidgetDraw::sceneColumn(const std::vector<HomeSceneSnapshot>& scenes, double h) const {
    const int k = int(scenes.size());
    // Shares the height among the buttons after taking off the gaps of 4: three scenes in 100 get
    // (100 - 8) / 3, about 30.7 each. The test on k avoids dividing by zero for an empty list.
    const double each = k > 0 ? (h - 4.0 * (k - 1)) / k : h;
    ui::Views buttons;
    for (const auto& scene : scenes) buttons.push_back(sceneButton(scene, each));
    return ui::VStack(ui::HorizontalAlignment::center, s(4), std::move(buttons))
        .frame(ui::height(s(h)), ui::Alignment::top)
        .frame(ui::width(s(40)));
}

// Uses the featured thermostat when there is one and the home summary otherwise. The context menu
// is attached to the whole column, so it works away from the small controls too.
ui::View HomeWidgetDraw::featuredColumn() const {
    const auto thermostat = widget.home->featuredThermostat();
    if (!thermostat) return homeSummaryColumn();
    return ui::VStack(ui::HorizontalAlignment::center, 0.0, thermostatPanel(*thermostat, style(*thermostat), widget.home->displayedTarget(*thermostat)))
        .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::leading)
        .contextMenu(thermostatControls(*thermostat));
}

// The spacer pushes name and count to the bottom while the icon stays on top. Unlike
// summaryChip(), this column is plain content with no button and no hover.
ui::View HomeWidgetDraw::homeSummaryColumn() const {
    const auto& snap = widget.home->snapshot.get();
    const std::string name = snap ? snap->homeName : "Home";
    return ui::VStack(ui::HorizontalAlignment::leading, 0.0, {
        ui::Image::system("house.fill").font(font(11, ui::Weight::semibold)).foregroundStyle(secondaryInk()),
        ui::Spacer(0),
        ui::Text(ui::verbatim, name).font(font(12, ui::Weight::semibold)).foregroundStyle(primaryInk()).lineLimit(2),
        MicroLabel { std::to_string(widget.home->accessoriesOnCount()) + " ON", 9, ui::Weight::regular, 0.6, tertiaryInk() }
            .padding(ui::Edge::top, s(3)),
    })
        .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::leading);
}

}
