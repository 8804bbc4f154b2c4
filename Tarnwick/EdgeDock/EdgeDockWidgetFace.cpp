/*
 * Draws the cards of the edge dock: the widget's face, the surface and shadow it lies on, the tile
 * shown while editing, the grip for reordering, the drag source and the controls of the content
 * face. The face's body picks one layout from its size, orientation and value, wraps it in a
 * button, adds gestures according to whether the dock is being arranged, and lays the content face
 * over that button when one is used. The content face then chooses a drawing by the kind of
 * `value.face` and reports presses through `perform`. Sizes are written in unscaled points and
 * multiplied once by the island's layout factor, so each helper has to receive the form it
 * expects.
 */
#include "Tarnwick/EdgeDock/EdgeDockWidgetFace.hpp"

#include <algorithm>
#include <cmath>

#include "Foundation/RunLoop.hpp"
#include "Foundation/TextFormat.hpp"
#include "Platform/DragSource.hpp"
#include "Tarnwick/EdgeDock/EdgeDockContentFace.hpp"
#include "Tarnwick/EdgeDock/EdgeDockFaceSurface.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidgetEditTile.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidgetReorderHandle.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "UI/Controls.hpp"
#include "UI/Hosting.hpp"
#include "UI/Presentation.hpp"
#include "UI/SymbolTable.hpp"

namespace tarnwick {

// The card's base foreground: near-white on dark, near-black on light. The body sets it on the
// whole button, so text and symbols without a style of their own inherit it, and the content face
// starts its own inks from it.
platform::Color edgeDockFaceInk(bool dark) {
    return dark ? platform::Color::rgb(0.949, 0.949, 0.969) : platform::Color::rgb(0.11, 0.11, 0.118);
}

// Used for a context line flagged urgent. The body also hands it to the content face as
// `urgentInk`, where it fills the join button of an event as well, so a change here shows in both
// places.
platform::Color edgeDockUrgentInk(bool dark) {
    return dark ? platform::Color::rgb(0.302, 0.639, 1.0) : platform::Color::rgb(0.0, 0.251, 0.867);
}

// On dark the tiers map to the toolkit's own secondary, tertiary and quaternary styles, and
// `isInPopup` has no effect. On light they are fixed greys, and only the secondary tier heeds the
// popup, taking the darker 0.227 grey in place of 0.29.
ui::ShapeStyle edgeDockQuietInk(bool dark, EdgeDockQuietTier tier, bool isInPopup) {
    if (dark) {
        switch (tier) {
        case EdgeDockQuietTier::secondary: return ui::secondary;
        case EdgeDockQuietTier::tertiary: return ui::tertiary;
        case EdgeDockQuietTier::quaternary: return ui::quaternary;
        }
    }
    // The order matters, since the switch below picks by index: 0 is secondary on a card, 1
    // secondary in a popup, 2 tertiary, 3 quaternary. Static, so the colours are built on the
    // first light call and reused.
    static const platform::Color greys[] = { platform::Color::rgb(0.29, 0.29, 0.31), platform::Color::rgb(0.227, 0.227, 0.247),
                                             platform::Color::rgb(0.353, 0.353, 0.373), platform::Color::rgb(0.525, 0.525, 0.545) };
    switch (tier) {
    case EdgeDockQuietTier::secondary: return isInPopup ? greys[1] : greys[0];
    case EdgeDockQuietTier::tertiary: return greys[2];
    case EdgeDockQuietTier::quaternary: return greys[3];
    }
    // Reached only with a tier outside the enumeration, which then reads as secondary on a card.
    return greys[0];
}

// Scales a line width and rounds it to whole device pixels, never below one, so thin strokes stay
// crisp. With w 1, factor 1.25 and display scale 2, the 2.5 pixels round to 3 and give 1.5 points;
// with factor 0.2 the 0.4 pixels round to 0, are raised to 1 and give 0.5 points.
double edgeDockPixelAlignedWidth(double w, double factor, double displayScale) {
    // At exactly factor 1 the width is returned as it came, without rounding: 2.5 stays 2.5 on any
    // display.
    if (factor == 1) return w;
    // A zero, negative, infinite or NaN display scale would spoil the division below, so 2 stands
    // in for it.
    const double scale = displayScale > 0 && std::isfinite(displayScale) ? displayScale : 2;
    return std::max(1.0, roundHalfAwayFromZero(w * factor * scale)) / scale;
}

// Three colours for the layers of a weather symbol on light, chosen by looking for "cloud" and
// "sun" in its name. "cloud.sun.fill" gives the cloud tone, orange, blue; "sun.max.fill" gives
// orange, orange, blue; "cloud.rain.fill" gives the cloud tone, blue, blue. A name with neither
// word gives orange, blue, blue. Row glyphs take the 0.26 cloud tone, others 0.38.
std::vector<platform::Color> EdgeDockWeatherSymbol::lightPalette(const std::string& symbol, bool isRowGlyph) {
    const auto orange = EdgeDockColor::orange().resolved(false);
    const auto blue = EdgeDockColor::blue().resolved(false);
    const bool cloud = symbol.find("cloud") != std::string::npos;
    return { cloud ? platform::Color::white(isRowGlyph ? 0.26 : 0.38) : orange,
             symbol.find("sun") != std::string::npos ? orange : blue, blue };
}

// `size` is in unscaled points and is multiplied by the layout factor here, so callers must not
// scale it first. Row glyphs are drawn in regular weight on light only; everything else uses the
// light weight.
ui::View EdgeDockWeatherSymbol::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool light = env.get<ui::ColorSchemeKey>() == ui::ColorScheme::light;
    const auto weight = light && isRowGlyph ? ui::Weight::regular : ui::Weight::light;
    ui::View glyph = ui::View(ui::Image::system(symbol)).font(ui::Font::system(size * f, weight));
    // Dark keeps the symbol's own multicolour rendering. Light replaces it with the palette from
    // `lightPalette`, because both the rendering mode and the colours have to be set for a palette
    // to take effect.
    if (!light) return glyph.environment<ui::SymbolRenderingModeKey>(ui::SymbolRenderingMode::multicolor);
    std::vector<platform::Paint> palette;
    for (const auto& c : lightPalette(symbol, isRowGlyph)) palette.emplace_back(c);
    return glyph.environment<ui::SymbolRenderingModeKey>(ui::SymbolRenderingMode::palette).environment<ui::SymbolPaletteKey>(palette);
}

namespace {

// The fixed texts of one widget kind. The pointers refer to string literals, so copies of this
// struct can be passed around freely; the public accessors turn each into a `std::string`.
struct EdgeDockFaceKindTexts {
    const char* kindName;
    const char* symbol;
    const char* shortLabel;
    const char* caption;
};

// The one table behind `kindName`, `defaultSymbol`, `shortLabel` and `caption`. The switch has no
// default branch, and a value outside the enumeration falls through to the timer's texts, so the
// accessors never receive null pointers. A new kind needs its own case here, or it would present
// itself as a timer.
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

// Prominent means not idle, or idle but carrying an emphasis colour. It decides full opacity
// against 0.6 for the symbol tile, and semibold primary text against medium quiet text.
bool edgeDockFaceIsProminent(const EdgeDockWidgetValue& v) { return v.presence != EdgeDockWidgetPresence::idle || v.emphasis; }

}

std::string EdgeDockWidgetFace::kindName(EdgeDockWidget w) { return edgeDockFaceKindTexts(w).kindName; }
// The collapsed card shows this symbol unless the value is live or has an emphasis colour; in
// those cases the value's own picture or symbol is used.
std::string EdgeDockWidgetFace::defaultSymbol(EdgeDockWidget w) { return edgeDockFaceKindTexts(w).symbol; }
std::string EdgeDockWidgetFace::shortLabel(EdgeDockWidget w) { return edgeDockFaceKindTexts(w).shortLabel; }
std::string EdgeDockWidgetFace::caption(EdgeDockWidget w) { return edgeDockFaceKindTexts(w).caption; }

// Unscaled points; the body multiplies by the factor when it sets the final frame. The collapsed
// sizes equal `EdgeDockWidgetEditTile::tileSize`, so the two line up along the rail, and 148 by 58
// is also written into the content face's frame. Change them together.
Size EdgeDockWidgetFace::cardSize() const {
    if (isVertical) return isCollapsed ? Size { 64, 44 } : Size { 64, 64 };
    return isCollapsed ? Size { 44, 58 } : Size { 148, 58 };
}

// Turns a value into the one line a card has room for. Several kinds are told apart by comparing
// the value's title or subtitle with exact English texts, so whoever fills in
// `EdgeDockWidgetValue` has to keep those strings in step with the ones tested here.
std::string EdgeDockWidgetFace::faceTitle(EdgeDockWidget widget, const EdgeDockWidgetValue& v) {
    const bool idle = v.presence == EdgeDockWidgetPresence::idle;
    switch (widget) {
    // A dash as title stands for no measurement yet. Otherwise title and subtitle are joined with
    // the shared separator; the same two texts are read as processor and memory in
    // `spokenSummary`.
    case EdgeDockWidget::systemActivity: return v.title == "—" ? "Waiting" : v.title + edgeDockPartSeparator + v.subtitle;
    case EdgeDockWidget::downloads:
        // Any title other than "Downloads" is taken as the text to show. With that generic title
        // the subtitle decides: "Connect folder" becomes "Connect", "No recent downloads" becomes
        // "No files", and any other subtitle becomes "Unavailable".
        if (v.title != "Downloads") return v.title;
        return v.subtitle == "Connect folder" ? "Connect" : v.subtitle == "No recent downloads" ? "No files" : "Unavailable";
    case EdgeDockWidget::nowPlaying:
    case EdgeDockWidget::deviceBatteries: return v.title;
    // Only an idle value is shortened: "All clear" becomes "No events", and every other idle title
    // is shown as "Connect".
    case EdgeDockWidget::nextEvent: return !idle ? v.title : v.title == "All clear" ? "No events" : "Connect";
    case EdgeDockWidget::clipboard: {
        if (idle) return "Empty";
        // The copied text may span lines while the card gives it one, so line breaks become spaces
        // in a copy; the value itself is untouched.
        std::string title = v.title;
        std::replace(title.begin(), title.end(), '\n', ' ');
        return title;
    }
    case EdgeDockWidget::weather: return idle ? v.subtitle : v.title;
    case EdgeDockWidget::home:
        if (!idle) return v.title;
        // Two distinct causes share one short word here. Other idle subtitles are already fit for
        // display and pass through unchanged.
        return v.subtitle == "Helper unavailable" || v.subtitle == "Home access unavailable" ? "Unavailable" : v.subtitle;
    case EdgeDockWidget::timer: return idle ? "Ready to start" : v.compactTitle.value_or(v.title);
    }
    return v.title;
}

