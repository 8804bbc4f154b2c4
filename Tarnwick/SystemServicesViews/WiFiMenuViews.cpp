/*
 * Draws a radio menu's frame and the Wi-Fi list that can fill it. The layout measures its content
 * and status views through preferences, keeps both heights as unscaled state, and derives from
 * them the list's height and the total height it reports to its owner. Sizes are multiplied by the
 * island's layout factor only when drawn, so measured heights are divided by it on the way in. The
 * groups turn networks into rows and pass a tap on to the join action, while connection state
 * comes in as plain values.
 */
#include "Tarnwick/SystemServicesViews/WiFiMenuViews.hpp"

#include <algorithm>
#include <cmath>

#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tarnwick/SettingsCore/ScrollEdgeFade.hpp"
#include "UI/UI.hpp"
#include "UI/VariableSymbol.hpp"

namespace tarnwick {

namespace {

// Carries the list content's height up to the layout. It is a type apart from the status key, so
// the two measurements can't mix, and taking the maximum keeps a view that reports the default 0
// from hiding a real height.
struct ContentHeightKey {
    using Value = double;
    static Value defaultValue() { return 0; }
    static void reduce(Value& value, const std::function<Value()>& next) { value = std::max(value, next()); }
};
struct StatusHeightKey {
    using Value = double;
    static Value defaultValue() { return 0; }
    static void reduce(Value& value, const std::function<Value()>& next) { value = std::max(value, next()); }
};

// Says the laid-out height of the view it stands behind.
template <class Key> ui::View heightReader() {
    // As a background, the reader is given the size of the view in front of it and doesn't affect
    // that view's layout. The clear colour is there just to carry the preference.
    return ui::GeometryReader([](const ui::GeometryProxy& proxy) {
        return ui::View(ui::Color::clear).preference<Key>(proxy.size().height);
    });
}

ui::View divider(double f) { return ui::Rectangle().fill(ui::primary.opacity(0.15)).frame(ui::height(1 * f)); }

}

// An empty result means the change is applied at once, both in withAnimation and on the list's
// frame.
std::optional<ui::Animation> wifiMenuAnimation(bool reduceMotion) {
    if (reduceMotion) return std::nullopt;
    return ui::Animation::timingCurve(0.33, 1, 0.68, 1, 0.34);
}

// The extra 8 points are the 4 above and 4 below that the body puts around a status view. With no
// status the block takes no room at all.
double WiFiMenuLayout::statusBlockHeight(double naturalStatusHeight) { return naturalStatusHeight > 0 ? naturalStatusHeight + 8 : 0; }

// The list and the status block share the 343 points of listCap. Content of 120 with a status of
// 30 gives a block of 38 and a cap of 305, so the list is 120 high; content of 20 is raised to the
// floor of 64.
double WiFiMenuLayout::contentHeight(double naturalContentHeight, double naturalStatusHeight) {
    const double cap = std::max(0.0, listCap - statusBlockHeight(naturalStatusHeight));
    // The cap is applied last and so wins over the floor: a status of 300 leaves 343 - 308 = 35
    // points, and the list gets 35, not 64.
    return std::min(cap, std::max(std::ceil(naturalContentHeight), listFloor));
}

// Content of 120 and a status of 30 report 120 + 38 + 82 = 240. The result is unscaled, so the
// receiver has to apply the layout factor itself.
double WiFiMenuLayout::reportedHeight(double naturalContentHeight, double naturalStatusHeight) {
    return contentHeight(naturalContentHeight, naturalStatusHeight) + statusBlockHeight(naturalStatusHeight) + fixedHeight;
}

// Dividing comes before rounding, so that the stored height is a whole unscaled point: 150.5 at
// factor 1.25 is 120.4 and becomes 121. The factor must not be zero.
double WiFiMenuLayout::measuredHeight(double height, double factor) { return std::ceil(factor != 1 ? height / factor : height); }

ui::View WiFiMenuLayout::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool reduceMotion = env.get<ui::ReduceMotionKey>();
    const double list = contentHeight(naturalContentHeight.get(), naturalStatusHeight.get());
    const double reported = reportedHeight(naturalContentHeight.get(), naturalStatusHeight.get());
    // The preference callbacks outlive this call, so they hold copies of the state handles and
    // write through those.
    const auto contentState = naturalContentHeight;
    const auto statusState = naturalStatusHeight;

    ui::View power = islandScaledControl(ui::Toggle { title, isPoweredOn }
                                             .labelsHidden()
                                             .environment<ui::ControlSizeKey>(ui::ControlSize::small)
                                             .environment<ui::TintKey>(ui::Color::blue))
                         .help(title + " power")
                         .disabled(!isPowerControlEnabled);
    ui::View header = ui::HStack(ui::VerticalAlignment::center, std::nullopt,
                                 { ui::Text(title).font(ui::Font::system(14 * f, ui::Weight::medium)), ui::Spacer(12 * f), power })
                          .frame(ui::height(38 * f));

