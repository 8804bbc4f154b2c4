/*
 * Draws a clipboard history in one of three forms and lets the user copy a clip again, remove it
 * or clear the list. body wraps form, which asks the service for its latest clip and picks the
 * empty notice, the scrolling list of span 1, or a card beside a strip of tiles measured by
 * wideMetrics. Rows, tiles and card share the same label, glyph and menu helpers. Clicks and
 * hovers act through closures that hold the service and a binding to hoveredID; copyAgain clears
 * the hover, then hands the clip to the service.
 */
#include "Tarnwick/Glances/ClipboardWidget.hpp"

#include <algorithm>

#include "Foundation/Text.hpp"
#include "Tarnwick/Clipboard/ClipboardHistoryService.hpp"
#include "Tarnwick/Glances/ContentWidgetHelpers.hpp"
#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Glances/GlanceWidgetEditChrome.hpp"
#include "Tarnwick/Island/HorizontalMouseWheelBridge.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/PagesCore/Tile.hpp"
#include "Tarnwick/SettingsCore/ScrollEdgeFade.hpp"

namespace tarnwick {

namespace {

// The swatch outlines: 1 at factor 1, else whole device pixels.
double clipSwatchLine(const IslandLayoutScale& pt) { return glancePixelSnappedLineWidth(1, pt.factor, pt.displayScale); }

// Placed behind a scroll view as its background. The vertical list of span 1 passes false and the
// horizontal strip of the wide form passes true.
ui::View clipWheelBridge(bool mapsHorizontally) {
    return ui::View(HorizontalMouseWheelBridge { true, true, mapsHorizontally, nullptr }.host());
}

}

// The hovered id takes no part in the comparison.
bool ClipboardWidget::operator==(const ClipboardWidget& other) const {
    if (span != other.span) return false;
    // This compares the service's identity, not its contents. Past this line both widgets hold the
    // same service, so one list of clips is enough to compare the two times.
    if (clipboard != other.clipboard) return false;
    // Two widgets of the same span that both have no service are equal; the test for null has to
    // come first because the list is read through the pointer.
    return !clipboard || clipAgesMatch(clipboard->clips.get(), now, other.now);
}

// Works in unscaled points; form divides by the layout factor before the call and multiplies the
// results afterwards. For 400 × 150 at span 2, the card is 372 × 0.24 = 89.28, the strip gets 400
// - 28 - 89.28 - 16 = 266.72, and a tile is (266.72 - 6) / 2 = 130.36 wide and 122 high.
ClipboardWidget::WideMetrics ClipboardWidget::wideMetrics(double width, double height, int span) {
    WideMetrics m;
    // The card takes 24% of the width inside the padding, held between 88 and 150. At width 700
    // the share would be 161.28, so the card stops at 150 and the strip gains the rest.
    m.card = std::min(150.0, std::max(88.0, (width - 28) * 0.24));
    // The 28 is the padding of 14 on both sides and the 16 is the space between card and strip,
    // both as form lays them out, so the numbers have to change together. The floor of 1 keeps the
    // length positive: at width 0 the sum would be -132.
    m.available = std::max(1.0, width - 28 - m.card - 16);
    m.tiles = span == 2 ? 2 : 3;
    // One space of 6 less than there are tiles: 6 for two, 12 for three. The 6 is also the spacing
    // of the strip's stack in form.
    const double gaps = span == 2 ? 6 : 12;
    m.tileWidth = std::max(1.0, (m.available - gaps) / m.tiles);
    m.tileHeight = std::max(1.0, height - 28);
    return m;
}

// A missing source name and an empty one are treated alike: both fall back to a word for the
// clip's kind.
std::string ClipboardWidget::sourceLabel(const Clip& clip) {
    if (clip.sourceName && !clip.sourceName->empty()) return text::uppercased(*clip.sourceName);
    switch (clip.kind) {
    case Clip::Kind::text: return "TEXT";
    case Clip::Kind::link: return "LINK";
    case Clip::Kind::color: return "COLOR";
    case Clip::Kind::file: return "FILE";
    case Clip::Kind::image: return "IMAGE";
    }
    // Reached only if kind holds a value outside the cases above, which then reads as text.
    // kindSymbol ends the same way.
    return "TEXT";
}

std::string ClipboardWidget::ageLabel(const Clip& clip) const { return shortAge(clip.date, now); }

std::string ClipboardWidget::kindSymbol(const Clip& clip) {
    switch (clip.kind) {
    case Clip::Kind::text: return "text.alignleft";
    case Clip::Kind::link: return "link";
    // A color clip gets this symbol when it has no hex value; with one, kindGlyph draws a swatch
    // instead.
    case Clip::Kind::color: return "circle.fill";
    case Clip::Kind::file: return "doc";
    case Clip::Kind::image: return "photo";
    }
    return "text.alignleft";
}

// A file's preview is cut in the middle so that both its beginning and its end stay readable;
// other kinds lose their end.
ui::Truncation ClipboardWidget::previewTruncation(const Clip& clip) {
    return clip.kind == Clip::Kind::file ? ui::Truncation::middle : ui::Truncation::tail;
}

// Returns no animation when motion is reduced, and none when the clip is already the latest. Clips
// are matched by id, so another clip with equal text still animates.
std::optional<ui::Animation> ClipboardWidget::copyAgainAnimation(const ClipboardHistoryService& service, const Clip& clip, bool reduceMotion) {
    if (reduceMotion) return std::nullopt;
    const auto latest = service.latestClip();
    if (latest && latest->id == clip.id) return std::nullopt;
    return ui::Animation::easeInOut(0.18);
}

// The service is asked for its latest clip before restore runs, because the animation is chosen as
// an argument of withAnimation. Choosing it after the restore could compare the clip with a list
// that has already changed.
void ClipboardWidget::copyAgain(ClipboardHistoryService& service, const HoveredBinding& hovered, const Clip& clip, bool reduceMotion) {
    ui::withAnimation(copyAgainAnimation(service, clip, reduceMotion), [&] {
        // Clears the hover whichever clip it belongs to, in the same animated change as the
        // restore, so the highlight does not stay tied to a tile that may move.
        hovered.set(std::nullopt);
        service.restore(clip);
    });
}

// Leaving clears the hover only while it still belongs to this clip. If the pointer goes from tile
// A to tile B and B's enter is reported first, A's late leave finds B's id and changes nothing.
void ClipboardWidget::setHovered(const HoveredBinding& hovered, bool hovering, const Clip& clip) {
    if (hovering) hovered.set(clip.id);
    else if (hovered.get() == clip.id) hovered.set(std::nullopt);
}

// The entries keep the service alive through a shared pointer and hold their own copy of the clip,
// so an open menu does not depend on this widget or on the list it was built from. Remove and
// clear go straight to the service, without the hover reset or the animation of copyAgain.
std::vector<ui::MenuEntry> ClipboardWidget::clipMenuItems(const Clip& clip, bool reduceMotion) const {
    const auto service = clipboard;
    const auto hovered = hoveredID.binding();
    return {
        ui::MenuEntry::item("Copy Again", [service, hovered, clip, reduceMotion] { copyAgain(*service, hovered, clip, reduceMotion); }),
        ui::MenuEntry::item("Remove from History", [service, clip] { service->remove(clip); }),
        ui::MenuEntry::divider(),
        ui::MenuEntry::item("Clear History", [service] { service->clear(); }),
    };
}

ui::View ClipboardWidget::kindGlyph(const Clip& clip, ui::Color tint, double size, const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    // The swatch shows the clip's own color and ignores the tint, so the blue that marks the
    // newest clip does not appear on it. A color clip without a hex value is drawn as a tinted
    // symbol below.
    if (clip.kind == Clip::Kind::color && clip.colorHex)
        return ui::Circle()
            .fill(ui::Color(colorFromHex(*clip.colorHex)))
            .frame(ui::size(glanceScaled(size, pt), glanceScaled(size, pt)))
            .overlay(ui::Circle().strokeBorder(ui::primary.opacity(0.15), clipSwatchLine(pt)));
    return ui::Image::system(kindSymbol(clip)).font(glanceFont(size, ui::Weight::semibold, pt)).foregroundStyle(tint);
}

// Picture and glyph both fill a square of 24 scaled points, so the text beside them starts at the
// same place in every row.
ui::View ClipboardWidget::rowBadge(const Clip& clip, bool isNewest, const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const double side = glanceScaled(24, pt);
    // A thumbnail is used only for files and images, and only if the clip has one; otherwise the
    // badge falls back to the glyph.
    const bool picture = clip.kind == Clip::Kind::file || clip.kind == Clip::Kind::image;
    if (picture && clip.thumbnail)
        return ui::Image(clip.thumbnail->bitmap)
            .resizable()
            .interpolation(ui::Interpolation::high)
            .aspectRatio(std::nullopt, ui::ContentMode::fill)
            .frame(ui::size(side, side))
            .clipShape(ui::RoundedRectangle(glanceScaled(4, pt), ui::CornerStyle::continuous));
    const auto scheme = env.get<ui::ColorSchemeKey>();
    return kindGlyph(clip, isNewest ? glanceBlue : glanceSecondaryInk(scheme), 11, env).frame(ui::size(side, side));
}

// Shared by tile and card, which pass different type sizes and picture heights. lineLimit applies
// to a preview that is text alone, captionLineLimit to the text under a picture. Both callers pass
// 3 and 1, so an image without a thumbnail may fill three lines, while one with a thumbnail gets a
// single line below it.
ui::View ClipboardWidget::clipPreview(const Clip& clip, int lineLimit, int captionLineLimit, double fontSize,
                                      double thumbnailHeight, const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    // Captures by reference, so it may be used only during this call; the views it returns are
    // built at once.
    const auto previewText = [&](int lines, ui::Truncation truncation, bool digits) {
        ui::Font font = glanceFont(fontSize, ui::Weight::medium, pt);
        if (digits) font = font.monospacedDigit();
        return ui::Text(clip.preview)
            .font(font)
            .tracking(glanceScaled(-0.15, pt))
            .foregroundStyle(glancePrimaryInk(scheme))
            .lineLimit(lines)
            .truncation(truncation)
            .fixedSize(false, true)
            .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading);
    };
    switch (clip.kind) {
    case Clip::Kind::text:
    case Clip::Kind::link: return previewText(lineLimit, ui::Truncation::tail, false);
    case Clip::Kind::color: {
        const ui::Shape swatch = ui::RoundedRectangle(glanceScaled(5, pt), ui::CornerStyle::continuous);
        return ui::HStack(ui::VerticalAlignment::center, glanceScaled(7, pt), {
            swatch.fill(ui::Color(colorFromHex(clip.colorHex.value_or("#888888"))))
                .frame(ui::size(glanceScaled(22, pt), glanceScaled(22, pt)))
                .overlay(swatch.strokeBorder(ui::primary.opacity(0.12), clipSwatchLine(pt))),
            previewText(1, ui::Truncation::tail, true),
        });
    }
    case Clip::Kind::file:
    case Clip::Kind::image:
        if (!clip.thumbnail) return previewText(lineLimit, previewTruncation(clip), false);
        return ui::VStack(ui::HorizontalAlignment::leading, glanceScaled(10, pt), {
            ui::Color::clear
                .overlay(ui::Image(clip.thumbnail->bitmap).resizable().interpolation(ui::Interpolation::high).aspectRatio(std::nullopt, ui::ContentMode::fill))
                .frame(ui::maxWidth(ui::infinity).height(glanceScaled(thumbnailHeight, pt)))
                .clipShape(ui::RoundedRectangle(glanceScaled(5, pt), ui::CornerStyle::continuous)),
            previewText(captionLineLimit, previewTruncation(clip), false),
        });
    }
    return ui::View();
}