// Builds the accessibility label, which is also the first line of the tooltip. Expanded cards with
// readouts list them, for instance "Device batteries, Mouse 40%" for one readout named Mouse.
// Collapsed cards, and cards without readouts, give kind, title and subtitle instead.
std::string EdgeDockWidgetFace::spokenSummary() const {
    const std::string kind = kindName(widget);
    std::vector<std::string> parts;
    if (value.readouts.empty() || isCollapsed) {
        // Without readouts an expanded activity card names its two figures, because title and
        // subtitle alone would be read as bare numbers.
        if (widget == EdgeDockWidget::systemActivity && !isCollapsed)
            return "System activity, CPU " + value.title + ", memory " + value.subtitle;
        parts.push_back(kind);
        // Empty texts and texts equal to the kind's name are left out, so a downloads card titled
        // "Downloads" with the subtitle "No recent downloads" reads "Downloads, No recent
        // downloads" and not the name twice.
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

// While arranging only the drag is described, as holding and dragging content out are both
// switched off then. Otherwise the hold and drag sentences are each added when available, with a
// space between them when both apply; with neither the hint is empty.
std::string EdgeDockWidgetFace::accessibilityHint() const {
    if (isArranging) return "Drag to rearrange dock widgets.";
    std::string hint;
    if (onHold) hint = "Hold to rearrange dock widgets.";
    if (dragItem) hint += std::string(hint.empty() ? "" : " ") + "Drag the content to copy it elsewhere.";
    return hint;
}

// The second line follows the mode: dragging while arranging, holding or right-clicking when a
// hold action exists. With neither, the summary stands alone.
std::string EdgeDockWidgetFace::tooltip() const {
    if (isArranging) return spokenSummary() + "\nDrag to reorder";
    if (onHold) return spokenSummary() + "\nHold or right-click to rearrange";
    return spokenSummary();
}

// A release that ends a reorder drag must not open the detail, so clicks are dropped while a press
// is tracked and for as long as the dock is being arranged. A card without `onOpen` ignores them
// too.
void EdgeDockWidgetFace::click() const {
    if (isTrackingPress.get() || isArranging || !onOpen) return;
    onOpen();
}

namespace {

// Expects a size already multiplied by the factor. `digits` selects digits of equal width, so a
// changing number does not shift the text around it.
ui::View edgeDockFaceText(const std::string& text, double size, ui::Weight weight, ui::ShapeStyle style, bool digits = false,
                  ui::Truncation truncation = ui::Truncation::tail) {
    auto font = ui::Font::system(size, weight);
    if (digits) font = font.monospacedDigit();
    return ui::View(ui::Text(text)).font(font).foregroundStyle(style).lineLimit(1).truncation(truncation);
}

// The square picture of a card, chosen in this order: artwork, the timer's ring, the weather
// symbol, the plain symbol. `size` comes in unscaled; the local product with the factor serves the
// drawing, while the weather symbol needs the unscaled value.
ui::View edgeDockSymbolTile(const EdgeDockWidgetValue& v, EdgeDockWidget widget, double size, const IslandLayoutScale& pt, bool dark) {
    const double f = pt.factor;
    const double s = size * f;
    const auto accent = (v.emphasis ? *v.emphasis : v.tint);
    ui::View picture;
    // An artwork that is present but null counts as none and falls through to the next choice.
    if (v.artwork && !v.artwork->isNull()) {
        // Filling before the frame and clipping after it crops a picture that is not square
        // instead of stretching it.
        picture = ui::View(ui::Image(*v.artwork).resizable())
                      .scaledToFill()
                      .frame(ui::size(s, s))
                      .clipShape(ui::RoundedRectangle(6 * f, ui::CornerStyle::continuous));
    } else if (widget == EdgeDockWidget::timer && v.progress) {
        const double line = edgeDockPixelAlignedWidth(2.5, f, pt.displayScale);
        // Finiteness is tested before clamping because `std::clamp` lets NaN through: each of its
        // comparisons is false. So NaN and infinity draw an empty ring, 1.4 a full one.
        const double fraction = std::isfinite(*v.progress) ? std::clamp(*v.progress, 0.0, 1.0) : 0;
        const auto tint = ui::ShapeStyle(accent.resolved(dark));
        // A trimmed circle starts at three o'clock, so the arc is turned back by 90 degrees to
        // start at the top. The faint full circle beneath shows what remains.
        picture = ui::View(ui::ZStack({
            ui::Circle().stroke(ui::Color(accent.resolved(dark)).opacity(0.2), line),
            ui::Circle().trim(0, fraction).stroke(tint, platform::StrokeStyle { line, platform::LineCap::round })
                .rotationEffect(ui::Angle::degrees(-90)),
            ui::View(ui::Image::system("timer")).font(ui::Font::system(0.48 * s)).foregroundStyle(tint),
        }));
    } else if (widget == EdgeDockWidget::weather) {
        // `EdgeDockWeatherSymbol` applies the factor itself, so it is given the unscaled size; the
        // scaled side would be multiplied twice.
        picture = ui::View(EdgeDockWeatherSymbol { v.symbol, 0.85 * size, false });
    } else {
        picture = ui::View(ui::Image::system(v.symbol))
                      .font(ui::Font::system(0.85 * s))
                      .foregroundStyle(ui::ShapeStyle(accent.resolved(dark)))
                      .environment<ui::SymbolRenderingModeKey>(ui::SymbolRenderingMode::hierarchical);
    }
    // Hidden from accessibility because the button around it already speaks the whole summary.
    return picture.frame(ui::size(s, s)).opacity(edgeDockFaceIsProminent(v) ? 1 : 0.6).accessibilityHidden();
}

}

// The layouts are tried in order: collapsed, vertical, content face, two readouts, then symbol
// with two lines of text. Whatever is chosen becomes the label of one button; gestures, content
// controls, surface, shadow and grip are added around it in that order, and several of the steps
// depend on what came before.
ui::View EdgeDockWidgetFace::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const double f = pt.factor;
    // Only an explicit light scheme counts as light; any other value draws as dark. The other
    // bodies and helpers test it so that they agree.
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
        // Live values show their real picture, such as artwork or a running ring. Otherwise the
        // kind's default symbol identifies the card, and an emphasis colour brings in the value's
        // own symbol.
        if (value.presence == EdgeDockWidgetPresence::live) {
            items.push_back(edgeDockSymbolTile(value, widget, 23, pt, dark));
        } else {
            items.push_back(ui::View(ui::Image::system(value.emphasis ? value.symbol : defaultSymbol(widget)))
                                .font(ui::Font::system(19 * f))
                                .foregroundStyle(accentOf(accent))
                                .frame(ui::size(26 * f, 26 * f)));
        }
        // Only the horizontal collapsed card, 58 points high, has a label under its symbol; the
        // vertical one is 44 high and goes without.
        if (!isVertical) items.push_back(edgeDockFaceText(shortLabel(widget), 8.5 * f, ui::Weight::medium, quiet));
        content = ui::View(ui::VStack(5 * f, items)).accessibilityHidden();
    } else if (isVertical) {
        // A value that is not idle uses its compact title, or its title when there is none. An
        // idle value goes through `faceTitle` even when an emphasis colour makes it prominent, so
        // it still gets the shortened wording but in the strong style.
        const std::string line = prominent && value.presence != EdgeDockWidgetPresence::idle ? value.compactTitle.value_or(value.title)
                                                                                            : faceTitle(widget, value);
        content = ui::View(ui::VStack(3 * f, {
                               edgeDockSymbolTile(value, widget, 22, pt, dark),
                               edgeDockFaceText(caption(widget), 8.5 * f, ui::Weight::medium, quiet),
                               edgeDockFaceText(line, 10 * f, prominent ? ui::Weight::semibold : ui::Weight::medium, prominent ? strong : quiet, true),
                           }))
                      .padding(ui::Edge::horizontal, 4 * f);
    } else if (usesContentFace()) {
        // The button fills the card under the content face, so a click on any empty part opens the detail.
        content = ui::View(ui::Color::clear);
    } else if (value.readouts.size() >= 2) {
        // Draws the first two readouts, each as a row of label, bar and figure; any further ones
        // are left out. This branch is entered only with at least two, so both indices exist.
        ui::Views rows;
        for (std::size_t i = 0; i < 2; ++i) {
            const auto& r = value.readouts[i];
            // A symbol takes precedence over the label, and a readout with neither yields an empty
            // label in the same fixed column.
            ui::View label = r.symbol ? ui::View(ui::Image::system(*r.symbol))
                                            .font(ui::Font::system(12 * f, ui::Weight::medium))
                                            .foregroundStyle(r.tint ? accentOf(*r.tint) : quiet)
                                      : edgeDockFaceText(r.label.value_or(""), 10 * f, ui::Weight::semibold, quiet);
            // As with the timer ring, a level that is not finite becomes 0 before clamping, so the
            // width computed from it below is always a number.
            const double level = r.level && std::isfinite(*r.level) ? std::clamp(*r.level, 0.0, 1.0) : 0;
            // The bar's own tint comes first, then the readout's tint, then a neutral 0.55 of the
            // primary colour.
            const auto barStyle = r.barTint ? accentOf(*r.barTint) : r.tint ? accentOf(*r.tint) : ui::ShapeStyle(ui::primary.opacity(0.55));
            ui::View track = ui::View(ui::Capsule(ui::CornerStyle::continuous).fill(ui::primary.opacity(0.12))).frame(ui::height(3 * f));
            // A readout without a level keeps the empty track, which tells it apart from a level
            // of 0, where a dot is drawn.
            if (r.level) {
                // Captured by value, because the reader calls this once it knows its width, after
                // the loop's variables are gone. The fill is at least as wide as the bar is high:
                // at factor 1 a 50 point track at 0.5 fills 25 points, while at 0.01 it gets 3 and
                // not 0.5, so its rounded ends keep their form.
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
            // Fixed columns keep the two bars aligned. At factor 1 the card's 148 points lose 24
            // to the outer padding, 28 to the label, 12 around the bar and 34 to the figure, which
            // leaves 50 for the bar. A wider figure grows past its minimum and shortens the bar of
            // its own row.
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
        // Without a context the upper line falls back to the kind's caption. In the lower line
        // downloads are cut in the middle, so that the end of a file name, with its extension,
        // stays visible.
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

    // The closures below run after this body has returned, so they hold a copy of the view and not
    // a pointer to it.
    const auto self = *this;
    // The content is stretched to the whole card and given a rectangular hit shape, so that empty
    // space around the text can be clicked too.
    ui::View button = ui::View(ui::Button(content.frame(ui::FrameSpec().maxWidth(ui::infinity).maxHeight(ui::infinity))
                                              .contentShape(ui::Rectangle()),
                                          [self] { self.click(); }))
                          .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain());
    // Dragging content out is withdrawn while arranging, since the same movement then means moving
    // the card.
    button = edgeDockWidgetDragSource(button, isArranging ? std::nullopt : dragItem)
                          .accessibilityLabel(spokenSummary())
                          .accessibilityHint(accessibilityHint());
    // With a minimum distance of 0 and high priority, this gesture takes the press before the
    // button can treat it as a click. Positions are reported in the rail's named coordinate space,
    // which stays put while the card itself moves.
    if (isArranging && dragInteraction) {
        const auto interaction = *dragInteraction;
        button = button.highPriorityGesture(ui::DragGesture(0, ui::CoordinateSpace::named(interaction.coordinateSpace))
                                                .onChanged([self, interaction](const ui::GestureValue& v) {
                                                    // Set on every change and cleared once the drag has
                                                    // ended; `click` does nothing in between.
                                                    self.isTrackingPress = true;
                                                    if (interaction.changed) interaction.changed(v.startLocation, v.location);
                                                })
                                                .onEnded([self, interaction](const ui::GestureValue&) {
                                                    // `end` comes first so that the move is concluded
                                                    // while the press still counts as tracked; `cancel`
                                                    // then clears up. Unlike the grip's `pressEnded`,
                                                    // the result of `end` is not looked at, so a press
                                                    // without movement on the card does not open the
                                                    // editor.
                                                    if (interaction.end) interaction.end();
                                                    self.isTrackingPress = false;
                                                    if (interaction.cancel) interaction.cancel();
                                                }));
    } else if (!isArranging && onHold) {
        // Recognised alongside the button and not in place of it, so a short press still opens the
        // detail.
        button = button.simultaneousGesture(ui::LongPressGesture(holdDuration, 10).onEnded(onHold));
    }
    // Offers the hold as a named action for people who cannot perform a long press. The move
    // actions that follow depend only on their callbacks, so they are there outside arranging as
    // well.
    if (!isArranging && onHold) button = button.accessibilityAction("Rearrange Widgets", onHold);
    if (dragInteraction && dragInteraction->moveEarlier)
        button = button.accessibilityAction(isVertical ? "Move up" : "Move left", dragInteraction->moveEarlier);
    if (dragInteraction && dragInteraction->moveLater)
        button = button.accessibilityAction(isVertical ? "Move down" : "Move right", dragInteraction->moveLater);
    // The content face is added after the button has its gestures and accessibility texts, so its
    // controls lie above them and take their own presses. Parts of it that refuse hits let the
    // click through to the button.
    if (usesContentFace()) {
        EdgeDockContentFace compact;
        compact.widget = widget;
        compact.value = value;
        compact.title = faceTitle(widget, value);
        // The exact opposite of `edgeDockFaceIsProminent`, so both kinds of face dim under the
        // same condition.
        compact.isQuiet = value.presence == EdgeDockWidgetPresence::idle && !value.emphasis;
        compact.urgentInk = edgeDockUrgentInk(dark);
        // While arranging, `perform` stays unset. `edgeDockPress` then returns an empty function
        // and `edgeDockControlWrap` stops hit testing for it, so a drag that starts on one of the
        // controls reaches the button beneath and moves the card.
        if (!isArranging && onAction) {
            // Held behind a pointer: the controls' actions copy it while they are bound, and a copied closure
            // must not carry the widget view's own states into theirs.
            compact.perform = [shared = std::make_shared<const std::function<void(const EdgeDockFaceAction&)>>(onAction)](
                                  const EdgeDockFaceAction& a) { (*shared)(a); };
        }
        // Withheld while arranging for the same reason as the drag source on the button. The link
        // and download tiles pick it up from here.
        if (!isArranging) compact.dragItem = dragItem;
        button = ui::View(ui::ZStack(ui::Alignment::leading, { button, ui::View(compact) }));
    }

    // The radius has to match the one in `EdgeDockFaceSurface` and `EdgeDockFaceShadow`; a
    // difference would show as a gap or overlap at the corners.
    const auto shape = ui::RoundedRectangle(12 * f, ui::CornerStyle::continuous);
    const auto hovered = isHovered;
    // Arranging highlights the card just as hovering does. The clip comes before the shadow
    // because the shadow lies outside the shape and would be cut away with it, and the grip is
    // laid on top after both.
    return edgeDockFaceSurface(button.foregroundStyle(ink), accent, isSelected, isHovered.get() || isArranging)
        .clipShape(shape)
        .background(ui::View(EdgeDockFaceShadow {}))
        .overlay(dragInteraction ? ui::View(EdgeDockWidgetReorderHandle { widget, isVertical, isArranging, *dragInteraction, onHold })
                                 : ui::View(),
                 ui::Alignment::top)
        .frame(ui::size(card.width * f, card.height * f), isVertical ? ui::Alignment::top : ui::Alignment::leading)
        .onHover([hovered](bool inside) { hovered = inside; })
        .help(tooltip());
}

// ----
EdgeDockFaceSurface::Fill EdgeDockFaceSurface::fill(bool glass, bool isSelected, bool isHighlighted) {
    // The wash over a card. Selection wins over highlighting and is the one case that uses the
    // accent colour; the others use the primary colour. At rest glass needs no wash, as the plate
    // already sets the card apart, while a card without glass keeps a faint 0.025 to be seen at
    // all.
    if (isSelected) return { true, glass ? 0.12 : 0.10 };
    if (glass) return { false, isHighlighted ? 0.06 : 0 };
    return { false, isHighlighted ? 0.07 : 0.025 };
}

// Only glass on light gets this extra layer of white; the other three combinations return 0.
double EdgeDockFaceSurface::whiteWash(bool glass, bool dark) { return glass && !dark ? 0.2 : 0; }

// The border starts at this opacity at the top and fades to nothing at the bottom. Without glass
// there is no border.
double EdgeDockFaceSurface::borderTopOpacity(bool glass, bool dark) {
    if (!glass) return 0;
    return dark ? 0.09 : 0.55;
}

// Chooses between two constructions by the environment's glass setting: a single tinted shape, or
// a glass plate with washes above it and a fading border on top. The content is the same in both.
ui::View EdgeDockFaceSurface::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const double f = pt.factor;
    const bool dark = env.get<ui::ColorSchemeKey>() != ui::ColorScheme::light;
    const bool glass = env.get<GlassEffectEnabledEnvironmentKey>();
    const auto shape = ui::RoundedRectangle(12 * f, ui::CornerStyle::continuous);
    const auto wash = fill(glass, isSelected, isHighlighted);
    const ui::ShapeStyle washStyle = wash.isAccent ? ui::ShapeStyle(ui::Color(accent.resolved(dark)).opacity(wash.opacity))
                                                   : ui::ShapeStyle(ui::primary.opacity(wash.opacity));
    if (!glass) return content.background(shape.fill(washStyle));
    SteadyGlass plate;
    plate.cornerRadius = 12;  // the plate scales it itself
    plate.style = dark ? ui::GlassStyle::regular : ui::GlassStyle::clear;
    plate.tint = dark ? ui::Color(0, 0, 0, 0.25) : ui::Color(0.55, 0.55, 0.55, 0.22);
    plate.isInteractive = false;
    plate.strength = dark ? 0.82 : 1.0;
    ui::LinearGradient border;
    border.gradient = ui::Gradient({ { platform::Color { 1, 1, 1, borderTopOpacity(true, dark) }, 0 }, { platform::Color { 1, 1, 1, 0 }, 1 } });
    // Each further background lies behind the one before, so from front to back the order is
    // content, wash, white layer, plate. The border is an overlay on top of the content and
    // therefore must not take hits, or it would catch clicks along the card's edge.
    return content.background(shape.fill(washStyle))
        .background(shape.fill(ui::Color(1, 1, 1, whiteWash(true, dark))))
        .background(ui::View(plate))
        .overlay(ui::View(shape.strokeBorder(ui::ShapeStyle(border), edgeDockPixelAlignedWidth(1, f, pt.displayScale))).allowsHitTesting(false));
}

ui::View edgeDockFaceSurface(ui::View content, EdgeDockColor accent, bool isSelected, bool isHighlighted) {
    return EdgeDockFaceSurface { std::move(content), accent, isSelected, isHighlighted };
}

// Draws a shadow that exists only outside the card. The surface is translucent, so a full shadow
// behind it would show through and darken the content.
ui::View EdgeDockFaceShadow::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool dark = env.get<ui::ColorSchemeKey>() != ui::ColorScheme::light;
    const auto shape = ui::RoundedRectangle(12 * f, ui::CornerStyle::continuous);
    // Inset by 1 with a radius of 11, the shape runs parallel to the card's 12 point corner. It is
    // then blurred and moved down 2.5, so the lower edge shows most. The mask reaches 8 points
    // past the card to leave room for the blur, and the group confines the cutting blend to the
    // mask itself.
    return ui::View(ui::RoundedRectangle(11 * f, ui::CornerStyle::continuous).fill(ui::Color(0, 0, 0, dark ? 0.48 : 0.18)))
        .padding(1 * f)
        .blur(3 * f)
        .offset(0, 2.5 * f)
        // Outside the card only: the card's own shape is cut out of a grown rectangle.
        .mask(ui::View(ui::ZStack({ ui::View(ui::Rectangle().fill(ui::Color::white)).padding(-8 * f),
                                    ui::View(shape.fill(ui::Color::white)).blendMode(ui::BlendMode::destinationOut) }))
                  .compositingGroup())
        .allowsHitTesting(false)
        .accessibilityHidden();
}

