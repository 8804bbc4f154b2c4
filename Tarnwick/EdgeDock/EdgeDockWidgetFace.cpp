#include "Tarnwick/EdgeDock/EdgeDockWidgetFace.hpp"

#include <algorithm>
#include <cmath>

#include "Foundation/TextFormat.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/Controls.hpp"
#include "UI/SymbolTable.hpp"

namespace tarnwick {

platform::Color edgeDockFaceInk(bool dark) {
    return dark ? platform::Color::rgb(0.949, 0.949, 0.969) : platform::Color::rgb(0.11, 0.11, 0.118);
}

platform::Color edgeDockUrgentInk(bool dark) {
    return dark ? platform::Color::rgb(0.302, 0.639, 1.0) : platform::Color::rgb(0.0, 0.251, 0.867);
}

ui::ShapeStyle edgeDockQuietInk(bool dark, EdgeDockQuietTier tier, bool isInPopup) {
    if (dark) {
        switch (tier) {
        case EdgeDockQuietTier::secondary: return ui::secondary;
        case EdgeDockQuietTier::tertiary: return ui::tertiary;
        case EdgeDockQuietTier::quaternary: return ui::quaternary;
        }
    }
    static const platform::Color greys[] = { platform::Color::rgb(0.29, 0.29, 0.31), platform::Color::rgb(0.227, 0.227, 0.247),
                                             platform::Color::rgb(0.353, 0.353, 0.373), platform::Color::rgb(0.525, 0.525, 0.545) };
    switch (tier) {
    case EdgeDockQuietTier::secondary: return isInPopup ? greys[1] : greys[0];
    case EdgeDockQuietTier::tertiary: return greys[2];
    case EdgeDockQuietTier::quaternary: return greys[3];
    }
    return greys[0];
}

double edgeDockPixelAlignedWidth(double w, double factor, double displayScale) {
    if (factor == 1) return w;
    const double scale = displayScale > 0 && std::isfinite(displayScale) ? displayScale : 2;
    return std::max(1.0, roundHalfAwayFromZero(w * factor * scale)) / scale;
}

std::vector<platform::Color> EdgeDockWeatherSymbol::lightPalette(const std::string& symbol, bool isRowGlyph) {
    const auto orange = EdgeDockColor::orange().resolved(false);
    const auto blue = EdgeDockColor::blue().resolved(false);
    const bool cloud = symbol.find("cloud") != std::string::npos;
    return { cloud ? platform::Color::white(isRowGlyph ? 0.26 : 0.38) : orange,
             symbol.find("sun") != std::string::npos ? orange : blue, blue };
}

ui::View EdgeDockWeatherSymbol::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool light = env.get<ui::ColorSchemeKey>() == ui::ColorScheme::light;
    const auto weight = light && isRowGlyph ? ui::Weight::regular : ui::Weight::light;
    ui::View glyph = ui::View(ui::Image::system(symbol)).font(ui::Font::system(size * f, weight));
    if (!light) return glyph.environment<ui::SymbolRenderingModeKey>(ui::SymbolRenderingMode::multicolor);
    std::vector<platform::Paint> palette;
    for (const auto& c : lightPalette(symbol, isRowGlyph)) palette.emplace_back(c);
    return glyph.environment<ui::SymbolRenderingModeKey>(ui::SymbolRenderingMode::palette).environment<ui::SymbolPaletteKey>(palette);
}

