/*
 * Builds the downloads detail from a list of items: the first becomes the large card, and the
 * others become rows in a fading scroll view. The static helpers decide what a press does, what
 * the texts say and how tall the list is, while the views in the unnamed namespace draw and hold
 * their own hover state. The caller's open, reveal and drag functions are passed down by copy, and
 * each is tested before use, so any of them may be empty.
 */
#include "Tarnwick/EdgeDock/EdgeDockDownloadsDetail.hpp"

#include <algorithm>

#include "Tarnwick/EdgeDock/EdgeDockContentFace.hpp"
#include "Tarnwick/EdgeDock/EdgeDockDetailChrome.hpp"
#include "Tarnwick/EdgeDock/EdgeDockFace.hpp"
#include "Tarnwick/SettingsCore/ScrollEdgeFade.hpp"
#include "UI/Controls.hpp"
#include "UI/ScrollView.hpp"
#include "UI/SymbolTable.hpp"

namespace tarnwick {

// The same pair of greens that edgeDockWidgetTint gives for downloads; change both together to
// keep them matched.
platform::Color EdgeDockDownloadsDetail::ink(bool dark) {
    return dark ? EdgeDockColor::green().resolved(true) : platform::Color::rgb(0.1, 0.5, 0.2);
}

double EdgeDockDownloadsDetail::listHeight(int rows) {
    // Without this, zero rows would come out as 36 * 0 + 2 * (0 - 1) = -2, a negative height.
    if (rows <= 0) return 0;
    const int v = std::min(rows, 5);
    double h = 36.0 * v + 2.0 * (v - 1);
    // Adds one more gap and half a row, so the cut row hints that the list scrolls. Five rows give
    // 36 * 5 + 2 * 4 = 188; six or more give 188 + 20 = 208.
    if (rows >= 6) h += 2 + 18;
    return h;
}

void EdgeDockDownloadsDetail::pressHero(const EdgeDockDownloadItem& item, const std::function<void(const EdgeDockDownloadItem&)>& open,
                                        const std::function<void(const EdgeDockDownloadItem&)>& reveal) {
    // Both choices are the same function type, so the reference binds without a copy. The test
    // below matters because calling an empty std::function throws; with no handler the press does
    // nothing.
    const auto& action = item.isInProgress ? reveal : open;
    if (action) action(item);
}

std::string EdgeDockDownloadsDetail::heroHelp(const EdgeDockDownloadItem& item) {
    return item.isInProgress ? "Show in file manager" : "Open, or drag the file out";
}

std::string EdgeDockDownloadsDetail::heroAccessibilityLabel(const EdgeDockDownloadItem& item) {
    // While in progress the press does not open, so the label reads out the name and detail
    // instead of promising "Open".
    return item.isInProgress ? item.name + ", " + item.detail : "Open " + item.name;
}

std::string EdgeDockDownloadsDetail::rowHelp(const EdgeDockDownloadItem& item) {
    return item.isInProgress ? "Show in file manager" : "Show in file manager, or drag the file out";
}

namespace {

// Chooses the picture in a fixed order: arrival glyph, thumbnail, icon, plain document. Progress
// comes first, so an item still arriving shows the glyph even if it has a thumbnail. Sizes scale
// with the tile: at 56 the arrival glyph is 34.72 and the thumbnail's corner radius 11.2. It is
// hidden from accessibility because the enclosing button has a label naming the item.
ui::View edgeDockDownloadThumb(const EdgeDockDownloadItem& item, double size, const ui::Environment& env) {
    ui::View content;
    if (item.isInProgress) {
        content = ui::View(ui::Image::system("arrow.down.circle"))
                      .font(ui::Font::system(size * 0.62))
                      .environment<ui::SymbolRenderingModeKey>(ui::SymbolRenderingMode::hierarchical)
                      .foregroundStyle(ui::ShapeStyle(EdgeDockColor::green().resolved(edgeDockDetailIsDark(env))));
    } else if (item.thumbnail) {
        // Filling can spill past the square, so the clip has to come after the frame.
        content = ui::View(ui::Image(*item.thumbnail).resizable()).scaledToFill().frame(ui::size(size, size))
                      .clipShape(ui::RoundedRectangle(size * 0.2, ui::CornerStyle::continuous));
    } else if (item.icon) {
        content = ui::View(ui::Image(*item.icon).resizable());
    } else {
        content = ui::View(ui::Image::system("doc")).font(ui::Font::system(size * 0.5)).foregroundStyle(edgeDockDetailQuiet(env));
    }
    return content.frame(ui::size(size, size)).accessibilityHidden(true);
}

// A finished download drags out of the dock as its file; one still arriving does not.
std::optional<std::function<EdgeDockDragItem()>> edgeDockDownloadDrag(const EdgeDockDownloadItem& item,
                                                                       const std::function<EdgeDockDragItem(const EdgeDockDownloadItem&)>& drag) {
    // An empty optional means no drag is offered, both without a drag function and while the item
    // is arriving.
    if (!drag || item.isInProgress) return std::nullopt;
    // Captures copies, so the closure does not depend on the view that made it; the caller's drag
    // function runs when the closure is called.
    return [drag, item] { return drag(item); };
}

// The large card holds two buttons side by side: the main area, which opens or reveals through
// pressHero and can be dragged, and a square button that reveals in either state. The hover tint
// covers both, since the hover handler sits on the outer stack.
struct EdgeDockDownloadHero {
    EdgeDockDownloadItem item;
    platform::Color ink;
    std::function<void(const EdgeDockDownloadItem&)> open;
    std::function<void(const EdgeDockDownloadItem&)> reveal;
    std::function<EdgeDockDragItem(const EdgeDockDownloadItem&)> drag;
    ui::State<bool> isHovered { false };