// ----
ui::View EdgeDockWidgetEditTile::body(const ui::Environment& env) const {
    // Repeats the look of a collapsed widget card with a single symbol. The frame comes from
    // `tileSize`, which is unscaled and multiplied by the factor here.
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool dark = env.get<ui::ColorSchemeKey>() != ui::ColorScheme::light;
    const auto ink = isProminent ? ui::ShapeStyle(edgeDockFaceInk(dark)) : edgeDockQuietInk(dark);
    const auto size = tileSize();
    const auto shape = ui::RoundedRectangle(12 * f, ui::CornerStyle::continuous);
    // A copy, so that the button's closure does not depend on this view; it may be empty and is
    // tested before the call.
    const auto tapped = action;
    ui::View button = ui::View(ui::Button(ui::View(ui::Image::system(symbol))
                                              .font(ui::Font::system(15 * f, ui::Weight::semibold))
                                              .foregroundStyle(ink)
                                              .frame(ui::FrameSpec().maxWidth(ui::infinity).maxHeight(ui::infinity))
                                              .contentShape(ui::Rectangle()),
                                          [tapped] {
                                              if (tapped) tapped();
                                          }))
                          .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
                          .frame(ui::size(size.width * f, size.height * f));
    const auto hovered = isHovered;
    // Selection is always false here, so `fill` never asks for the accent and the blue passed in
    // stays invisible. The prominent tile stands out through its highlight and its stronger ink.
    return edgeDockFaceSurface(button, EdgeDockColor::blue(), false, isHighlighted())
        .clipShape(shape)
        .background(ui::View(EdgeDockFaceShadow {}))
        .onHover([hovered](bool inside) { hovered = inside; })
        .help(label)
        .accessibilityLabel(label);
}

// ----
std::string EdgeDockWidgetReorderHandle::tooltip() const {
    return "Drag to rearrange " + EdgeDockWidgetFace::kindName(widget) + ". Click to edit widgets.";
}