// The row is a single button. Its visible footer also ends the accessibility label, so what is
// read aloud matches what is shown: a link without a source name gives LINK, a middle dot and the
// age.
ui::View ClipboardWidget::clipRow(const Clip& clip, bool isNewest, const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    const bool reduceMotion = env.get<ui::ReduceMotionKey>();
    const std::string footer = sourceLabel(clip) + " \u00B7 " + ageLabel(clip);
    const ui::View text = ui::Text(clip.preview)
                              .font(glanceFont(11, ui::Weight::medium, pt))
                              .tracking(glanceScaled(-0.15, pt))
                              .foregroundStyle(glancePrimaryInk(scheme))
                              .lineLimit(1)
                              .truncation(ui::Truncation::tail)
                              .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading);
    // The id is the clip's, not the row's index, so a row keeps its identity when the list is
    // reordered, and one that comes or goes fades.
    const ui::View label = ui::HStack(ui::VerticalAlignment::center, glanceScaled(8, pt), {
                               rowBadge(clip, isNewest, env).accessibilityHidden(true),
                               ui::VStack(ui::HorizontalAlignment::leading, glanceScaled(2, pt), {
                                   text,
                                   MicroLabel { footer, 8.5, ui::Weight::regular, 0.6, isNewest ? glanceBlue : glanceTertiaryInk(scheme) },
                               }),
                           })
                               .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading)
                               .id(clip.id.uuidString())
                               .transition(ui::AnyTransition::opacity())
                               .contentShape(ui::Rectangle());
    // The action holds the shared pointer and a binding rather than this widget, so it stays valid
    // after the widget value is gone.
    const auto service = clipboard;
    const auto hovered = hoveredID.binding();
    return ui::View(GlanceWidgetButton { label, [service, hovered, clip, reduceMotion] { copyAgain(*service, hovered, clip, reduceMotion); } })
        .contextMenu(clipMenuItems(clip, reduceMotion))
        .background(contentSecondaryClickRegion())
        .help(isNewest ? "On the clipboard now" : "Copy again")
        .accessibilityLabel(clip.preview + ", " + footer);
}