    ui::View body(const ui::Environment& env) const {
        std::vector<ui::View> texts {
            ui::Text(item.name).font(ui::Font::system(14, ui::Weight::semibold)).lineLimit(1).truncation(ui::Truncation::middle),
            ui::Text(item.detail).font(ui::Font::system(11)).foregroundStyle(edgeDockDetailQuiet(env)).lineLimit(1),
        };
        if (item.age) texts.push_back(ui::Text(*item.age).font(ui::Font::system(11, ui::Weight::semibold)).foregroundStyle(ui::ShapeStyle(ink)));
        ui::View label = ui::HStack(ui::VerticalAlignment::center, 12,
                                    { edgeDockDownloadThumb(item, 56, env), ui::VStack(ui::HorizontalAlignment::leading, 3, texts), ui::Spacer(0) })
                             .contentShape(ui::Rectangle());
        // The button closures take copies rather than this, as they can be called after this view
        // value is gone.
        const auto it = item;
        const auto o = open;
        const auto r = reveal;
        ui::View main = edgeDockDragOut(ui::View(ui::Button(label, [it, o, r] { EdgeDockDownloadsDetail::pressHero(it, o, r); }))
                                            .environment<ui::ButtonStyleKey>(edgeDockDetailButtonStyle())
                                            .help(EdgeDockDownloadsDetail::heroHelp(item))
                                            .accessibilityLabel(EdgeDockDownloadsDetail::heroAccessibilityLabel(item)),
                                        edgeDockDownloadDrag(item, drag));
        // Kept outside the wrapped main button, so pressing it never opens the item and it starts
        // no drag. Without a caption or a toggle state it is a plain 30 by 30 tile with a 13 point
        // glyph.
        ui::View revealButton = EdgeDockSquareButton { "magnifyingglass", "Show " + item.name + " in file manager", std::nullopt, ink,
                                                       std::nullopt, 30.0, 30, true, [it, r] {
                                                           if (r) r(it);
                                                       } };
        // The body is const, so the handler changes the hover state through a binding.
        const auto hover = isHovered.binding();
        return ui::HStack(ui::VerticalAlignment::center, 10, { main, revealButton })
            .padding(EdgeInsets { 0, 10, 0, 12 })
            .frame(ui::height(76))
            .background(ui::RoundedRectangle(14, ui::CornerStyle::continuous).fill(ui::ShapeStyle(ui::primary.opacity(isHovered.get() ? 0.09 : 0.06))))
            .onHover([hover](bool h) { hover.set(h); });
    }
    TARNWICK_VIEW_MODIFIERS
};

// One of the smaller rows. Its press reveals the item whether or not it has finished; opening is
// left to the large card. The fixed height of 36 is the figure listHeight counts with, so the two
// must change together.
struct EdgeDockDownloadRow {
    EdgeDockDownloadItem item;
    std::function<void(const EdgeDockDownloadItem&)> reveal;
    std::function<EdgeDockDragItem(const EdgeDockDownloadItem&)> drag;
    ui::State<bool> isHovered { false };