    // The fixed vertical size makes the content take its natural height instead of the scroll
    // area's, which is what has to be measured. The 6-point padding lies inside the reader and so
    // counts as content.
    ui::View measuredContent = content.frame(ui::maxWidth(ui::infinity), ui::Alignment::topLeading)
                                   .fixedSize(false, true)
                                   .padding(ui::Edge::vertical, 6 * f)
                                   .background(heightReader<ContentHeightKey>())
                                   .onPreferenceChange<ContentHeightKey>([contentState, f](const double& h) {
                                       // Zero, negative and unreadable heights say nothing about the content.
                                       if (!(h > 0) || !std::isfinite(h)) return;
                                       const double v = measuredHeight(h, f);
                                       // Setting the state only when the rounded height differs
                                       // keeps repeated layouts of the same content from causing
                                       // further updates.
                                       if (v != contentState.get()) contentState.set(v);
                                   });
    // The frame's animation is keyed to the unscaled list height, so it runs when the content or
    // status changes that height, not for a change of factor alone.
    ui::View listArea = scrollEdgeFade(ui::ScrollView { .axes = ui::ScrollAxes::vertical, .content = measuredContent, .showsIndicators = false },
                                       ui::Axis::vertical, 18)
                            .frame(ui::height(f == 1 ? list : list * f))
                            .animation(wifiMenuAnimation(reduceMotion), list)
                            .padding(ui::Edge::vertical, 4 * f);

    // The reader sits inside the padding, so the padding that depends on the measured height is
    // not measured in turn. statusBlockHeight adds it back.
    ui::View statusBlock = ui::VStack(ui::HorizontalAlignment::center, 0, { status })
                               .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading)
                               .fixedSize(false, true)
                               .background(heightReader<StatusHeightKey>())
                               .onPreferenceChange<StatusHeightKey>([statusState, f](const double& h) {
                                   // Unlike the content, a status height of zero is accepted: it
                                   // is how the block closes again when the status goes away.
                                   if (!(h >= 0) || !std::isfinite(h)) return;
                                   const double v = measuredHeight(h, f);
                                   if (v != statusState.get()) statusState.set(v);
                               })
                               .padding(ui::Edge::vertical, naturalStatusHeight.get() > 0 ? 4 * f : 0);

    ui::View settings = ui::Button(ui::Text(settingsTitle)
                                       .font(ui::Font::system(13 * f))
                                       .frame(ui::maxWidth(ui::infinity).minHeight(34 * f), ui::Alignment::leading)
                                       .contentShape(ui::Rectangle()),
                                   openSettings)
                            .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
                            .help("Open " + title + " Settings");

    const auto report = onHeightChange;
    // The first report uses the heights known at that time. Before any measurement these are the
    // starting values, giving 343 + 0 + 82 = 425, and a later change reports the measured total.
    return ui::VStack(ui::HorizontalAlignment::leading, 0,
                      { header, divider(f).padding(ui::Edge::top, 2 * f), listArea, statusBlock, settings })
        .padding(ui::Edge::horizontal, 20 * f)
        .onAppear([report, reported] {
            if (report) report(reported);
        })
        .onChange(reported, [report](const double&, const double& now) {
            if (report) report(now);
        });
}

// The heading, rows and divider of the known networks appear together or not at all. The header of
// the other networks is always present, so an empty group can still be opened and says that
// nothing was found.
ui::View WiFiNetworkGroups::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool reduceMotion = env.get<ui::ReduceMotionKey>();
    // One join in progress disables the rows of both groups, so a second can't be started from
    // here until connectingSSID is empty again.
    const bool joining = connectingSSID.has_value();
    const auto rows = [&](const std::vector<WiFiNetwork>& networks) {
        ui::Views list;
        for (const WiFiNetwork& n : networks) {
            const auto act = join;
            // An empty optional never equals a string, so without a current or connecting network
            // no row is marked. The action captures its own copy of the network, because it runs
            // after this loop. The id ties the row's hover state to the network rather than to its
            // position in the list.
            list.push_back(ui::View(WiFiNetworkRow { n, currentSSID == n.ssid, connectingSSID == n.ssid,
                                                     [act, n] {
                                                         if (act) act(n);
                                                     } })
                               .disabled(joining)
                               .id(n.id()));
        }
        // Our glass draws each circle on its own, so the rows' glass container is a plain stack.
        return ui::View(ui::VStack(ui::HorizontalAlignment::center, 2 * f, list));
    };

    ui::Views children;
    if (!knownNetworks.empty()) {
        children.push_back(ui::Text("Known Networks").font(ui::Font::system(12 * f, ui::Weight::medium)).foregroundStyle(ui::secondary));
        children.push_back(rows(knownNetworks));
        children.push_back(divider(f).padding(ui::Edge::vertical, 4 * f));
    }
    const bool shows = showsOtherNetworks.get();
    // The button flips the value the binding holds when it is tapped, not the one read for this
    // body.
    const auto toggle = showsOtherNetworks;
    children.push_back(
        ui::Button(ui::HStack(ui::VerticalAlignment::center, std::nullopt,
                              { ui::Text("Other Networks").font(ui::Font::system(12 * f, ui::Weight::medium)), ui::Spacer(8 * f),
                                ui::Image::system(shows ? "chevron.down" : "chevron.right").font(ui::Font::system(10 * f, ui::Weight::semibold)) })
                       .foregroundStyle(ui::secondary)
                       .frame(ui::minHeight(26 * f))
                       .contentShape(ui::Rectangle())
                       .accessibilityElement()
                       .accessibilityLabel("Other Networks"),
                   [toggle, reduceMotion] { ui::withAnimation(wifiMenuAnimation(reduceMotion), [&] { toggle.set(!toggle.get()); }); })
            .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
            .accessibilityValue(shows ? "Expanded" : "Collapsed"));
    if (shows) {
        if (!otherNetworks.empty()) children.push_back(rows(otherNetworks));
        else
            children.push_back(ui::Text("No other networks found")
                                   .font(ui::Font::system(12 * f))
                                   .foregroundStyle(ui::secondary)
                                   .padding(ui::Edge::vertical, 6 * f));
    }
    return ui::VStack(ui::HorizontalAlignment::leading, 7 * f, children);
}