std::string EdgeDockWidgetReorderHandle::accessibilityLabel() const { return "Rearrange " + EdgeDockWidgetFace::kindName(widget); }

std::string EdgeDockWidgetReorderHandle::accessibilityHint() const {
    // Has to agree with `key`, which accepts only the arrows along the rail's direction.
    return isVertical ? "Drag or use the up and down arrow keys." : "Drag or use the left and right arrow keys.";
}

// Built from the kind's raw value and not its displayed name, so the identifier does not change
// when the wording of the interface does.
std::string EdgeDockWidgetReorderHandle::accessibilityIdentifier() const { return "edge-widget-grip-" + std::string(rawValue(widget)); }

// Start and current position are passed on as the gesture reports them. A disabled grip reports no
// movement, and `pressEnded` then calls off whatever is open instead of concluding it.
void EdgeDockWidgetReorderHandle::pressChanged(Point start, Point location) const {
    if (interaction.isEnabled && interaction.changed) interaction.changed(start, location);
}

// Ends a press in one of three ways: disabled, it cancels; enabled, it asks `end` to conclude the
// move; and if `end` answers true the press counted as a click, which opens the editor.
void EdgeDockWidgetReorderHandle::pressEnded() const {
    if (!interaction.isEnabled) {
        if (interaction.cancel) interaction.cancel();
        return;
    }
    // Without an `end` callback the press never counts as a click.
    const bool click = interaction.end && interaction.end();
    if (click && onEdit) onEdit();
}

// Moves the widget one place per key press while the grip has focus. Key-up is ignored so that one
// stroke does not move it twice, and arrows across the rail's direction are left for others to
// handle.
ui::KeyPressResult EdgeDockWidgetReorderHandle::key(const ui::KeyPress& press) const {
    if (press.phase == ui::KeyPress::Phase::up || !interaction.isEnabled) return ui::KeyPressResult::ignored;
    const auto earlier = isVertical ? ui::keyCode::upArrow : ui::keyCode::leftArrow;
    const auto later = isVertical ? ui::keyCode::downArrow : ui::keyCode::rightArrow;
    // An arrow along the rail counts as handled even when no callback is set, as at the end of a
    // row, so the key does not wander on and trigger something else.
    if (press.keyCode == earlier) {
        if (interaction.moveEarlier) interaction.moveEarlier();
        return ui::KeyPressResult::handled;
    }
    if (press.keyCode == later) {
        if (interaction.moveLater) interaction.moveLater();
        return ui::KeyPressResult::handled;
    }
    return ui::KeyPressResult::ignored;
}

// The grip is a button inside a drag gesture that starts at distance 0. The gesture decides what a
// pointer press means, through `pressChanged` and `pressEnded`; the button's own action, which
// opens the editor directly, serves presses that come without a drag. Cursor and cancellation
// follow the press state, not the gesture's end.
ui::View EdgeDockWidgetReorderHandle::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const double f = pt.factor;
    const bool dark = env.get<ui::ColorSchemeKey>() != ui::ColorScheme::light;
    // Three dots of 1.5 points with gaps of 2 make a row 8.5 wide, and two rows stand 5 high at
    // factor 1. The frame around them is 28 by 12 and is entirely clickable, so the target is much
    // larger than the drawing.
    const auto row = [f] {
        ui::Views dots;
        for (int i = 0; i < 3; ++i) dots.push_back(ui::View(ui::Circle().fill()).frame(ui::size(1.5 * f, 1.5 * f)));
        return ui::View(ui::HStack(2 * f, std::move(dots)));
    };
    ui::View grip = ui::View(ui::VStack(2 * f, { row(), row() }))
                        .foregroundStyle(edgeDockQuietInk(dark))
                        .frame(ui::size(28 * f, 12 * f))
                        .contentShape(ui::Rectangle());
    // The system's focus ring is not used; a thin blue outline is drawn inside the grip's frame,
    // aligned to device pixels.
    if (isFocused.get()) {
        platform::StrokeStyle ring { edgeDockPixelAlignedWidth(1, f, pt.displayScale) };
        ring.cap = platform::LineCap::butt;
        ring.join = platform::LineJoin::miter;
        grip = grip.overlay(ui::RoundedRectangle(4 * f, ui::CornerStyle::continuous).strokeBorder(ui::Color(EdgeDockColor::blue().resolved(dark)), ring));
    }
    const auto self = *this;
    const auto focused = isFocused;
    const auto cursors = env.get<ui::CursorsKey>();
    // Held weakly and locked at each use, so the closures do not keep the panel alive; `apply`
    // does nothing once it is gone.
    const auto panel = env.get<ui::PresentationHostKey>().panel;
    const bool enabled = interaction.isEnabled;
    // Read during the body, so that a change of the press state redraws the grip and sets off
    // `onChange` below.
    const bool pressing = isPressing.get();
    ui::View handle = ui::View(ui::Button(grip, [self] {
                          if (self.onEdit) self.onEdit();
                      }))
                          .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
                          .focusable([focused] { return focused.get(); }, [focused](bool on) { focused.set(on); })
                          .opacity(isShown() ? 1 : 0)
                          // Hidden, it leaves clicks to the face beneath.
                          .allowsHitTesting(isShown())
                          .padding(ui::Edge::top, 1 * f)
                          .disabled(!enabled)
                          .highPriorityGesture(ui::DragGesture(0, ui::CoordinateSpace::named(interaction.coordinateSpace))
                                                   .updating(isPressing, [](const ui::GestureValue&, bool& on) { on = true; })
                                                   .onChanged([self](const ui::GestureValue& v) { self.pressChanged(v.startLocation, v.location); })
                                                   .onEnded([self](const ui::GestureValue&) { self.pressEnded(); }))
                          .onChange(pressing, [self, cursors, panel, enabled](bool, bool now) {
                              // A press turns the open hand into a closed one and the release
                              // turns it back. When the grip is disabled `shape` has no answer,
                              // and `apply` shows the arrow.
                              EdgeDockWidgetGripCursor::apply(cursors, panel.lock(), EdgeDockWidgetGripCursor::shape(now, enabled));
                              // The rail hears of every press that ends, however it ended.
                              if (!now && self.interaction.cancel) self.interaction.cancel();
                          })
                          .onHover([cursors, panel, enabled, pressing](bool inside) {
                              // Entering uses the hand that fits the current press, and leaving
                              // restores the arrow.
                              EdgeDockWidgetGripCursor::apply(cursors, panel.lock(),
                                                              inside ? EdgeDockWidgetGripCursor::shape(pressing, enabled) : std::nullopt);
                          })
                          .onKeyPress([self](const ui::KeyPress& k) { return self.key(k); })
                          .help(tooltip())
                          .accessibilityLabel(accessibilityLabel())
                          .accessibilityHint(accessibilityHint())
                          .accessibilityIdentifier(accessibilityIdentifier());
    // Offered only where a callback exists. The names follow the direction of the rail, matching
    // the actions on the card itself.
    if (interaction.moveEarlier) handle = handle.accessibilityAction(isVertical ? "Move up" : "Move left", interaction.moveEarlier);
    if (interaction.moveLater) handle = handle.accessibilityAction(isVertical ? "Move down" : "Move right", interaction.moveLater);
    // Taking the grip off the screen during a press would otherwise leave the move open. Together
    // with the call after every press, this means `cancel` can arrive when nothing is under way,
    // or more than once, and has to accept that.
    const auto cancel = interaction.cancel;
    return handle.onDisappear([cancel] {
        if (cancel) cancel();
    });
}

// No value when disabled, which `apply` takes to mean the ordinary arrow; otherwise the closed
// hand during a drag and the open one before it.
std::optional<platform::CursorShape> EdgeDockWidgetGripCursor::shape(bool isDragging, bool isEnabled) {
    if (!isEnabled) return std::nullopt;
    return isDragging ? platform::CursorShape::closedHand : platform::CursorShape::openHand;
}

void EdgeDockWidgetGripCursor::apply(const std::shared_ptr<platform::Cursors>& cursors, const std::shared_ptr<platform::Panel>& panel,
                                     std::optional<platform::CursorShape> shape) {
    if (cursors && panel) cursors->set(shape.value_or(platform::CursorShape::arrow), panel);
}

// Hands one item to the platform's drag source. False means that no drag has begun, because there
// is no source, no panel or no data, and `ended` will then not be called, so the caller must reset
// its own state. After true, `ended` runs when the platform reports the drag finished.
bool EdgeDockWidgetDragSource::begin(const EdgeDockDragItem& item, const std::shared_ptr<platform::Panel>& panel, std::function<void()> ended) {
    const auto source = platform::DragSource::installed();
    auto mime = item.mimeData();
    if (!source || !panel || mime.empty()) return false;
    // An item with a location also travels as a file URL beside its data, so the receiver can
    // choose whichever it understands.
    platform::DraggedItem dragged;
    if (item.url) dragged.fileURL = item.url->absoluteString();
    dragged.mimeData = std::move(mime);
    source->beginDrag({ std::move(dragged) }, {}, panel, [ended](platform::DragOperation) {
        if (ended) ended();
    });
    return true;
}

// Wraps the content in a gesture that starts a platform drag once the pointer has moved the
// minimum distance; shorter presses stay with the content. The item is a function and is called
// only at that moment, so its data is not prepared on every redraw.
ui::View EdgeDockWidgetDragSource::body(const ui::Environment& env) const {
    if (!item) return content;
    const auto make = *item;
    const auto dragging = isDragging;
    const auto panel = env.get<ui::PresentationHostKey>().panel;
    return content.highPriorityGesture(ui::DragGesture(minimumDistance)
                                           .onChanged([make, dragging, panel](const ui::GestureValue&) {
                                               // The gesture reports every movement, and only the
                                               // first may start a drag.
                                               if (dragging.get()) return;
                                               // Set before `begin`, so that an end reported during
                                               // that call is not overwritten afterwards. If no
                                               // drag began the flag is cleared again, and the next
                                               // movement makes another attempt.
                                               dragging = true;
                                               if (!begin(make(), panel.lock(), [dragging] { dragging = false; })) dragging = false;
                                           })
                                           .onEnded([dragging](const ui::GestureValue&) { dragging = false; }));
}

// Without an item the content comes back unwrapped, so no gesture competes with its own clicks.
ui::View edgeDockWidgetDragSource(ui::View content, std::optional<std::function<EdgeDockDragItem()>> item) {
    if (!item) return content;
    return EdgeDockWidgetDragSource { std::move(content), std::move(item) };
}

// ---- The content face and its controls

