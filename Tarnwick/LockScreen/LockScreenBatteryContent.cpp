#include "Tarnwick/LockScreen/LockScreenBatteryContent.hpp"

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

ui::View lockScreenRingCell(const LockScreenBatteryContent::Ring& ring) {
    const double fraction = std::clamp(ring.percent, 0, 100) / 100.0;
    const ui::View dial = ui::ZStack({
        ui::Circle().stroke(ui::ShapeStyle(ui::Color::white.opacity(0.22)), platform::StrokeStyle { 4, platform::LineCap::butt }),
        ui::Circle()
            .trim(0, fraction)
            .stroke(ui::ShapeStyle(LockScreenBatteryContent::arcColor(ring)), platform::StrokeStyle { 4, platform::LineCap::round })
            .rotationEffect(ui::Angle::degrees(-90)),
        ui::Image::system(ring.symbol).font(ui::Font::system(15, ui::Weight::medium)),
    }).frame(ui::size(40, 40));
    return ui::VStack(ui::HorizontalAlignment::center, 5, {
               dial,
               ui::Text(ui::verbatim, std::to_string(ring.percent) + "%").font(ui::Font::system(12, ui::Weight::semibold).monospacedDigit()),
           })
        .accessibilityElement(ui::AccessibilityChildBehavior::ignore)
        .accessibilityLabel(LockScreenBatteryContent::ringAccessibilityLabel(ring))
        .id(ring.id);
}

}

int LockScreenBatteryContent::devicePercent(double level) {
    if (!(level > 0)) return 0;
    return int(std::round(std::min(level, 1.0) * 100));
}

std::vector<LockScreenBatteryContent::Ring> LockScreenBatteryContent::rings() const {
    std::vector<Ring> list;
    for (const auto& d : devices) {
        using Kind = PhoneBatteryMonitor::Kind;
        const auto [symbol, fallback] = d.kind == Kind::ipad    ? std::pair("ipad", "iPad")
                                      : d.kind == Kind::watch ? std::pair("applewatch", "Apple Watch")
                                                              : std::pair("iphone", "iPhone");
        std::string label = d.deviceName ? *d.deviceName : fallback;
        if (d.isCharging) label += ", charging";
        list.push_back({ d.deviceID, symbol, devicePercent(d.level), std::move(label), d.isCharging });
    }
    for (const auto& a : accessories) {
        std::optional<int> main = a.battery.single;
        if (!main && (a.battery.left || a.battery.right))
            main = std::min(a.battery.left.value_or(INT32_MAX), a.battery.right.value_or(INT32_MAX));
        if (main) list.push_back({ a.id + ".main", a.symbol, *main, a.name, false });
        if (a.battery.enclosure) list.push_back({ a.id + ".case", a.caseSymbol.value_or("case"), *a.battery.enclosure, a.name + " case", false });
    }
    if (list.size() > maximumRings) list.resize(maximumRings);
    return list;
}

std::string LockScreenBatteryContent::statusText() const {
    if (battery.isPluggedIn) {
        if (battery.percentage >= 100) return "Fully charged";
        return battery.isCharging ? "Charging" : "Plugged in";
    }
    if (!battery.timeRemaining) return "On battery";
    return batteryDetailText(battery.percentage, battery.isCharging, battery.timeRemaining);
}

ui::Color LockScreenBatteryContent::arcColor(const Ring& ring) {
    if (ring.isCharging) return chargingColor();
    return ring.percent > 20 ? ui::Color::white.opacity(0.9) : lowColor();
}

ui::Color LockScreenBatteryContent::barColor(const BatterySnapshot& b) {
    if (b.isCharging) return chargingColor();
    return b.percentage <= 20 ? lowColor() : ui::Color::white.opacity(0.86);
}

std::string LockScreenBatteryContent::macAccessibilityLabel() const {
    return "Computer battery " + std::to_string(battery.percentage) + " percent, " + statusText();
}

std::string LockScreenBatteryContent::ringAccessibilityLabel(const Ring& ring) {
    return ring.label + ", " + std::to_string(ring.percent) + " percent";
}

ui::View LockScreenBatteryContent::body(const ui::Environment&) const {
    ui::Views column;
    if (battery.isPresent) {
        ui::Views head { ui::Text(ui::verbatim, std::to_string(battery.percentage) + "%").font(ui::Font::system(30, ui::Weight::semibold).monospacedDigit()) };
        if (battery.isCharging)
            head.push_back(ui::Image::system("bolt.fill").font(ui::Font::system(14, ui::Weight::semibold)).foregroundStyle(ui::ShapeStyle(chargingColor())));
        head.push_back(ui::Spacer(4));
        head.push_back(ui::Image::system("laptopcomputer")
                           .font(ui::Font::system(15, ui::Weight::medium))
                           .foregroundStyle(ui::ShapeStyle(ui::Color::white.opacity(0.8)))
                           .accessibilityHidden());
        const double fraction = std::clamp(battery.percentage / 100.0, 0.0, 1.0);
        const ui::Color fill = barColor(battery);
        const ui::View bar = ui::GeometryReader([fraction, fill](const ui::GeometryProxy& proxy) -> ui::View {
                                 return ui::ZStack(ui::Alignment::leading, {
                                     ui::Capsule(ui::CornerStyle::continuous).fill(ui::ShapeStyle(ui::Color::white.opacity(0.24))),
                                     ui::Capsule(ui::CornerStyle::continuous).fill(ui::ShapeStyle(fill)).frame(ui::width(fraction * proxy.size().width)),
                                 });
                             }).frame(ui::height(5));
        column.push_back(ui::VStack(ui::HorizontalAlignment::leading, 6, {
                                        ui::HStack(ui::VerticalAlignment::firstTextBaseline, 4, std::move(head)),
                                        bar,
                                        ui::Text(ui::verbatim, statusText())
                                            .font(ui::Font::system(10.5, ui::Weight::medium))
                                            .foregroundStyle(ui::ShapeStyle(ui::Color::white.opacity(0.8)))
                                            .lineLimit(1),
                                    })
                             .accessibilityElement(ui::AccessibilityChildBehavior::ignore)
                             .accessibilityLabel(macAccessibilityLabel()));
    }
    const auto list = rings();
    if (list.empty()) column.push_back(ui::Spacer(0));
    else {
        ui::Views cells;
        for (const auto& r : list) cells.push_back(lockScreenRingCell(r));
        column.push_back(ui::HStack(ui::VerticalAlignment::center, 16, std::move(cells)).frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity)));
    }
    return ui::VStack(ui::HorizontalAlignment::leading, 0, std::move(column))
        .padding(EdgeInsets { 16, 16, battery.isPresent ? 0.0 : 16.0, 16 })
        .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::topLeading)
        .foregroundStyle(ui::ShapeStyle(ui::Color::white.opacity(0.94)))
        .shadow(ui::Color::black.opacity(0.2), 1)
        .accessibilityElement(ui::AccessibilityChildBehavior::combine);
}

}