// Unlike a row, a tile tracks the pointer: onHover writes the clip's id through the binding, and
// the next drawing compares it here to choose the stronger fill of 0.09 over 0.05.
ui::View ClipboardWidget::historyTile(const Clip& clip, const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    const bool reduceMotion = env.get<ui::ReduceMotionKey>();
    const bool hovered = hoveredID.get() == clip.id;
    // The id and the transition belong to the content inside the glass chip, not to the chip. When
    // another clip takes this place, the content fades while the chip around it can stay.
    const ui::View stack = ui::VStack(ui::HorizontalAlignment::leading, 0, {
                               ui::HStack(ui::VerticalAlignment::center, {
                                   kindGlyph(clip, glanceSecondaryInk(scheme), 11, env),
                                   ui::Spacer(glanceScaled(4, pt)),
                                   MicroLabel { ageLabel(clip), 9, ui::Weight::regular, 0.6, glanceTertiaryInk(scheme) },
                               }),
                               clipPreview(clip, 3, 1, 11, 42, env).padding(ui::Edge::top, glanceScaled(8, pt)),
                               ui::Spacer(0),
                               ui::View(MicroLabel { sourceLabel(clip), 9, ui::Weight::regular, 0.6, glanceTertiaryInk(scheme) })
                                   .padding(ui::Edge::top, glanceScaled(6, pt)),
                           })
                               .padding(glanceScaled(8, pt))
                               .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::topLeading)
                               .id(clip.id.uuidString())
                               .transition(ui::AnyTransition::opacity());
    const ui::View label = ui::View(GlanceGlassChip { ui::ZStack(ui::Alignment::topLeading, { stack }).frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity)),
                                                      8, glanceSystemPrimary(scheme).opacity(hovered ? 0.09 : 0.05), std::nullopt,
                                                      GlanceGlassChip::Treatment::dashboardControl, 0.04, false })
                               .contentShape(ui::RoundedRectangle(glanceScaled(8, pt), ui::CornerStyle::continuous));
    const auto service = clipboard;
    const auto hoveredState = hoveredID.binding();
    return ui::View(GlanceWidgetButton { label, [service, hoveredState, clip, reduceMotion] { copyAgain(*service, hoveredState, clip, reduceMotion); } })
        .onHover([hoveredState, clip](bool hovering) { setHovered(hoveredState, hovering, clip); })
        .contextMenu(clipMenuItems(clip, reduceMotion))
        .background(contentSecondaryClickRegion())
        .help("Copy again")
        .accessibilityLabel(clip.preview + ", " + sourceLabel(clip) + " \u00B7 " + ageLabel(clip));
}