namespace {

using platform::FontDesign;

// The colours the content faces share, resolved for one scheme so that each drawing does not have
// to decide between dark and light again. Some are plain colours and not styles because callers
// change their opacity.
struct EdgeDockContentInks {
    bool dark { true };
    platform::Color ink;
    ui::ShapeStyle quiet;
    platform::Color green;
    platform::Color timerOrange;
    platform::Color systemOrange;
    platform::Color accent;
};

// Green and the timer's orange are replaced by deeper tones on light, where the usual ones would
// be weak as text and thin glyphs. `systemOrange` stays with the resolved system colour for rings
// and filled shapes; on dark both oranges are the same.
EdgeDockContentInks edgeDockContentInks(const ui::Environment& env) {
    const bool dark = env.get<ui::ColorSchemeKey>() != ui::ColorScheme::light;
    return { dark,
             edgeDockFaceInk(dark),
             edgeDockQuietInk(dark),
             dark ? EdgeDockColor::green().resolved(true) : platform::Color::rgb(0.1, 0.5, 0.2),
             dark ? EdgeDockColor::orange().resolved(true) : platform::Color::rgb(0.7, 0.19, 0.0),
             EdgeDockColor::orange().resolved(dark),
             EdgeDockColor::blue().resolved(dark) };
}

ui::Font edgeDockContentFont(double size, ui::Weight weight, FontDesign design = FontDesign::standard, bool digits = false) {
    auto font = ui::Font::system(size, weight, design);
    return digits ? font.monospacedDigit() : font;
}

ui::View edgeDockContentText(const std::string& text, ui::Font font, ui::ShapeStyle style, int lines = 1,
                             ui::Truncation truncation = ui::Truncation::tail) {
    return ui::View(ui::Text(text)).font(font).foregroundStyle(style).lineLimit(lines).truncation(truncation);
}

// Without a style the symbol inherits its foreground. That is needed for palette rendering, as in
// the download's check mark, and for scenes, which take the card's ink.
ui::View edgeDockContentSymbol(const std::string& symbol, double size, ui::Weight weight, std::optional<ui::ShapeStyle> style,
                               bool hierarchical = false) {
    ui::View v = ui::View(ui::Image::system(symbol)).font(ui::Font::system(size, weight));
    if (style) v = v.foregroundStyle(*style);
    if (hierarchical) v = v.environment<ui::SymbolRenderingModeKey>(ui::SymbolRenderingMode::hierarchical);
    return v;
}

// The buttons' shared wrapping: a plain button, hits and hover only with an action, tooltip and label.
ui::View edgeDockControlWrap(ui::View label, const std::function<void()>& action, const ui::State<bool>& hovered, const std::string& text) {
    // An empty action makes the control inert: it keeps its look but refuses hits, so a click goes
    // to the card's button beneath and opens the detail. Hover is recorded only with an action, so
    // an inert control never lights up.
    const bool active = bool(action);
    ui::View button = active ? ui::View(ui::Button(label, action)) : ui::View(ui::Button(label, [] {}));
    return button.environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
        .allowsHitTesting(active)
        .onHover([hovered, active](bool inside) { hovered = inside && active; })
        .help(text)
        .accessibilityLabel(text);
}

// One point, scaled and aligned: at factor 1.25 on a display scale of 2 this is 1.5 points, or
// three pixels.
double edgeDockHairline(const ui::Environment& env) {
    const auto pt = env.get<IslandLayoutScaleKey>();
    return edgeDockPixelAlignedWidth(1, pt.factor, pt.displayScale);
}

}

// The fraction of the circle to draw. Batteries keep at least 0.02, so an empty or unknown one
// still shows a small mark in its colour; other progress may be 0. A level that is not finite
// counts as 0 and a level above 1 fills the ring.
double edgeDockRingArcEnd(double level, bool isBattery) {
    const double l = std::isfinite(level) ? level : 0;
    return std::clamp(l, isBattery ? 0.02 : 0.0, 1.0);
}

namespace {

// Shared by battery and progress rings. Takes size and line width unscaled and applies the factor
// itself, whereas `centre` must arrive already scaled.
ui::View edgeDockRing(double end, ui::ShapeStyle track, platform::Color tint, double size, double lineWidth, const ui::Environment& env,
                      std::optional<ui::View> centre) {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const double f = pt.factor;
    const double w = edgeDockPixelAlignedWidth(lineWidth, f, pt.displayScale);
    platform::StrokeStyle flat { w };
    flat.cap = platform::LineCap::butt;
    flat.miterLimit = 10;
    platform::StrokeStyle round { w };
    round.cap = platform::LineCap::round;
    round.miterLimit = 10;
    ui::Views layers { ui::Circle().stroke(track, flat) };
    // An arc of length 0 is left out, because its round caps would still paint a dot at the top.
    if (end > 0) layers.push_back(ui::View(ui::Circle().trim(0, end).stroke(ui::ShapeStyle(tint), round)).rotationEffect(ui::Angle::degrees(-90)));
    if (centre) layers.push_back(*centre);
    // A stroke lies half outside its path, so the circles are inset by half the line width. At
    // factor 1 a 36 point ring with a 3.5 line gets a circle of 32.5, whose outer edge is again
    // 36.
    return ui::View(ui::ZStack(std::move(layers))).padding(lineWidth * f / 2).frame(ui::size(size * f, size * f)).accessibilityHidden();
}

}

// Unlike size and line width, which the ring scales itself, the glyph's size is multiplied here.
// The track is a neutral grey, so the battery's colour appears only in the arc and the glyph.
ui::View edgeDockBatteryRing(double level, const std::string& symbol, platform::Color tint, double size, double lineWidth, double glyph,
                             const ui::Environment& env) {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    return edgeDockRing(edgeDockRingArcEnd(level, true), ui::ShapeStyle(ui::primary.opacity(0.12)), tint, size, lineWidth, env,
                        edgeDockContentSymbol(symbol, glyph * f, ui::Weight::medium, ui::ShapeStyle(tint)));
}

// The track is a faint version of the tint itself, and nothing stands in the middle.
ui::View edgeDockProgressRing(double progress, platform::Color tint, double size, double lineWidth, const ui::Environment& env) {
    return edgeDockRing(edgeDockRingArcEnd(progress, false), ui::ShapeStyle(ui::Color(tint).opacity(0.2)), tint, size, lineWidth, env,
                        std::nullopt);
}

ui::View edgeDockDragOut(ui::View content, std::optional<std::function<EdgeDockDragItem()>> item) {
    return edgeDockWidgetDragSource(std::move(content), std::move(item));
}

// Returns a colour with its opacity, or no colour, which stands for the primary style. Filled
// buttons fade to 0.82 under the pointer; the rest show a 0.12 plate on hover and their resting
// colour otherwise, whose own alpha is kept by the opacity of 1.
EdgeDockFaceButton::Fill EdgeDockFaceButton::fill(bool hovered) const {
    if (isFilled) return { tint.value_or(EdgeDockColor::blue().resolved(true)), hovered ? 0.82 : 1 };
    if (hovered) return { std::nullopt, 0.12 };
    return { rest.rgba, 1 };
}

ui::View EdgeDockFaceButton::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto inks = edgeDockContentInks(env);
    const auto glyphColor = isFilled ? platform::Color::white(1) : tint.value_or(inks.ink);
    const bool hovered = isHovered.get() && action;
    auto fl = fill(hovered);
    // `fill` has no environment and resolves its fallback blue for dark. Here the scheme is known,
    // so a filled button without a tint gets the accent that fits it.
    if (isFilled && !tint) fl.color = inks.accent;
    const ui::ShapeStyle capsuleStyle = fl.color ? ui::ShapeStyle(ui::Color(*fl.color).opacity(fl.opacity)) : ui::ShapeStyle(ui::primary.opacity(fl.opacity));
    const auto capsule = ui::Capsule(ui::CornerStyle::continuous);
    // Without a height the button is as high as it is wide. Hits follow the capsule, so its
    // corners leave clicks to the card.
    const ui::View look = edgeDockContentSymbol(symbol, glyph * f, ui::Weight::semibold, ui::ShapeStyle(glyphColor))
                               .frame(ui::size(width * f, height.value_or(width) * f))
                               .background(capsule.fill(capsuleStyle))
                               .contentShape(capsule);
    return edgeDockControlWrap(look, action, isHovered, label);
}


// Fits a number of minutes into a narrow chip: 45 gives "45m", 120 gives "2h", 90 gives "1h30".
// The minutes after the hour are not padded, so 65 reads "1h5".
std::string EdgeDockPresetChip::shortDuration(std::int64_t n) {
    if (n < 60) return std::to_string(n) + "m";
    if (n % 60 == 0) return std::to_string(n / 60) + "h";
    return std::to_string(n / 60) + "h" + std::to_string(n % 60);
}

// Always in whole minutes, so the chip marked "1h30" is spoken as "Start a 90 Minute Timer".
std::string EdgeDockPresetChip::spokenLabel(std::int64_t n) { return "Start a " + std::to_string(n) + " Minute Timer"; }

ui::View EdgeDockPresetChip::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool hovered = isHovered.get() && action;
    const auto shape = ui::RoundedRectangle(8 * f, ui::CornerStyle::continuous);
    // A four-character title ("1h30") shrinks a little rather than being cut in the narrow chip.
    const ui::View look = edgeDockContentText(title, edgeDockContentFont(12 * f, ui::Weight::semibold, FontDesign::rounded, true), ui::ShapeStyle(ink))
                              .minimumScaleFactor(0.75)
                              .frame(ui::size(31 * f, 28 * f))
                              .background(shape.fill(ui::Color(EdgeDockColor::orange().resolved(true)).opacity(hovered ? 0.26 : 0.15)))
                              .contentShape(shape);
    return edgeDockControlWrap(look, action, isHovered, label);
}

// Shows a picture alone when there is one, else a symbol on a tinted or neutral plate. The
// symbol's size is taken from the side already scaled, so it is not multiplied by the factor
// again.
ui::View EdgeDockTileButton::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto inks = edgeDockContentInks(env);
    const double s = size * f;
    ui::View look;
    if (image && !image->isNull()) {
        look = ui::View(ui::Image(*image).resizable()).scaledToFit().frame(ui::size(s, s));
    } else {
        const auto shape = ui::RoundedRectangle(8 * f, ui::CornerStyle::continuous);
        const ui::ShapeStyle plate = tint ? ui::ShapeStyle(ui::Color(*tint).opacity(0.14)) : ui::ShapeStyle(ui::primary.opacity(0.14));
        look = edgeDockContentSymbol(symbol, 0.42 * s, ui::Weight::semibold, tint ? ui::ShapeStyle(*tint) : inks.quiet)
                   .frame(ui::size(s, s))
                   .background(shape.fill(plate));
    }
    look = look.frame(ui::size(s, s));
    // The badge hints at what a click does, so it needs both the pointer and an action. It is
    // moved 4 points out over the corner as an overlay and does not change the tile's size.
    if (isHovered.get() && action) {
        look = look.overlay(edgeDockContentSymbol(badge, 7.5 * f, ui::Weight::bold, ui::ShapeStyle(platform::Color::white(1)))
                                .frame(ui::size(15 * f, 15 * f))
                                .background(ui::Circle().fill(ui::Color(inks.accent)))
                                .offset(4 * f, -4 * f),
                            ui::Alignment::topTrailing);
    }
    return edgeDockControlWrap(look.contentShape(ui::Rectangle()), action, isHovered, label);
}