namespace {

struct EdgeDockFaceKindTexts {
    const char* kindName;
    const char* symbol;
    const char* shortLabel;
    const char* caption;
};

EdgeDockFaceKindTexts edgeDockFaceKindTexts(EdgeDockWidget widget) {
    switch (widget) {
    case EdgeDockWidget::nowPlaying: return { "Now Playing", "music.note", "Music", "Music" };
    case EdgeDockWidget::nextEvent: return { "Next event", "calendar", "Calendar", "Calendar" };
    case EdgeDockWidget::clipboard: return { "Clipboard", "doc.on.clipboard", "Clipboard", "Clipboard" };
    case EdgeDockWidget::systemActivity: return { "System activity", "waveform.path.ecg", "Activity", "CPU \u00B7 RAM" };
    case EdgeDockWidget::downloads: return { "Downloads", "arrow.down.circle", "Files", "Downloads" };
    case EdgeDockWidget::deviceBatteries: return { "Device batteries", "battery.75percent", "Battery", "Batteries" };
    case EdgeDockWidget::weather: return { "Weather", "cloud.sun.fill", "Weather", "Weather" };
    case EdgeDockWidget::home: return { "Home", "house.fill", "Home", "Home" };
    case EdgeDockWidget::timer: return { "Timer", "timer", "Timer", "Timer" };
    }
    return { "Timer", "timer", "Timer", "Timer" };
}

bool edgeDockFaceIsProminent(const EdgeDockWidgetValue& v) { return v.presence != EdgeDockWidgetPresence::idle || v.emphasis; }

}

std::string EdgeDockWidgetFace::kindName(EdgeDockWidget w) { return edgeDockFaceKindTexts(w).kindName; }
std::string EdgeDockWidgetFace::defaultSymbol(EdgeDockWidget w) { return edgeDockFaceKindTexts(w).symbol; }
std::string EdgeDockWidgetFace::shortLabel(EdgeDockWidget w) { return edgeDockFaceKindTexts(w).shortLabel; }
std::string EdgeDockWidgetFace::caption(EdgeDockWidget w) { return edgeDockFaceKindTexts(w).caption; }

Size EdgeDockWidgetFace::cardSize() const {
    if (isVertical) return isCollapsed ? Size { 64, 44 } : Size { 64, 64 };
    return isCollapsed ? Size { 44, 58 } : Size { 148, 58 };
}

std::string EdgeDockWidgetFace::faceTitle(EdgeDockWidget widget, const EdgeDockWidgetValue& v) {
    const bool idle = v.presence == EdgeDockWidgetPresence::idle;
    switch (widget) {
    case EdgeDockWidget::systemActivity: return v.title == "—" ? "Waiting" : v.title + edgeDockPartSeparator + v.subtitle;
    case EdgeDockWidget::downloads:
        if (v.title != "Downloads") return v.title;
        return v.subtitle == "Connect folder" ? "Connect" : v.subtitle == "No recent downloads" ? "No files" : "Unavailable";
    case EdgeDockWidget::nowPlaying:
    case EdgeDockWidget::deviceBatteries: return v.title;
    case EdgeDockWidget::nextEvent: return !idle ? v.title : v.title == "All clear" ? "No events" : "Connect";
    case EdgeDockWidget::clipboard: {
        if (idle) return "Empty";
        std::string title = v.title;
        std::replace(title.begin(), title.end(), '\n', ' ');
        return title;
    }
    case EdgeDockWidget::weather: return idle ? v.subtitle : v.title;
    case EdgeDockWidget::home:
        if (!idle) return v.title;
        return v.subtitle == "Helper unavailable" || v.subtitle == "Home access unavailable" ? "Unavailable" : v.subtitle;
    case EdgeDockWidget::timer: return idle ? "Ready to start" : v.compactTitle.value_or(v.title);
    }
    return v.title;
}

std::string EdgeDockWidgetFace::spokenSummary() const {
    const std::string kind = kindName(widget);
    std::vector<std::string> parts;
    if (value.readouts.empty() || isCollapsed) {
        if (widget == EdgeDockWidget::systemActivity && !isCollapsed)
            return "System activity, CPU " + value.title + ", memory " + value.subtitle;
        parts.push_back(kind);
        if (!value.title.empty() && value.title != kind) parts.push_back(value.title);
        if (!value.subtitle.empty() && value.subtitle != kind) parts.push_back(value.subtitle);
    } else {
        parts.push_back(kind);
        for (const auto& r : value.readouts) parts.push_back(r.spokenName + " " + r.value);
    }
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : ", ") + p;
    return out;
}