// The card brings its own menu but no click action; form wraps it in a button at span 2 only.
ui::View ClipboardWidget::latestClipCard(const Clip& clip, const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    const bool reduceMotion = env.get<ui::ReduceMotionKey>();
    const std::string footer = sourceLabel(clip) + " \u00B7 " + ageLabel(clip);
    return ui::VStack(ui::HorizontalAlignment::leading, 0, {
               ui::HStack(ui::VerticalAlignment::center, {
                   MicroLabel { "CLIPBOARD", 9, ui::Weight::medium, 1.3, glanceSecondaryInk(scheme) },
                   ui::Spacer(glanceScaled(6, pt)),
                   kindGlyph(clip, glanceBlue, 11, env),
               }),
               clipPreview(clip, 3, 1, 12.5, 58, env).padding(ui::Edge::top, glanceScaled(7, pt)),
               ui::Spacer(0),
               ui::View(MicroLabel { footer, 9, ui::Weight::regular, 0.6, glanceTertiaryInk(scheme) }).padding(ui::Edge::top, glanceScaled(6, pt)),
           })
        .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::topLeading)
        .contentShape(ui::Rectangle())
        .contextMenu(clipMenuItems(clip, reduceMotion))
        .background(contentSecondaryClickRegion())
        .accessibilityElement(ui::AccessibilityChildBehavior::combine)
        .accessibilityLabel("On the clipboard: " + clip.preview + ", " + footer);
}