namespace {

// The confirmed run through the mark's binding, so a control's action holds no state of the face.
void edgeDockConfirmedRun(const std::function<void(const EdgeDockFaceAction&)>& perform,
                          const ui::Binding<std::optional<EdgeDockFaceAction>>& mark, const EdgeDockFaceAction& action) {
    // Runs the action, then shows its mark for a fixed time. Without a `perform` no mark appears,
    // so nothing is confirmed that was not passed on.
    if (!perform) return;
    perform(action);
    mark.set(action);
    MainQueue::shared()
        .after(EdgeDockContentFace::successMarkSeconds,
               [mark, action] {
                   // Clears the mark only if it is still this action's. A different action started
                   // in the meantime has set its own mark, which has to last for its own delay.
                   const auto shown = mark.get();
                   if (shown && *shown == action) mark.set(std::nullopt);
               })
        .detach();
}

}

void EdgeDockContentFace::performAndConfirm(const EdgeDockFaceAction& action) const { edgeDockConfirmedRun(perform, confirmed.binding(), action); }

// The full text and the part before the first separator, for a line that may be short of room. A
// text without a separator gives the same string twice.
std::pair<std::string, std::string> EdgeDockContentFace::contextTexts(const std::string& text) {
    const auto cut = text.find(edgeDockPartSeparator);
    return { text, cut == std::string::npos ? text : text.substr(0, cut) };
}

// Tries the full context first and falls back to its first part when the width is too small, so
// whole parts are dropped before any letters are. If even that is too long it is cut at its end.
// Without an ink the quiet style is used.
ui::View EdgeDockContentFace::contextLine(const std::string& text, const std::optional<ui::ShapeStyle>& ink, ui::Weight weight,
                                          const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto style = ink ? *ink : edgeDockContentInks(env).quiet;
    const auto [whole, first] = contextTexts(text);
    const auto font = edgeDockContentFont(10.5 * f, weight);
    return ui::ViewThatFits(ui::Axis::horizontal, { edgeDockContentText(whole, font, style), edgeDockContentText(first, font, style) });
}

// The title comes prepared from `faceTitle`, and its weight and colour follow `isQuiet`. Digits
// have equal width, so running figures stay still.
ui::View EdgeDockContentFace::titleLine(ui::Truncation truncation, const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    return edgeDockContentText(title, edgeDockContentFont(13 * f, isQuiet ? ui::Weight::medium : ui::Weight::semibold, FontDesign::standard, true),
                               isQuiet ? edgeDockContentInks(env).quiet : ui::ShapeStyle(ui::primary), 1, truncation);
}

