/*
 * Draws the clipboard detail and times its "Copied" mark. `body` turns the first clip into a large
 * hero tile and the rest into small tiles in a scrolling grid, whose height comes from
 * `gridHeight` and grows once the user scrolls. Each tile picks its layout from the clip's
 * thumbnail or kind, then wraps it in a button that calls `copy` and, when `drag` is set, in a
 * drag source. The mark lives apart from the views: it holds the current id and reports through
 * `changed`, while the view only compares the `copiedID` it is given with each clip's id.
 */
#include "Tarnwick/EdgeDock/EdgeDockClipboardDetail.hpp"

#include <cmath>

#include "Tarnwick/EdgeDock/EdgeDockContentFace.hpp"
#include "Tarnwick/EdgeDock/EdgeDockDetailChrome.hpp"
#include "Tarnwick/EdgeDock/EdgeDockFace.hpp"
#include "UI/Controls.hpp"
#include "UI/ScrollView.hpp"
#include "UI/SymbolTable.hpp"
#include "UI/Transaction.hpp"
#include "Tarnwick/SettingsCore/ScrollEdgeFade.hpp"

namespace tarnwick {

// The id is stored before `changed` runs, so a listener that reads `current()` sees the new clip.
// Copying clip B while A is still marked moves the mark to B at once; A's wait then finds another
// id and leaves B's mark alone.
void EdgeDockCopiedMark::mark(const Uuid& id) {
    m_current = id;
    if (changed) changed();
    // Waits that have finished are dropped here, so the list does not grow with each copy. Those
    // still pending must stay, because the list holds on to them until they fire.
    std::erase_if(m_waits, [](const WorkItem& w) { return !w.isPending(); });
    m_waits.push_back(m_main.after(duration, [this, id] {
        if (m_current != id) return;
        m_current.reset();
        if (changed) changed();
    }));
}

// Rows are the count divided by three, rounded up: 7 tiles give (7 + 2) / 3 = 3 rows, naturally 3
// * 72 + 2 * 8 = 232. Collapsed, that is capped at 182, which is two rows (152), a gap of 8 and 22
// of the third row. Expanded, it shows all 232, and the cap of 342 applies only from five rows on.
// The 72 and 8 must match the tile height and row spacing used in `body`.
double EdgeDockClipboardDetail::gridHeight(int n, bool expanded) {
    if (n <= 0) return 0;
    const int rows = (n + 2) / 3;
    const double natural = rows * 72.0 + (rows - 1) * 8.0;
    if (expanded) return rows > 4 ? 342 : natural;
    return rows > 2 ? 182 : natural;
}

// A preview that does not parse, or that has no host, returns with both parts unset, and the link
// tile then shows the raw preview. A path is thus never given without a host. The bare path "/" is
// one character long and is left out, while "/a" is kept.
EdgeDockClipboardDetail::LinkParts EdgeDockClipboardDetail::linkParts(const std::string& preview) {
    LinkParts parts;
    const auto url = Url::parse(preview);
    if (!url) return parts;
    if (auto host = url->host(); host && !host->empty()) {
        if (host->starts_with("www.")) host = host->substr(4);
        parts.host = *host;
    }
    if (!parts.host) return parts;
    if (const std::string path = url->path(); path.size() >= 2) parts.path = path;
    return parts;
}

// Weighs the channels by how bright they look and ignores alpha. Pure green gives 0.7152 and gets
// black text; pure red gives 0.2126 and gets white. A missing swatch counts as the fallback grey,
// about 0.56, and so gets white. The grey must stay the same as the one the colour tile paints.
platform::Color EdgeDockClipboardDetail::contrastColor(const std::optional<platform::Color>& swatch) {
    const platform::Color c = swatch.value_or(platform::Color::rgb(0.557, 0.557, 0.576));
    const double luminance = 0.2126 * c.red + 0.7152 * c.green + 0.0722 * c.blue;
    return luminance > 0.6 ? platform::Color::white(0, 0.78) : platform::Color::white(1, 0.92);
}

namespace {

// The dark form has fixed white on black, so it stays readable over a picture or any swatch; the
// other form takes its colours from the widget's tint and sits on the plain plate.
ui::View edgeDockClipBadge(bool darkForm, const platform::Color& ink) {
    return ui::Text("On clipboard")
        .font(ui::Font::system(9.5, ui::Weight::bold))
        .tracking(0.6)
        .textCase(ui::TextCase::uppercase)
        .foregroundStyle(darkForm ? ui::ShapeStyle(platform::Color::white(1, 0.92)) : ui::ShapeStyle(ink))
        .padding(EdgeInsets { 3, 8, 3, 8 })
        .background(ui::Capsule(ui::CornerStyle::continuous)
                        .fill(darkForm ? ui::ShapeStyle(platform::Color::white(0, 0.55)) : ui::ShapeStyle(ink.multipliedAlpha(0.14))));
}

ui::View edgeDockClipAgeBadge(const std::string& age) {
    // Without an age nothing is drawn, since the padding and background would otherwise leave an
    // empty pill.
    if (age.empty()) return ui::EmptyView();
    return ui::Text(age)
        .font(ui::Font::system(9.5, ui::Weight::semibold).monospacedDigit())
        .foregroundStyle(ui::ShapeStyle(platform::Color::white(1, 0.92)))
        .padding(EdgeInsets { 1, 5, 1, 5 })
        .background(ui::RoundedRectangle(6, ui::CornerStyle::continuous).fill(ui::ShapeStyle(platform::Color::white(0, 0.58))));
}

// The hero joins source and age with a middle dot, and the dot appears only when both are there:
// "Notes" and "2m" give "Notes · 2m", an age alone gives "2m". Small tiles name the source by its
// icon only.
ui::View edgeDockClipFooter(const EdgeDockClipItem& item, bool hero, const ui::ShapeStyle& style) {
    std::vector<ui::View> row;
    if (item.sourceIcon) row.push_back(ui::View(ui::Image(*item.sourceIcon).resizable()).frame(ui::size(hero ? 14 : 12, hero ? 14 : 12)));
    std::string text;
    if (hero) {
        if (item.source && !item.source->empty()) text = *item.source;
        if (!item.age.empty()) text += (text.empty() ? "" : " \u00B7 ") + item.age;
    } else {
        text = item.age;
    }
    row.push_back(ui::Text(text).lineLimit(1));
    return ui::HStack(ui::VerticalAlignment::center, 4, row).font(ui::Font::system(hero ? 11 : 9.5)).foregroundStyle(style);
}

// The copy feedback over a tile: "Copied" in green once copied, else "Copy" while hovered; takes no hits.
ui::View edgeDockClipFeedback(bool isCopied, double radius, const ui::Environment& env) {
    const auto green = ui::ShapeStyle(EdgeDockColor::green().resolved(edgeDockDetailIsDark(env)));
    return ui::RoundedRectangle(radius, ui::CornerStyle::continuous)
        .fill(ui::ShapeStyle(platform::Color::white(0, 0.5)))
        .overlay(ui::VStack(ui::HorizontalAlignment::center, 4,
                            { ui::View(ui::Image::system(isCopied ? "checkmark" : "doc.on.doc")).font(ui::Font::system(13, ui::Weight::semibold)),
                              ui::Text(isCopied ? "Copied" : "Copy").font(ui::Font::system(10.5, ui::Weight::semibold)) })
                     .foregroundStyle(isCopied ? green : ui::ShapeStyle(platform::Color::white(1))))
        .allowsHitTesting(false);
}

// One clip's tile, large or small. `body` of the detail fills it by position, so the order of the
// fields up to `drag` matters; the hover state comes last and keeps its default.
struct EdgeDockClipTile {
    EdgeDockClipItem item;
    bool isHero { false };
    platform::Color ink;
    bool isCopied { false };
    std::function<void(const EdgeDockClipItem&)> copy;
    std::function<EdgeDockDragItem(const EdgeDockClipItem&)> drag;
    ui::State<bool> isHovered { false };