    ui::View body(const ui::Environment& env) const {
        const bool hovered = isHovered.get();
        // The trailing magnifier is made transparent instead of being left out when not hovered,
        // so it keeps its space and the name does not shift or truncate differently as the pointer
        // passes.
        ui::View label = ui::HStack(ui::VerticalAlignment::center, 10,
                                    { edgeDockDownloadThumb(item, 28, env),
                                      ui::VStack(ui::HorizontalAlignment::leading, 1,
                                                 { ui::Text(item.name).font(ui::Font::system(12, ui::Weight::medium)).lineLimit(1)
                                                       .truncation(ui::Truncation::middle),
                                                   ui::Text(item.detail).font(ui::Font::system(10.5)).foregroundStyle(edgeDockDetailQuiet(env)).lineLimit(1) }),
                                      ui::Spacer(0),
                                      ui::View(ui::Image::system("magnifyingglass")).font(ui::Font::system(10, ui::Weight::semibold))
                                          .foregroundStyle(edgeDockDetailQuiet(env)).opacity(hovered ? 1 : 0) })
                             .padding(ui::Edge::horizontal, 8)
                             .frame(ui::height(36))
                             .background(ui::RoundedRectangle(9, ui::CornerStyle::continuous).fill(ui::ShapeStyle(ui::primary.opacity(hovered ? 0.07 : 0))))
                             .contentShape(ui::Rectangle());
        const auto it = item;
        const auto r = reveal;
        const auto hover = isHovered.binding();
        return edgeDockDragOut(ui::View(ui::Button(label, [it, r] {
                                   if (r) r(it);
                               }))
                                   .environment<ui::ButtonStyleKey>(edgeDockDetailButtonStyle())
                                   .onHover([hover](bool h) { hover.set(h); })
                                   .help(EdgeDockDownloadsDetail::rowHelp(item))
                                   .accessibilityLabel(item.name + ", " + item.detail)
                                   .accessibilityHint("Shows the file in the file manager"),
                               edgeDockDownloadDrag(item, drag));
    }
    TARNWICK_VIEW_MODIFIERS
};

}

ui::View EdgeDockDownloadsDetail::body(const ui::Environment& env) const {
    if (items.empty()) return ui::VStack(ui::HorizontalAlignment::leading, 12, {});
    std::vector<ui::View> parts { EdgeDockDownloadHero { items.front(), ink(edgeDockDetailIsDark(env)), open, reveal, drag } };
    if (items.size() > 1) {
        std::vector<ui::View> rows;
        // Starts at 1 because the first item is already the large card. Each row is identified by
        // its URL rather than its position, which changes when a new download goes in front.
        for (std::size_t i = 1; i < items.size(); ++i)
            rows.push_back(ui::View(EdgeDockDownloadRow { items[i], reveal, drag }).id(items[i].id.absoluteString()));
        ui::ScrollView scroll;
        scroll.content = ui::VStack(ui::HorizontalAlignment::center, 2, rows);
        scroll.showsIndicators = false;
        // The count leaves out the large card: seven items make six rows, so the list is 208 high.
        // The row gap of 2 above and the fade of 18 here match the gap and half row in listHeight.
        parts.push_back(scrollEdgeFade(std::move(scroll), ui::Axis::vertical, 18).frame(ui::height(listHeight(int(items.size()) - 1))));
    }
    return ui::VStack(ui::HorizontalAlignment::leading, 12, parts);
}

}