// Needs a service: both form and the observation dereference the pointer, although operator==
// accepts null.
ui::View ClipboardWidget::body(const ui::Environment& env) const {
    // Its own observation: the equality lets clock ticks pass, a change of the list still redraws.
    return form(env).observe(*clipboard);
}

ui::View ClipboardWidget::form(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    // An empty result means there is nothing to show; the code below relies on having a latest
    // clip.
    const auto latest = clipboard->latestClip();
    if (!latest)
        return ui::VStack(ui::HorizontalAlignment::center, glanceScaled(6, pt), {
                   ui::Image::system("doc.on.clipboard").font(glanceFont(16, ui::Weight::semibold, pt)).foregroundStyle(glanceSecondaryInk(scheme)),
                   MicroLabel { "NOTHING COPIED YET", 9, ui::Weight::medium, 1.3, glanceSecondaryInk(scheme) },
               })
            .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity));

    if (span == 1) {
        ui::Views rows;
        // The list is taken once, so the loop works on one set of clips. Index 0 is marked as the
        // newest, which relies on the service keeping its newest clip first.
        const auto clips = clipboard->clips.get();
        for (std::size_t i = 0; i < clips.size(); ++i) rows.push_back(clipRow(clips[i], i == 0, env));
        ui::ScrollView scroll;
        scroll.axes = ui::ScrollAxes::vertical;
        scroll.showsIndicators = false;
        scroll.content = ui::VStack(ui::HorizontalAlignment::leading, glanceScaled(8, pt), std::move(rows))
                             .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading);
        return ui::VStack(ui::HorizontalAlignment::leading, 0, {
                   MicroLabel { "CLIPBOARD", 9, ui::Weight::medium, 1.3, glanceSecondaryInk(scheme) },
                   scrollEdgeFade(std::move(scroll), ui::Axis::vertical, 10).background(clipWheelBridge(false)).padding(ui::Edge::top, glanceScaled(9, pt)),
               })
            .padding(ui::Edge::horizontal, glanceScaled(12, pt))
            .padding(ui::Edge::vertical, glanceScaled(13, pt))
            .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::topLeading);
    }

    // The reader's closure may run after form has returned, so it captures copies of the widget,
    // the environment and the clips; capturing this could leave it with a dangling pointer.
    const ClipboardWidget self = *this;
    const Clip newest = *latest;
    const auto older = clipboard->olderClips();
    return ui::GeometryReader([self, env, pt, scheme, newest, older](const ui::GeometryProxy& proxy) -> ui::View {
        const double f = pt.factor;
        // The bounds in wideMetrics are meant for factor 1, so the proposed size is unscaled first
        // and each length is scaled again where it is used. At factor 1.5 a width of 600 is
        // measured as 400.
        const auto m = wideMetrics(unscaled(proxy.size().width, f), unscaled(proxy.size().height, f), self.span);
        const bool reduceMotion = env.get<ui::ReduceMotionKey>();
        ui::View card = self.latestClipCard(newest, env);
        // At wider spans the card stays without a click action and offers only its menu. Clicking
        // the newest clip restores it without animation, since copyAgainAnimation finds it is
        // already the latest.
        if (self.span == 2) {
            const auto service = self.clipboard;
            const auto hovered = self.hoveredID.binding();
            card = ui::View(GlanceWidgetButton { card, [service, hovered, newest, reduceMotion] { copyAgain(*service, hovered, newest, reduceMotion); } })
                       .help("On the clipboard now");
        }
        // Applied after the optional button, so the whole card, button included, is replaced and
        // faded when another clip becomes the newest. The stack that holds it below stays in
        // place.
        card = card.id(newest.id.uuidString()).transition(ui::AnyTransition::opacity());
        ui::View earlier;
        if (older.empty()) {
            earlier = ui::View(MicroLabel { "NOTHING EARLIER", 9, ui::Weight::regular, 1.0, glanceTertiaryInk(scheme) })
                          .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity));
        } else {
            ui::Views tiles;
            // Every earlier clip gets a tile, not just m.tiles of them. That count only sets the
            // tile width, so that two or three fill the visible strip and the rest are reached by
            // scrolling.
            for (const Clip& clip : older)
                tiles.push_back(self.historyTile(clip, env).frame(ui::size(scaled(m.tileWidth, f), scaled(m.tileHeight, f))));
            ui::ScrollView strip;
            strip.axes = ui::ScrollAxes::horizontal;
            strip.showsIndicators = false;
            // The content carries padding of 14 on all sides, and the frame is 28 larger each way
            // to hold it. The negative padding of 14 takes the same amount off again, so the strip
            // still occupies available by tileHeight in the row: 294.72 × 150 is laid out as
            // 266.72 × 122. The three amounts have to stay in step.
            strip.clipsContent = false;
            strip.content = ui::HStack(ui::VerticalAlignment::center, glanceScaled(6, pt), std::move(tiles)).padding(glanceScaled(14, pt));
            earlier = scrollEdgeFade(std::move(strip), ui::Axis::horizontal, 12)
                          .background(clipWheelBridge(true))
                          .frame(ui::size(scaled(m.available + 28, f), scaled(m.tileHeight + 28, f)))
                          .padding(-glanceScaled(14, pt));
        }
        return ui::HStack(ui::VerticalAlignment::center, glanceScaled(16, pt), {
                   ui::ZStack(ui::Alignment::topLeading, { card }).frame(ui::width(scaled(m.card, f))),
                   earlier,
               })
            .padding(glanceScaled(14, pt))
            .frame(ui::size(proxy.size().width, proxy.size().height));
    });
}

}