    // Shared by the clip shape, the hit area and the feedback overlay, so their corners coincide.
    double radius() const { return isHero ? 14 : 10; }

    ui::View content(const ui::Environment& env) const {
        const bool hero = isHero;
        const ui::ShapeStyle quiet = edgeDockDetailQuiet(env);
        // A thumbnail wins over the kind: a clip that has one is drawn as a picture and the switch
        // below is not reached.
        if (item.thumbnail) {
            // Layers are drawn from back to front, so the picture must come before the shade and
            // the texts. It fills the tile from its top edge, and what overflows is clipped.
            std::vector<ui::View> layers {
                ui::Color::gray(0, 0.35),
                ui::View(ui::Image(*item.thumbnail).resizable()).scaledToFill()
                    .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::top).clipped(),
            };
            if (hero) {
                // A strip 72 high at the foot fades from clear to nearly black, so the white title
                // and footer stay readable on a bright picture. The second, unlimited frame is
                // what moves the strip to the bottom.
                layers.push_back(ui::View(ui::LinearGradient { ui::Gradient::colors({ ui::Color::gray(0, 0), ui::Color::gray(0, 0.84) }) })
                                     .frame(ui::height(72))
                                     .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::bottom));
                layers.push_back(ui::VStack(ui::HorizontalAlignment::leading, 3,
                                            { ui::Text(item.preview).font(ui::Font::system(13, ui::Weight::semibold))
                                                  .foregroundStyle(ui::ShapeStyle(platform::Color::white(1)))
                                                  .lineLimit(1).truncation(ui::Truncation::middle),
                                              edgeDockClipFooter(item, true, ui::ShapeStyle(platform::Color::white(1, 0.75))) })
                                     .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading)
                                     .padding(EdgeInsets { 0, 12, 10, 12 })
                                     .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::bottomLeading));
                layers.push_back(edgeDockClipBadge(true, ink).padding(8).frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::topLeading));
            } else {
                if (item.sourceIcon)
                    layers.push_back(ui::View(ui::Image(*item.sourceIcon).resizable()).frame(ui::size(14, 14))
                                         .shadow(ui::Color::gray(0, 0.55), 1.5, 0, 0.5)
                                         .padding(6)
                                         .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::bottomLeading));
                layers.push_back(edgeDockClipAgeBadge(item.age).padding(5).frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::topTrailing));
            }
            return ui::ZStack(layers);
        }
        using Kind = EdgeDockClipItem::Kind;
        // The order counts: padding first, then the frame that stretches to the whole tile, then
        // the background. A background set earlier would cover only the column and not the tile.
        const auto columnOn = [](ui::View column, double pad, ui::View background) {
            return column.padding(pad).frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::topLeading).background(background);
        };
        const ui::View plate = ui::Rectangle().fill(ui::ShapeStyle(ui::primary.opacity(0.07)));
        switch (item.kind) {
        case Kind::text: {
            std::vector<ui::View> col;
            if (hero) col.push_back(edgeDockClipBadge(false, ink).padding(ui::Edge::bottom, 8));
            col.push_back(ui::Text(item.preview).font(ui::Font::system(hero ? 13 : 10.5, ui::Weight::medium)).lineLimit(3)
                              .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading));
            // The spacer takes up the free height and so keeps the footer at the bottom, at least
            // 4 below the text.
            col.push_back(ui::Spacer(4));
            col.push_back(edgeDockClipFooter(item, hero, quiet));
            return columnOn(ui::VStack(ui::HorizontalAlignment::leading, 0, col), hero ? 12 : 8, plate);
        }
        case Kind::link: {
            const auto parts = EdgeDockClipboardDetail::linkParts(item.preview);
            std::vector<ui::View> col;
            // This column has a spacing of 3, so padding of 5 gives the same gap of 8 under the
            // badge as the text tile, whose column has no spacing.
            if (hero) col.push_back(edgeDockClipBadge(false, ink).padding(ui::Edge::bottom, 5));
            std::vector<ui::View> line;
            if (hero) line.push_back(ui::View(ui::Image::system("link")).font(ui::Font::system(11, ui::Weight::semibold)));
            line.push_back(ui::Text(parts.host.value_or(item.preview)).lineLimit(1).minimumScaleFactor(0.85));
            col.push_back(ui::HStack(ui::VerticalAlignment::center, 4, line)
                              .font(ui::Font::system(hero ? 15 : 10.5, ui::Weight::semibold))
                              .foregroundStyle(ui::ShapeStyle(edgeDockDetailIsDark(env) ? platform::Color::rgb(0.255, 0.612, 1.0)
                                                                                         : platform::Color::rgb(0.0, 0.408, 0.855))));
            // Cutting the path in the middle keeps both its start and its last part in view.
            if (parts.path)
                col.push_back(ui::Text(*parts.path).font(ui::Font::system(hero ? 11.5 : 10)).foregroundStyle(quiet).lineLimit(1)
                                  .truncation(ui::Truncation::middle));
            col.push_back(ui::Spacer(4));
            col.push_back(edgeDockClipFooter(item, hero, quiet));
            return columnOn(ui::VStack(ui::HorizontalAlignment::leading, 3, col), hero ? 12 : 8, plate);
        }
        case Kind::color: {
            // The background falls back to the same grey that `contrastColor` assumes for a
            // missing colour, so the text is chosen for the colour really painted.
            const platform::Color swatch = item.color.value_or(platform::Color::rgb(0.557, 0.557, 0.576));
            const platform::Color contrast = EdgeDockClipboardDetail::contrastColor(item.color);
            std::vector<ui::View> col;
            if (hero) col.push_back(edgeDockClipBadge(true, ink).padding(ui::Edge::bottom, 8));
            col.push_back(ui::Text(item.preview).font(ui::Font::system(hero ? 15 : 10.5, ui::Weight::bold, ui::FontDesign::monospaced))
                              .textCase(ui::TextCase::uppercase).foregroundStyle(ui::ShapeStyle(contrast)));
            col.push_back(ui::Spacer(4));
            col.push_back(edgeDockClipFooter(item, hero, ui::ShapeStyle(contrast.multipliedAlpha(0.85))));
            return columnOn(ui::VStack(ui::HorizontalAlignment::leading, 0, col), hero ? 12 : 8, ui::Color(swatch));
        }
        case Kind::file:
        case Kind::image: {
            // Image clips come here only without a thumbnail. The clip's own icon is preferred,
            // with a general symbol when it has none.
            ui::View icon = item.icon ? ui::View(ui::Image(*item.icon).resizable()).scaledToFit()
                                      : ui::View(ui::Image::system(item.kind == Kind::image ? "photo" : "doc"))
                                            .font(ui::Font::system(hero ? 28 : 18)).foregroundStyle(quiet);
            ui::View column = ui::VStack(ui::HorizontalAlignment::center, hero ? 8 : 4,
                                         { icon.frame(ui::size(hero ? 52 : 32, hero ? 52 : 32)),
                                           ui::Text(item.preview).font(ui::Font::system(hero ? 12.5 : 9.5, ui::Weight::medium)).lineLimit(1)
                                               .truncation(ui::Truncation::middle) })
                                  .padding(8)
                                  .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity))
                                  .background(plate);
            // The hero carries the badge in this corner and small tiles the age. This layout has
            // no footer, so a hero file shows neither source nor age.
            ui::View corner = hero ? edgeDockClipBadge(false, ink).padding(8).frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::topLeading)
                                   : edgeDockClipAgeBadge(item.age).padding(5).frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::topTrailing);
            return ui::ZStack({ column, corner });
        }
        }
        // Each case above returns, so only a kind that no case names would end here, as an empty
        // tile.
        return ui::EmptyView();
    }

    ui::View body(const ui::Environment& env) const {
        const auto shape = ui::RoundedRectangle(radius(), ui::CornerStyle::continuous);
        ui::View label = content(env).clipShape(shape).contentShape(shape);
        // The copied state is passed on and outranks hovering: a tile just pressed reads "Copied"
        // even with the pointer still over it.
        if (isCopied || isHovered.get()) label = label.overlay(edgeDockClipFeedback(isCopied, radius(), env));
        const auto hover = isHovered.binding();
        // The closures below hold their own copies of the clip and the callbacks, because they can
        // run after this tile value is gone.
        auto act = copy;
        auto it = item;
        std::optional<std::function<EdgeDockDragItem()>> dragged;
        // Left unset when no drag callback was given, since calling an empty function object would
        // throw. The clip is bound in, so the drag side needs no argument.
        if (drag) dragged = [d = drag, it] { return d(it); };
        return edgeDockDragOut(ui::View(ui::Button(label, [act, it] {
                                   if (act) act(it);
                               }))
                                   .environment<ui::ButtonStyleKey>(edgeDockDetailButtonStyle())
                                   .onHover([hover](bool h) { hover.set(h); })
                                   .help(item.preview)
                                   .accessibilityLabel((isHero ? "On the clipboard: " : "Copy ") + item.preview),
                               std::move(dragged));
    }
    TARNWICK_VIEW_MODIFIERS
};

}