// At -60 the level is (−60 + 90) / 60 = 0.5. At -70 it would be 0.33 and is raised to the floor of
// 0.34, so weaker signals all look the same.
double WiFiNetworkRow::signalLevel(int rssi) {
    // Readings below -90 are clamped first, so the level can't go negative. The divisor is a
    // double; with an integer the fraction would be lost.
    const double level = rssi > -30 ? 1 : (std::max(rssi, -90) + 90) / 60.0;
    return std::max(level, levelFloor);
}

ui::View WiFiNetworkRow::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool glass = env.get<GlassEffectEnabledEnvironmentKey>();
    // The 13 is half of the glyph's 26-point frame. Both variants mark the current network in
    // blue: the glass through its tint, the plain circle through its fill.
    ui::View circle = glass ? ui::View(ui::GlassEffectView::glass(ui::GlassStyle::regular,
                                                                  isCurrent ? std::optional<ui::Color>(ui::Color::blue) : std::nullopt, 13 * f))
                            : ui::Circle().fill(isCurrent ? ui::ShapeStyle(ui::Color::blue) : ui::ShapeStyle(ui::primary.opacity(0.1)));
    ui::View glyph = ui::variableSymbol("wifi", signalLevel(network.rssi))
                         .accessibilityIdentifier("wifi.signal")
                         .font(ui::Font::system(14 * f, ui::Weight::semibold))
                         .foregroundStyle(isCurrent ? ui::ShapeStyle(ui::Color::white) : ui::ShapeStyle(ui::primary))
                         .frame(ui::size(26 * f, 26 * f))
                         .background(circle.accessibilityIdentifier("wifi.circle"));
    ui::Views label { glyph, ui::Text(network.ssid).font(ui::Font::system(14 * f)).lineLimit(1), ui::Spacer(8 * f) };
    if (isConnecting)
        label.push_back(islandScaledControl(ui::ProgressView {}.environment<ui::ControlSizeKey>(ui::ControlSize::mini)).frame(ui::size(12 * f, 12 * f)));
    if (network.isSecure)
        label.push_back(ui::Image::system("lock.fill").font(ui::Font::system(11 * f)).foregroundStyle(ui::secondary));

    // The hover callback runs after body has returned, so it keeps its own handle on the state.
    const auto hover = hovering;
    // The rectangular content shape lets the empty space between name and lock respond as well. A
    // row that is both current and connecting is announced as connecting, since that is tested
    // first.
    return ui::Button(ui::HStack(ui::VerticalAlignment::center, 8 * f, label)
                          .padding(ui::Edge::horizontal, 4 * f)
                          .frame(ui::height(34 * f))
                          .background(ui::RoundedRectangle(6 * f, ui::CornerStyle::continuous)
                                          .fill(hovering.get() ? ui::ShapeStyle(ui::primary.opacity(0.07)) : ui::ShapeStyle(ui::Color::clear))
                                          .accessibilityIdentifier("wifi.row.highlight"))
                          .contentShape(ui::Rectangle())
                          .accessibilityElement()
                          .accessibilityLabel(network.ssid)
                          .onHover([hover](bool inside) {
                              // The highlight follows the pointer without animating.
                              ui::withAnimation(std::nullopt, [&] { hover.set(inside); });
                          }),
                      onTap)
        .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
        .accessibilityValue(isConnecting ? "Connecting" : isCurrent ? "Connected" : "")
        .disabled(isConnecting);
}

}