namespace {

using FaceAction = EdgeDockFaceAction;
using FaceKind = EdgeDockFaceAction::Kind;

// Takes all the width left beside the picture and refuses hits, so a click on the text opens the
// detail through the button beneath.
ui::View edgeDockTextColumn(ui::Views lines, double f) {
    return ui::View(ui::VStack(ui::HorizontalAlignment::leading, 3 * f, std::move(lines)))
        .frame(ui::FrameSpec().maxWidth(ui::infinity), ui::Alignment::leading)
        .allowsHitTesting(false);
}

// The press handler for a control, or an empty function when the face has no `perform` or the
// action is not allowed; `edgeDockControlWrap` turns the empty one into an inert control. Only the
// callback and the action are captured, so the handler carries none of the face's states.
std::function<void()> edgeDockPress(const EdgeDockContentFace& face, FaceAction action, bool allowed = true) {
    if (!face.perform || !allowed) return {};
    return [perform = face.perform, action] { perform(action); };
}

// Pictures are cropped to a rounded square with a fine border, while icons, passed with `rounded`
// false, are shown whole and without a frame. Without a usable bitmap the value's symbol takes the
// same space, so the text beside it does not move.
ui::View edgeDockThumbnail(const EdgeDockWidgetValue& v, double side, bool rounded, const ui::Environment& env) {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const double s = side * f;
    if (!v.artwork || v.artwork->isNull())
        return edgeDockContentSymbol(v.symbol, 18 * f, ui::Weight::regular, edgeDockContentInks(env).quiet).frame(ui::size(s, s));
    if (!rounded) return ui::View(ui::Image(*v.artwork).resizable()).scaledToFit().frame(ui::size(s, s));
    const auto shape = ui::RoundedRectangle(6 * f, ui::CornerStyle::continuous);
    return ui::View(ui::Image(*v.artwork).resizable())
        .scaledToFill()
        .frame(ui::size(s, s))
        .clipShape(shape)
        .overlay(shape.strokeBorder(ui::primary.opacity(0.1), edgeDockHairline(env)));
}

ui::View edgeDockMediaFace(const EdgeDockContentFace& c, const EdgeDockFace::Media& m, const ui::Environment& env) {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto inks = edgeDockContentInks(env);
    const auto& v = c.value;
    const auto tint = v.tint.resolved(inks.dark);
    const auto tile = ui::RoundedRectangle(7 * f, ui::CornerStyle::continuous);
    ui::View art;
    if (v.artwork && !v.artwork->isNull()) {
        art = ui::View(ui::Image(*v.artwork).resizable()).scaledToFill().frame(ui::size(34 * f, 34 * f)).clipShape(tile)
                  .overlay(tile.strokeBorder(ui::primary.opacity(0.08), edgeDockHairline(env)));
    } else {
        // Without artwork the symbol stands on a plate of its own tint, both weaker when the face
        // is quiet.
        art = edgeDockContentSymbol(v.symbol, 15 * f, ui::Weight::semibold, ui::ShapeStyle(ui::Color(tint).opacity(c.isQuiet ? 0.55 : 1)))
                  .frame(ui::size(34 * f, 34 * f))
                  .background(tile.fill(ui::Color(tint).opacity(c.isQuiet ? 0.08 : 0.16)));
    }
    art = art.frame(ui::size(34 * f, 34 * f)).allowsHitTesting(false);
    // Without a track the controls are weakened in one of two ways: on light by this fixed grey,
    // on dark by the 0.35 opacity set on the whole row. Only one applies at a time, so they are
    // never dimmed twice.
    const std::optional<platform::Color> transportTint =
        !m.hasTrack && !inks.dark ? std::optional(platform::Color::rgb(0.486, 0.486, 0.506)) : std::nullopt;
    // The buttons stay in place without a track but receive an empty action, so a click on them
    // opens the detail.
    const auto button = [&](std::string symbol, std::string label, double width, double glyph, FaceKind kind) {
        EdgeDockFaceButton b { std::move(symbol), std::move(label), width, std::nullopt, glyph, transportTint, false, ui::Color::clear,
                               edgeDockPress(c, FaceAction::make(kind), m.hasTrack) };
        return ui::View(b);
    };
    const auto track = m.hasTrack ? edgeDockContentText(c.title, edgeDockContentFont(12.5 * f, ui::Weight::semibold), ui::ShapeStyle(ui::primary))
                                  : edgeDockContentText(c.title, edgeDockContentFont(11.5 * f, ui::Weight::medium), inks.quiet);
    // Widths of 24, 26 and 24 with two gaps of 1 make 76 points at factor 1. The middle button has
    // the same width for play and pause, so the row does not move when playback changes.
    const ui::View transport = ui::View(ui::HStack(1 * f, {
                                            button("backward.fill", "Previous Track", 24, 10, FaceKind::previousTrack),
                                            button(m.isPlaying ? "pause.fill" : "play.fill", m.isPlaying ? "Pause" : "Play", 26, 13, FaceKind::playPause),
                                            button("forward.fill", "Next Track", 24, 10, FaceKind::nextTrack),
                                        }))
                                   .opacity(m.hasTrack || !inks.dark ? 1 : 0.35);
    return ui::View(ui::HStack(8 * f, {
        art,
        ui::View(ui::VStack(ui::HorizontalAlignment::center, 1 * f, { track.allowsHitTesting(false), transport }))
            .frame(ui::FrameSpec().maxWidth(ui::infinity)),
    }));
}

ui::View edgeDockEventFace(const EdgeDockContentFace& c, const EdgeDockFace::Event& e, const ui::Environment& env) {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto inks = edgeDockContentInks(env);
    ui::View lead;
    // A meeting that can be joined puts the button where the date would be. The date tile refuses
    // hits, so only the button keeps a click from opening the detail.
    if (e.canJoin) {
        lead = EdgeDockFaceButton { "video.fill", "Join Meeting", 30, std::nullopt, 13, c.urgentInk, true, ui::Color::clear,
                                    edgeDockPress(c, FaceAction::make(FaceKind::join)) };
    } else {
        std::string weekday = e.weekday;
        // `std::toupper` is defined only for values of an unsigned char and EOF; without the cast
        // a byte above 127 could arrive as a negative number.
        for (auto& ch : weekday) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        const auto red = inks.dark ? platform::Color::rgb(1.0, 0.27, 0.23) : platform::Color::rgb(0.84, 0, 0.08);
        lead = ui::View(ui::VStack(ui::HorizontalAlignment::center, 0, {
                            edgeDockContentText(weekday, edgeDockContentFont(8 * f, ui::Weight::bold), ui::ShapeStyle(red)),
                            edgeDockContentText(e.day, edgeDockContentFont(16 * f, ui::Weight::medium, FontDesign::rounded, true),
                                                c.isQuiet ? inks.quiet : ui::ShapeStyle(ui::primary)),
                        }))
                   .frame(ui::size(30 * f, 36 * f))
                   .background(ui::RoundedRectangle(8 * f, ui::CornerStyle::continuous).fill(ui::primary.opacity(0.06)))
                   .allowsHitTesting(false);
    }
    ui::Views lines;
    // The context line is left out entirely when there is none, and the title then stands alone in
    // the middle. Urgency changes both ink and weight.
    if (c.value.context)
        lines.push_back(c.contextLine(*c.value.context, c.value.isContextUrgent ? std::optional(ui::ShapeStyle(c.urgentInk)) : std::nullopt,
                                      c.value.isContextUrgent ? ui::Weight::semibold : ui::Weight::medium, env));
    lines.push_back(c.titleLine(ui::Truncation::tail, env));
    return ui::View(ui::HStack(8 * f, { lead, edgeDockTextColumn(std::move(lines), f) }));
}

ui::View edgeDockWeatherFace(const EdgeDockContentFace& c, const EdgeDockFace::Weather& w, const ui::Environment& env) {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto inks = edgeDockContentInks(env);
    ui::Views range;
    // High and low are shown independently, so either may be missing; with neither, the column is
    // empty and the spacer takes the room.
    if (w.high) range.push_back(edgeDockContentText("H:" + *w.high, edgeDockContentFont(10.5 * f, ui::Weight::semibold, FontDesign::standard, true), ui::ShapeStyle(ui::primary)));
    if (w.low) range.push_back(edgeDockContentText("L:" + *w.low, edgeDockContentFont(10.5 * f, ui::Weight::medium, FontDesign::standard, true), inks.quiet));
    // Nothing here can be pressed, so the whole face lets clicks through. The temperature may
    // shrink to 0.8 of its size before it is cut, which helps three-digit values.
    return ui::View(ui::HStack(0, {
                        ui::View(EdgeDockWeatherSymbol { c.value.symbol, 23, false }).frame(ui::size(30 * f, 30 * f)),
                        edgeDockContentText(c.title, edgeDockContentFont(25 * f, ui::Weight::light, FontDesign::rounded, true), ui::ShapeStyle(ui::primary))
                            .minimumScaleFactor(0.8)
                            .padding(ui::Edge::leading, 7 * f),
                        ui::Spacer(4 * f),
                        ui::View(ui::VStack(ui::HorizontalAlignment::trailing, 2 * f, std::move(range))).padding(ui::Edge::trailing, 4 * f),
                    }))
        .allowsHitTesting(false);
}

ui::View edgeDockThermostatFace(const EdgeDockContentFace& c, const EdgeDockFace::Thermostat& t, const ui::Environment& env) {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto inks = edgeDockContentInks(env);
    // One style serves both the symbol and the mode's name; without a tint both are quiet.
    const ui::ShapeStyle modeStyle = t.modeTint ? ui::ShapeStyle(t.modeTint->resolved(inks.dark)) : inks.quiet;
    ui::Views column { edgeDockContentText(c.title, edgeDockContentFont(22 * f, ui::Weight::light, FontDesign::rounded, true), ui::ShapeStyle(ui::primary)) };
    if (t.mode) column.push_back(edgeDockContentText(*t.mode, edgeDockContentFont(10 * f, ui::Weight::semibold), modeStyle));
    ui::Views row {
        edgeDockContentSymbol(c.value.symbol, 17 * f, ui::Weight::regular, modeStyle, true).frame(ui::FrameSpec().width(22 * f)).allowsHitTesting(false),
        ui::View(ui::VStack(ui::HorizontalAlignment::leading, 0, std::move(column))).padding(ui::Edge::leading, 6 * f).allowsHitTesting(false),
        ui::Spacer(4 * f),
    };
    // Without a target there is nothing to adjust, so the stepper is omitted. Its parts are 16, 15
    // and 16 points high, 47 in all inside a 50 point frame at factor 1.
    if (t.target) {
        row.push_back(ui::View(ui::VStack(ui::HorizontalAlignment::center, 0, {
                                   ui::View(EdgeDockFaceButton { "chevron.up", "Raise Target Temperature", 30, 16, 9, std::nullopt, false, ui::Color::clear,
                                                                 edgeDockPress(c, FaceAction::make(FaceKind::raiseTarget)) }),
                                   edgeDockContentText(*t.target, edgeDockContentFont(11.5 * f, ui::Weight::semibold, FontDesign::standard, true), ui::ShapeStyle(ui::primary))
                                       .frame(ui::height(15 * f))
                                       .allowsHitTesting(false),
                                   ui::View(EdgeDockFaceButton { "chevron.down", "Lower Target Temperature", 30, 16, 9, std::nullopt, false, ui::Color::clear,
                                                                 edgeDockPress(c, FaceAction::make(FaceKind::lowerTarget)) }),
                               }))
                          .frame(ui::size(32 * f, 50 * f)));
    }
    return ui::View(ui::HStack(0, std::move(row)));
}

// Draws both a device and a scene; a null `d` means a scene. A device gets a button only when it
// has an action, a scene always has its run button.
ui::View edgeDockHomeItemFace(const EdgeDockContentFace& c, const EdgeDockFace::Device* d, const ui::Environment& env) {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto inks = edgeDockContentInks(env);
    const auto& v = c.value;
    std::optional<ui::ShapeStyle> symbolStyle;
    // An emphasis colour comes first, then the tint of an active device, then the quiet ink. For a
    // scene the style stays unset and the symbol takes the card's ink.
    if (d) symbolStyle = v.emphasis ? ui::ShapeStyle(v.emphasis->resolved(inks.dark)) : d->isActive ? ui::ShapeStyle(v.tint.resolved(inks.dark)) : inks.quiet;
    ui::Views row {
        edgeDockContentSymbol(v.symbol, 18 * f, ui::Weight::regular, symbolStyle, true).frame(ui::FrameSpec().width(24 * f)).allowsHitTesting(false),
        edgeDockTextColumn({ c.contextLine(v.context.value_or(d ? "Home" : "Scene"), std::nullopt, ui::Weight::medium, env),
                             c.titleLine(ui::Truncation::tail, env) },
                           f)
            .padding(ui::Edge::leading, 9 * f),
    };
    if (d && d->action) {
        const auto press = edgeDockPress(c, *d->action);
        const ui::Color plate = ui::Color(inks.ink).opacity(0.08);
        // Locking and closing get a neutral plate and a fixed label. Any other action is shown as
        // a power switch, filled with the device's tint while it is active and named after what
        // the press will do.
        if (d->action->kind == FaceKind::lockDevice)
            row.push_back(EdgeDockFaceButton { "lock.fill", "Lock", 28, std::nullopt, 12, std::nullopt, false, plate, press });
        else if (d->action->kind == FaceKind::closeDevice)
            row.push_back(EdgeDockFaceButton { "arrow.down.to.line", "Close", 28, std::nullopt, 12, std::nullopt, false, plate, press });
        else
            row.push_back(EdgeDockFaceButton { "power", d->isActive ? "Turn Off" : "Turn On", 28, std::nullopt, 12,
                                               d->isActive ? std::optional(v.tint.resolved(inks.dark)) : std::nullopt, d->isActive, plate, press });
    } else if (!d) {
        // The check mark replaces the play symbol for as long as `edgeDockConfirmedRun` keeps this
        // action in `confirmed`.
        const bool done = c.confirmed.get() && c.confirmed.get()->kind == FaceKind::runScene;
        std::function<void()> run;
        // Holds the callback and a binding to the mark instead of the face. Without a `perform`
        // the function stays empty and the button is inert.
        if (c.perform)
            run = [perform = c.perform, mark = c.confirmed.binding()] { edgeDockConfirmedRun(perform, mark, FaceAction::make(FaceKind::runScene)); };
        row.push_back(EdgeDockFaceButton { done ? "checkmark" : "play.fill", "Run Scene", 28, std::nullopt, 11, inks.accent, true, ui::Color::clear, run });
    }
    return ui::View(ui::HStack(0, std::move(row)));
}

// A readout's own tint wins over the charging green, so a tinted battery keeps its colour while it
// charges. Otherwise the ink is used at 85 percent of whatever alpha it already has.
platform::Color edgeDockReadoutRingTint(const EdgeDockWidgetReadout& r, const EdgeDockContentInks& inks) {
    if (r.tint) return r.tint->resolved(inks.dark);
    if (r.isCharging) return inks.green;
    auto c = inks.ink;
    c.alpha *= 0.85;
    return c;
}

// One battery gets a large ring with its name, more get small rings side by side. The whole face
// refuses hits, so a click anywhere opens the detail.
ui::View edgeDockBatteriesFace(const EdgeDockContentFace& c, const ui::Environment& env) {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto inks = edgeDockContentInks(env);
    const auto& readouts = c.value.readouts;
    if (readouts.empty()) return ui::View();
    if (readouts.size() == 1) {
        const auto& r = readouts.front();
        const auto valueStyle = r.tint ? ui::ShapeStyle(r.tint->resolved(inks.dark)) : ui::ShapeStyle(inks.ink);
        // A missing level is passed as 0, which the ring draws as its smallest arc. Symbol and
        // name fall back to the value's symbol and the readout's spoken name.
        return ui::View(ui::HStack(10 * f, {
                            edgeDockBatteryRing(r.level.value_or(0), r.symbol.value_or(c.value.symbol), edgeDockReadoutRingTint(r, inks), 36, 3.5, 13, env),
                            ui::View(ui::VStack(ui::HorizontalAlignment::leading, 1 * f, {
                                edgeDockContentText(r.value, edgeDockContentFont(17 * f, ui::Weight::semibold, FontDesign::rounded, true), valueStyle),
                                c.contextLine(c.value.context.value_or(r.spokenName), std::nullopt, ui::Weight::medium, env),
                            })),
                        }))
            .allowsHitTesting(false);
    }
    ui::Views cells;
    // At most three cells: three rings of 28 points with two gaps of 14 take 112 at factor 1.
    // Fewer are centred in the width.
    for (std::size_t i = 0; i < std::min<std::size_t>(3, readouts.size()); ++i) {
        const auto& r = readouts[i];
        const auto valueStyle = r.tint ? ui::ShapeStyle(r.tint->resolved(inks.dark)) : ui::ShapeStyle(inks.ink);
        ui::Views line;
        if (r.isCharging) line.push_back(edgeDockContentSymbol("bolt.fill", 7.5 * f, ui::Weight::bold, ui::ShapeStyle(inks.green)));
        line.push_back(edgeDockContentText(r.value, edgeDockContentFont(10.5 * f, ui::Weight::semibold, FontDesign::standard, true), valueStyle));
        cells.push_back(ui::View(ui::VStack(ui::HorizontalAlignment::center, 3 * f, {
                                     edgeDockBatteryRing(r.level.value_or(0), r.symbol.value_or("battery.100"), edgeDockReadoutRingTint(r, inks), 28, 3, 10.5, env),
                                     ui::View(ui::HStack(1 * f, std::move(line))),
                                 }))
                            .id(r.id));
    }
    return ui::View(ui::HStack(14 * f, std::move(cells))).frame(ui::FrameSpec().maxWidth(ui::infinity)).offset(0, 1 * f).allowsHitTesting(false);
}

ui::View edgeDockTimerPresetsFace(const EdgeDockContentFace& c, const EdgeDockFace::TimerPresets& p, const ui::Environment& env) {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto inks = edgeDockContentInks(env);
    ui::Views row { edgeDockContentSymbol("timer", 15 * f, ui::Weight::medium, ui::ShapeStyle(inks.timerOrange))
                        .frame(ui::FrameSpec().width(20 * f))
                        .padding(ui::Edge::trailing, 2 * f)
                        .allowsHitTesting(false) };
    // Up to three chips; fewer presets give a shorter row. At factor 1 the symbol's 22 points,
    // three chips of 31 and three gaps of 4 come to 127.
    for (std::size_t i = 0; i < std::min<std::size_t>(3, p.minutes.size()); ++i) {
        const auto n = p.minutes[i];
        // Identified by position, so two presets of the same length remain separate chips.
        row.push_back(ui::View(EdgeDockPresetChip { EdgeDockPresetChip::shortDuration(n), EdgeDockPresetChip::spokenLabel(n), inks.timerOrange,
                                                    edgeDockPress(c, FaceAction::startTimer(n)) })
                          .id(std::to_string(i)));
    }
    return ui::View(ui::HStack(4 * f, std::move(row)));
}

// The ring fades while paused, and the first button switches between pausing and resuming through
// the same `toggleTimer` action. The remaining time may shrink to 0.7, as longer times share the
// row with two buttons. Its spoken form adds "paused" or the ending text, which the card does not
// show here.
ui::View edgeDockCountdownFace(const EdgeDockContentFace& c, const EdgeDockFace::Countdown& d, const ui::Environment& env) {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto inks = edgeDockContentInks(env);
    return ui::View(ui::HStack(0, {
        edgeDockProgressRing(d.progress, inks.systemOrange, 22, 2.5, env).opacity(d.isPaused ? 0.5 : 1).allowsHitTesting(false),
        edgeDockContentText(c.title, edgeDockContentFont(15 * f, ui::Weight::semibold, FontDesign::rounded, true), ui::ShapeStyle(ui::primary))
            .minimumScaleFactor(0.7)
            .accessibilityLabel(c.title + ", " + (d.isPaused ? std::string("paused") : d.ends))
            .padding(ui::Edge::leading, 7 * f)
            .frame(ui::FrameSpec().maxWidth(ui::infinity), ui::Alignment::leading)
            .allowsHitTesting(false),
        ui::View(ui::HStack(2 * f, {
            ui::View(EdgeDockFaceButton { d.isPaused ? "play.fill" : "pause.fill", d.isPaused ? "Resume Timer" : "Pause Timer", 24, std::nullopt, 10,
                                          inks.timerOrange, false, ui::Color(inks.systemOrange).opacity(0.14),
                                          edgeDockPress(c, FaceAction::make(FaceKind::toggleTimer)) }),
            ui::View(EdgeDockFaceButton { "xmark", "Cancel Timer", 24, std::nullopt, 9, std::nullopt, false, ui::Color(inks.ink).opacity(0.07),
                                          edgeDockPress(c, FaceAction::make(FaceKind::cancelTimer)) }),
        })),
    }));
}

// Laid out like a home item, with the one control that matters while the timer rings. A click
// beside the button still opens the detail.
ui::View edgeDockChimeFace(const EdgeDockContentFace& c, const ui::Environment& env) {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto inks = edgeDockContentInks(env);
    return ui::View(ui::HStack(0, {
        edgeDockContentSymbol("bell.badge.fill", 18 * f, ui::Weight::regular, ui::ShapeStyle(inks.systemOrange), true)
            .frame(ui::FrameSpec().width(24 * f))
            .allowsHitTesting(false),
        edgeDockTextColumn({ c.contextLine("Timer", std::nullopt, ui::Weight::medium, env), c.titleLine(ui::Truncation::tail, env) }, f)
            .padding(ui::Edge::leading, 9 * f),
        ui::View(EdgeDockFaceButton { "stop.fill", "Stop Timer", 28, std::nullopt, 11, inks.systemOrange, true, ui::Color::clear,
                                      edgeDockPress(c, FaceAction::make(FaceKind::stopChime)) }),
    }));
}

// One drawing for each kind of clip. Only a link has a control; the others refuse hits and leave
// clicks to the card. Anything that is not a link, colour, file or image is drawn as text at the
// end.
ui::View edgeDockClipFace(const EdgeDockContentFace& c, const EdgeDockClipKind& kind, const ui::Environment& env) {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto inks = edgeDockContentInks(env);
    const auto& v = c.value;
    if (std::holds_alternative<EdgeDockClipKind::Link>(kind.kind)) {
        // A link that cannot be opened keeps its tile but gets an empty action, so no badge
        // appears on hover.
        const bool canOpen = std::get<EdgeDockClipKind::Link>(kind.kind).canOpen;
        EdgeDockTileButton tile { std::nullopt, "link", "arrow.up.right", "Open Link", 32, EdgeDockColor::blue().resolved(inks.dark),
                                  edgeDockPress(c, FaceAction::make(FaceKind::openLink), canOpen) };
        return ui::View(ui::HStack(9 * f, {
            edgeDockDragOut(ui::View(tile), c.dragItem),
            edgeDockTextColumn({ c.contextLine(v.context.value_or("Link"), std::nullopt, ui::Weight::medium, env), c.titleLine(ui::Truncation::tail, env) }, f),
        }));
    }
    // The swatch has a thin border so that a colour close to the card's own remains visible. The
    // value is set in a monospaced face, which suits colour codes.
    if (const auto* colour = std::get_if<EdgeDockClipKind::Colour>(&kind.kind)) {
        const auto swatch = ui::View(ui::Circle().fill(ui::Color(colour->color.resolved(inks.dark))))
                                .frame(ui::size(30 * f, 30 * f))
                                .overlay(ui::Circle().strokeBorder(ui::primary.opacity(0.15), edgeDockHairline(env)));
        return ui::View(ui::HStack(10 * f, {
                            swatch,
                            edgeDockTextColumn({ c.contextLine(v.context.value_or("Color"), std::nullopt, ui::Weight::medium, env),
                                                 edgeDockContentText(c.title, edgeDockContentFont(13 * f, ui::Weight::semibold, FontDesign::monospaced), ui::ShapeStyle(ui::primary)) },
                                               f),
                        }))
            .allowsHitTesting(false);
    }
    // Files show their name on up to two lines and no context line. A file's icon is fitted whole,
    // while a real preview is cropped to a rounded square.
    if (const auto* file = std::get_if<EdgeDockClipKind::File>(&kind.kind)) {
        return ui::View(ui::HStack(9 * f, {
                            edgeDockThumbnail(v, 34, !file->isIcon, env),
                            ui::View(ui::Text(c.title)).font(ui::Font::system(11.5 * f, ui::Weight::semibold)).lineLimit(2).fixedSize(false, true)
                                .frame(ui::FrameSpec().maxWidth(ui::infinity), ui::Alignment::leading),
                        }))
            .allowsHitTesting(false);
    }
    if (std::holds_alternative<EdgeDockClipKind::Image>(kind.kind)) {
        return ui::View(ui::HStack(9 * f, {
                            edgeDockThumbnail(v, 36, true, env),
                            edgeDockTextColumn({ c.contextLine(v.context.value_or(EdgeDockWidgetFace::kindName(c.widget)), std::nullopt, ui::Weight::medium, env),
                                                 c.titleLine(ui::Truncation::tail, env) },
                                               f),
                        }))
            .allowsHitTesting(false);
    }
    // Copied text may use two lines. Fixing only the vertical size lets it wrap at the card's
    // width yet keep the full height of both lines.
    return ui::View(ui::VStack(ui::HorizontalAlignment::leading, 3 * f, {
                        c.contextLine(v.context.value_or("Clipboard"), std::nullopt, ui::Weight::medium, env),
                        ui::View(ui::Text(c.title)).font(ui::Font::system(11.5 * f, ui::Weight::medium)).lineLimit(2).fixedSize(false, true),
                    }))
        .frame(ui::FrameSpec().maxWidth(ui::infinity), ui::Alignment::leading)
        .allowsHitTesting(false);
}

ui::View edgeDockDownloadFace(const EdgeDockContentFace& c, const EdgeDockFace::Download& d, const ui::Environment& env) {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto inks = edgeDockContentInks(env);
    const auto& v = c.value;
    ui::View lead;
    // A file still arriving shows a spinner and offers neither revealing nor dragging. Both come
    // with the tile once the download is complete.
    if (d.isInProgress) {
        lead = islandScaledControl(ui::View(ui::ProgressView {}).environment<ui::ControlSizeKey>(ui::ControlSize::small))
                   .frame(ui::size(32 * f, 32 * f))
                   .allowsHitTesting(false);
    } else {
        ui::View tile = EdgeDockTileButton { v.artwork, v.symbol, "magnifyingglass", "Show in File Manager", 32, std::nullopt,
                                             edgeDockPress(c, FaceAction::make(FaceKind::revealDownload)) };
        // The check mark is part of the tile before the drag source is wrapped around it. It
        // refuses hits, so pressing the corner still reaches the tile.
        if (d.isRecent) {
            std::vector<platform::Paint> palette { platform::Color::white(1), inks.green };
            // No style is given, because the palette supplies both layers: white for the mark,
            // green for the disc.
            tile = tile.overlay(edgeDockContentSymbol("checkmark.circle.fill", 12 * f, ui::Weight::regular, std::nullopt)
                                    .environment<ui::SymbolRenderingModeKey>(ui::SymbolRenderingMode::palette)
                                    .environment<ui::SymbolPaletteKey>(palette)
                                    .offset(3 * f, 3 * f)
                                    .allowsHitTesting(false),
                                ui::Alignment::bottomTrailing);
        }
        lead = edgeDockDragOut(tile, c.dragItem);
    }
    // The context turns green while the file arrives. The name is cut in the middle, which keeps
    // the extension in sight.
    return ui::View(ui::HStack(9 * f, {
        lead,
        edgeDockTextColumn({ c.contextLine(v.context.value_or("Downloads"), d.isInProgress ? std::optional(ui::ShapeStyle(inks.green)) : std::nullopt,
                                           ui::Weight::medium, env),
                             c.titleLine(ui::Truncation::middle, env) },
                           f),
    }));
}

}