std::string EdgeDockWidgetFace::accessibilityHint() const {
    if (isArranging) return "Drag to rearrange dock widgets.";
    std::string hint;
    if (onHold) hint = "Hold to rearrange dock widgets.";
    if (dragItem) hint += std::string(hint.empty() ? "" : " ") + "Drag the content to copy it elsewhere.";
    return hint;
}

std::string EdgeDockWidgetFace::tooltip() const {
    if (isArranging) return spokenSummary() + "\nDrag to reorder";
    if (onHold) return spokenSummary() + "\nHold or right-click to rearrange";
    return spokenSummary();
}

void EdgeDockWidgetFace::click() const {
    if (isTrackingPress.get() || isArranging || !onOpen) return;
    onOpen();
}

namespace {

ui::View edgeDockFaceText(const std::string& text, double size, ui::Weight weight, ui::ShapeStyle style, bool digits = false,
                  ui::Truncation truncation = ui::Truncation::tail) {
    auto font = ui::Font::system(size, weight);
    if (digits) font = font.monospacedDigit();
    return ui::View(ui::Text(text)).font(font).foregroundStyle(style).lineLimit(1).truncation(truncation);
}

ui::View edgeDockSymbolTile(const EdgeDockWidgetValue& v, EdgeDockWidget widget, double size, const IslandLayoutScale& pt, bool dark) {
    const double f = pt.factor;
    const double s = size * f;
    const auto accent = (v.emphasis ? *v.emphasis : v.tint);
    ui::View picture;
    if (v.artwork && !v.artwork->isNull()) {
        picture = ui::View(ui::Image(*v.artwork).resizable())
                      .scaledToFill()
                      .frame(ui::size(s, s))
                      .clipShape(ui::RoundedRectangle(6 * f, ui::CornerStyle::continuous));
    } else if (widget == EdgeDockWidget::timer && v.progress) {
        const double line = edgeDockPixelAlignedWidth(2.5, f, pt.displayScale);
        const double fraction = std::isfinite(*v.progress) ? std::clamp(*v.progress, 0.0, 1.0) : 0;
        const auto tint = ui::ShapeStyle(accent.resolved(dark));
        picture = ui::View(ui::ZStack({
            ui::Circle().stroke(ui::Color(accent.resolved(dark)).opacity(0.2), line),
            ui::Circle().trim(0, fraction).stroke(tint, platform::StrokeStyle { line, platform::LineCap::round })
                .rotationEffect(ui::Angle::degrees(-90)),
            ui::View(ui::Image::system("timer")).font(ui::Font::system(0.48 * s)).foregroundStyle(tint),
        }));
    } else if (widget == EdgeDockWidget::weather) {
        picture = ui::View(EdgeDockWeatherSymbol { v.symbol, 0.85 * size, false });
    } else {
        picture = ui::View(ui::Image::system(v.symbol))
                      .font(ui::Font::system(0.85 * s))
                      .foregroundStyle(ui::ShapeStyle(accent.resolved(dark)))
                      .environment<ui::SymbolRenderingModeKey>(ui::SymbolRenderingMode::hierarchical);
    }
    return picture.frame(ui::size(s, s)).opacity(edgeDockFaceIsProminent(v) ? 1 : 0.6).accessibilityHidden();
}

}