ui::View EdgeDockClipboardDetail::body(const ui::Environment& env) const {
    const platform::Color ink = edgeDockWidgetTint(EdgeDockWidget::clipboard, env.get<ui::ColorSchemeKey>());
    // The empty list has to return here, because `items.front()` below needs at least one clip.
    if (items.empty())
        return ui::VStack(ui::HorizontalAlignment::leading, 12,
                          { EdgeDockDetailEmpty { "doc.on.clipboard", "Ready when you copy", "Recent text, links, and images will appear here.", ink } });
    // At most the tiles whose id equals `copiedID` show the confirmation; with no id set, none
    // does.
    const auto tile = [&](const EdgeDockClipItem& item, bool hero) {
        return EdgeDockClipTile { item, hero, ink, copiedID && *copiedID == item.id, copy, drag };
    };
    std::vector<ui::View> rows { ui::View(tile(items.front(), true)).frame(ui::maxWidth(ui::infinity).height(124)) };
    if (items.size() > 1) {
        std::vector<ui::View> cells;
        // Starts at 1 because the first clip is already the hero. The id ties a tile to its clip,
        // not to its place, which shifts as new clips arrive in front.
        for (std::size_t i = 1; i < items.size(); ++i)
            cells.push_back(ui::View(tile(items[i], false)).frame(ui::maxWidth(ui::infinity).height(72)).id(items[i].id.uuidString()));
        const std::vector<ui::GridItem> columns(3, ui::GridItem::flexible(10).withSpacing(8));
        ui::ScrollView scroll;
        scroll.content = ui::LazyVGrid(columns, ui::HorizontalAlignment::center, 8, cells);
        scroll.showsIndicators = false;
        // A binding, not a copy of the state: the closure is copied again as the scroll view is built.
        const auto expanded = isExpanded.binding();
        scroll.onScrollGeometryChange = [expanded](const ui::ScrollGeometry& g) {
            // Offset plus top inset is the distance scrolled from rest, so the inset does not
            // count as scrolling. More than 4 expands the grid, which keeps tiny movements from
            // doing so. The check on `expanded` stops later scroll reports from starting the
            // animation again, and nothing here collapses the grid.
            if (g.contentOffset.y + g.contentInsets.top > 4 && !expanded.get())
                ui::withAnimation(ui::Animation::spring(0.32, 1, 0), [&] { expanded.set(true); });
        };
        rows.push_back(scrollEdgeFade(std::move(scroll), ui::Axis::vertical, 18)
                           .frame(ui::height(gridHeight(int(items.size()) - 1, isExpanded.get()))));
    }
    return ui::VStack(ui::HorizontalAlignment::leading, 12, rows);
}

}