// Passes the face to the drawing for its kind. A face that matches no branch leaves the content
// empty, and the card then shows only the button beneath.
ui::View EdgeDockContentFace::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto& face = value.face;
    ui::View content;
    if (const auto* m = face.as<EdgeDockFace::Media>()) content = edgeDockMediaFace(*this, *m, env);
    else if (const auto* e = face.as<EdgeDockFace::Event>()) content = edgeDockEventFace(*this, *e, env);
    else if (const auto* w = face.as<EdgeDockFace::Weather>()) content = edgeDockWeatherFace(*this, *w, env);
    else if (const auto* t = face.as<EdgeDockFace::Thermostat>()) content = edgeDockThermostatFace(*this, *t, env);
    else if (const auto* d = face.as<EdgeDockFace::Device>()) content = edgeDockHomeItemFace(*this, d, env);
    else if (face.is<EdgeDockFace::Scene>()) content = edgeDockHomeItemFace(*this, nullptr, env);
    else if (face.is<EdgeDockFace::Batteries>()) content = edgeDockBatteriesFace(*this, env);
    else if (const auto* p = face.as<EdgeDockFace::TimerPresets>()) content = edgeDockTimerPresetsFace(*this, *p, env);
    else if (const auto* cd = face.as<EdgeDockFace::Countdown>()) content = edgeDockCountdownFace(*this, *cd, env);
    else if (face.is<EdgeDockFace::Chime>()) content = edgeDockChimeFace(*this, env);
    else if (const auto* clip = face.as<EdgeDockFace::Clip>()) content = edgeDockClipFace(*this, clip->kind, env);
    else if (const auto* dl = face.as<EdgeDockFace::Download>()) content = edgeDockDownloadFace(*this, *dl, env);
    // The frame repeats the expanded horizontal size of `cardSize`. It is fixed so that every kind
    // lines up with the button it is laid over, and the trailing padding varies by widget because
    // some kinds end in a control and others in text.
    return content.padding(ui::Edge::leading, 12 * f)
        .padding(ui::Edge::trailing, trailingPadding(widget) * f)
        .frame(ui::size(148 * f, 58 * f), ui::Alignment::leading);
}

}