ui::View EdgeDockWidgetFace::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const double f = pt.factor;
    const bool dark = env.get<ui::ColorSchemeKey>() != ui::ColorScheme::light;
    const auto ink = edgeDockFaceInk(dark);
    const auto quiet = edgeDockQuietInk(dark);
    const bool prominent = edgeDockFaceIsProminent(value);
    const auto accentOf = [&](const EdgeDockColor& c) { return ui::ShapeStyle(c.resolved(dark)); };
    const auto strong = ui::ShapeStyle(ui::primary);
    const auto card = cardSize();
    const auto accent = value.emphasis ? *value.emphasis : value.tint;

    ui::View content;
    if (isCollapsed) {
        ui::Views items;
        if (value.presence == EdgeDockWidgetPresence::live) {
            items.push_back(edgeDockSymbolTile(value, widget, 23, pt, dark));
        } else {
            items.push_back(ui::View(ui::Image::system(value.emphasis ? value.symbol : defaultSymbol(widget)))
                                .font(ui::Font::system(19 * f))
                                .foregroundStyle(accentOf(accent))
                                .frame(ui::size(26 * f, 26 * f)));
        }
        if (!isVertical) items.push_back(edgeDockFaceText(shortLabel(widget), 8.5 * f, ui::Weight::medium, quiet));
        content = ui::View(ui::VStack(5 * f, items)).accessibilityHidden();
    } else if (isVertical) {
        const std::string line = prominent && value.presence != EdgeDockWidgetPresence::idle ? value.compactTitle.value_or(value.title)
                                                                                            : faceTitle(widget, value);
        content = ui::View(ui::VStack(3 * f, {
                               edgeDockSymbolTile(value, widget, 22, pt, dark),
                               edgeDockFaceText(caption(widget), 8.5 * f, ui::Weight::medium, quiet),
                               edgeDockFaceText(line, 10 * f, prominent ? ui::Weight::semibold : ui::Weight::medium, prominent ? strong : quiet, true),
                           }))
                      .padding(ui::Edge::horizontal, 4 * f);
    } else if (value.readouts.size() >= 2) {
        ui::Views rows;
        for (std::size_t i = 0; i < 2; ++i) {
            const auto& r = value.readouts[i];
            ui::View label = r.symbol ? ui::View(ui::Image::system(*r.symbol))
                                            .font(ui::Font::system(12 * f, ui::Weight::medium))
                                            .foregroundStyle(r.tint ? accentOf(*r.tint) : quiet)
                                      : edgeDockFaceText(r.label.value_or(""), 10 * f, ui::Weight::semibold, quiet);
            const double level = r.level && std::isfinite(*r.level) ? std::clamp(*r.level, 0.0, 1.0) : 0;
            const auto barStyle = r.barTint ? accentOf(*r.barTint) : r.tint ? accentOf(*r.tint) : ui::ShapeStyle(ui::primary.opacity(0.55));
            ui::View track = ui::View(ui::Capsule(ui::CornerStyle::continuous).fill(ui::primary.opacity(0.12))).frame(ui::height(3 * f));
            if (r.level) {
                track = track.overlay(ui::View(ui::GeometryReader([=](const ui::GeometryProxy& g) {
                                          return ui::View(ui::Capsule(ui::CornerStyle::continuous).fill(barStyle))
                                              .frame(ui::size(std::max(3 * f, g.size().width * level), 3 * f));
                                      })),
                                      ui::Alignment::leading);
            }
            ui::Views valueViews;
            if (r.isCharging)
                valueViews.push_back(ui::View(ui::Image::system("bolt.fill"))
                                         .font(ui::Font::system(9 * f, ui::Weight::semibold))
                                         .foregroundStyle(accentOf(EdgeDockColor::green())));
            valueViews.push_back(edgeDockFaceText(r.value, 12.5 * f, ui::Weight::semibold, r.tint ? accentOf(*r.tint) : ui::ShapeStyle(ink), true));
            rows.push_back(ui::View(ui::HStack(0, {
                                        label.frame(ui::FrameSpec().width(28 * f), ui::Alignment::leading),
                                        track.padding(ui::Edge::leading, 4 * f).padding(ui::Edge::trailing, 8 * f),
                                        ui::View(ui::HStack(2 * f, valueViews)).frame(ui::FrameSpec().minWidth(34 * f), ui::Alignment::trailing),
                                    }))
                               .frame(ui::height(15 * f))
                               .id(r.id));
        }
        content = ui::View(ui::VStack(7 * f, rows)).padding(ui::Edge::horizontal, 12 * f);
    } else {
        const std::string context = value.context.value_or(caption(widget));
        content = ui::View(ui::HStack(10 * f, {
                               edgeDockSymbolTile(value, widget, 24, pt, dark),
                               ui::View(ui::VStack(ui::HorizontalAlignment::leading, 4 * f, {
                                            edgeDockFaceText(context, 10.5 * f, value.isContextUrgent ? ui::Weight::semibold : ui::Weight::medium,
                                                     value.isContextUrgent ? ui::ShapeStyle(edgeDockUrgentInk(dark)) : quiet),
                                            edgeDockFaceText(faceTitle(widget, value), 13 * f, prominent ? ui::Weight::semibold : ui::Weight::medium,
                                                     prominent ? strong : quiet, true,
                                                     widget == EdgeDockWidget::downloads ? ui::Truncation::middle : ui::Truncation::tail),
                                        }))
                                   .frame(ui::FrameSpec().maxWidth(ui::infinity), ui::Alignment::leading),
                           }))
                      .padding(ui::Edge::horizontal, 12 * f);
    }

    const auto self = *this;
    ui::View button = ui::View(ui::Button(content.frame(ui::FrameSpec().maxWidth(ui::infinity).maxHeight(ui::infinity))
                                              .contentShape(ui::Rectangle()),
                                          [self] { self.click(); }))
                          .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
                          .accessibilityLabel(spokenSummary())
                          .accessibilityHint(accessibilityHint());
    if (isArranging && dragInteraction) {
        const auto interaction = *dragInteraction;
        button = button.highPriorityGesture(ui::DragGesture(0, ui::CoordinateSpace::named(interaction.coordinateSpace))
                                                .onChanged([self, interaction](const ui::GestureValue& v) {
                                                    self.isTrackingPress = true;
                                                    if (interaction.changed) interaction.changed(v.startLocation, v.location);
                                                })
                                                .onEnded([self, interaction](const ui::GestureValue&) {
                                                    if (interaction.end) interaction.end();
                                                    self.isTrackingPress = false;
                                                    if (interaction.cancel) interaction.cancel();
                                                }));
    } else if (!isArranging && onHold) {
        button = button.simultaneousGesture(ui::LongPressGesture(holdDuration, 10).onEnded(onHold));
    }
    if (!isArranging && onHold) button = button.accessibilityAction("Rearrange Widgets", onHold);
    if (dragInteraction && dragInteraction->moveEarlier)
        button = button.accessibilityAction(isVertical ? "Move up" : "Move left", dragInteraction->moveEarlier);
    if (dragInteraction && dragInteraction->moveLater)
        button = button.accessibilityAction(isVertical ? "Move down" : "Move right", dragInteraction->moveLater);

    const ui::ShapeStyle fill = isSelected ? ui::ShapeStyle(ui::Color(accent.resolved(dark)).opacity(0.10))
        : (isHovered.get() || isArranging) ? ui::ShapeStyle(ui::primary.opacity(0.07))
                                           : ui::ShapeStyle(ui::primary.opacity(0.025));
    const auto shape = ui::RoundedRectangle(12 * f, ui::CornerStyle::continuous);
    const auto shadow = ui::View(ui::RoundedRectangle(11 * f, ui::CornerStyle::continuous).fill(ui::Color(0, 0, 0, dark ? 0.48 : 0.18)))
                            .blur(3 * f)
                            .offset(0, 2.5 * f)
                            // Outside the card only: the card's own shape is cut out of a grown rectangle.
                            .mask(ui::View(ui::ZStack({ ui::View(ui::Rectangle().fill(ui::Color::white)).padding(-8 * f),
                                                        ui::View(shape.fill(ui::Color::white)).blendMode(ui::BlendMode::destinationOut) }))
                                      .compositingGroup())
                            .allowsHitTesting(false)
                            .accessibilityHidden();
    const auto hovered = isHovered;
    return button.foregroundStyle(ink)
        .background(shape.fill(fill))
        .clipShape(shape)
        .background(shadow)
        .frame(ui::size(card.width * f, card.height * f), isVertical ? ui::Alignment::top : ui::Alignment::leading)
        .onHover([hovered](bool inside) { hovered = inside; })
        .help(tooltip());
}

}
