#include "Tarnwick/WindowShelf/EdgeDockWindowShelfLayout.hpp"

#include <algorithm>

#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/WindowShelf/WindowShelfService.hpp"
#include "UI/Controls.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace EdgeDockWindowShelfLayout {

namespace {

constexpr double edgeShelfItemGap = 14;

double edgeShelfItemLength(const Item& item, bool isVertical) {
    switch (item.kind) {
    case Item::Kind::window: return isVertical ? 192 : item.width;
    case Item::Kind::launch: return isVertical ? 192 : 147;
    case Item::Kind::newWindow: return 32;
    case Item::Kind::divider: return 1;
    case Item::Kind::allWindows: return isVertical ? 192 : 150;
    case Item::Kind::message: return isVertical ? 200 : 320;
    }
    return 0;
}

}

std::vector<Item> items(const std::string& b, const WindowShelfService& service, bool isAllWindowsExpanded, bool isVertical) {
    if (service.selectedBundleIdentifier.get() != b) return placeholderItems(b, service, isVertical);
    switch (service.loadState.get()) {
    case WindowShelfLoadState::needsAccessibility:
    case WindowShelfLoadState::appNotRunning:
    case WindowShelfLoadState::noWindows:
    case WindowShelfLoadState::unavailable: return { Item::of(Item::Kind::message) };
    case WindowShelfLoadState::idle:
    case WindowShelfLoadState::loading: return placeholderItems(b, service, isVertical);
    case WindowShelfLoadState::ready: break;
    }
    std::vector<const WindowShelfItem*> own, others;
    for (const auto& w : service.windows.get()) (w.bundleIdentifier == b ? own : others).push_back(&w);
    const auto open = service.appOpenAction(b);
    std::vector<Item> list;
    if (open) list.push_back(Item::of(Item::Kind::launch));
    for (const auto* w : own) list.push_back(Item::window(cardWidth(*w, isVertical)));
    const bool live = !service.sampleWindows.get() || service.sampleLiveBundleIdentifiers.contains(b);
    if (live && !open) list.push_back(Item::of(Item::Kind::newWindow));
    if (!others.empty()) {
        if (!list.empty()) list.push_back(Item::of(Item::Kind::divider));
        if (isAllWindowsExpanded)
            for (const auto* w : others) list.push_back(Item::window(cardWidth(*w, isVertical)));
        else list.push_back(Item::of(Item::Kind::allWindows));
    }
    if (list.empty()) return { Item::of(Item::Kind::message) };
    return list;
}

std::vector<Item> placeholderItems(const std::string& b, const WindowShelfService& service, bool isVertical) {
    const auto count = service.windowCount(b);
    const int n = count ? std::clamp(*count, 1, 4) : 1;
    std::vector<Item> list(std::size_t(n), Item::window(isVertical ? 200 : 177));
    list.push_back(Item::of(Item::Kind::newWindow));
    list.push_back(Item::of(Item::Kind::divider));
    list.push_back(Item::of(Item::Kind::allWindows));
    return list;
}

double cardWidth(const Rect& frame, bool isVertical) {
    if (isVertical) return 200;
    const double w = frame.width(), h = frame.height();
    if (!(w > 4) || !(h > 4)) return 177;
    const double aspect = w / h;
    if (aspect < 1.02) return 153;
    if (aspect >= 1.3) return 195;
    return 150 * aspect;
}

double cardWidth(const WindowShelfItem& window, bool isVertical) { return cardWidth(window.frame, isVertical); }

double contentLength(const std::vector<Item>& list, bool isVertical) {
    if (list.empty()) return 0;
    double sum = 0;
    for (const auto& item : list) sum += edgeShelfItemLength(item, isVertical);
    return sum + edgeShelfItemGap * double(list.size() - 1) + 2;
}

double maximumLength(const Rect& screenFrame, double scale, AppDockEdge edge) {
    double w = screenFrame.width(), h = screenFrame.height();
    if (scale != 1 && scale > 0) {
        w /= scale;
        h /= scale;
    }
    if (edge == AppDockEdge::bottom) return std::min(std::max(w - 48, 0.0), 1040.0);
    return std::max(h - 80, 0.0);
}

double shellLength(double c, double m, AppDockEdge edge) {
    if (edge == AppDockEdge::bottom) return std::min(m, std::max(std::min(m, 400.0), c + 124));
    return std::min(m, std::max(c + 152, 0.0));
}

}

EdgeDockWindowShelfScrollEnds::EdgeDockWindowShelfScrollEnds(const ui::ScrollGeometry& g, AppDockEdge edge) {
    const bool horizontal = edge == AppDockEdge::bottom;
    const double offset = horizontal ? g.contentOffset.x : g.contentOffset.y;
    const double content = horizontal ? g.contentSize.width : g.contentSize.height;
    const double container = horizontal ? g.containerSize.width : g.containerSize.height;
    const double startInset = horizontal ? g.contentInsets.leading : g.contentInsets.top;
    const double endInset = horizontal ? g.contentInsets.trailing : g.contentInsets.bottom;
    const double start = -startInset;
    const double end = std::max(start, content - container + endInset);
    leading = offset > start + 1;
    trailing = offset < end - 1;
}

ui::View EdgeDockWindowShelfMessage::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    ui::Views rows;
    rows.push_back(ui::View(ui::Image::system(systemImage)).font(ui::Font::system(22 * f, ui::Weight::medium)).foregroundStyle(ui::primary.opacity(0.42)));
    rows.push_back(ui::View(ui::Text(ui::verbatim, title)).font(ui::Font::system(12.5 * f, ui::Weight::medium)).foregroundStyle(ui::primary.opacity(0.86)));
    if (!detail.empty())
        rows.push_back(ui::View(ui::Text(ui::verbatim, detail))
                           .font(ui::Font::system(10.5 * f, ui::Weight::regular))
                           .foregroundStyle(ui::primary.opacity(0.52))
                           .lineLimit(3));
    if (buttonLabel)
        rows.push_back(ui::View(ui::Button(ui::Text(ui::verbatim, *buttonLabel), [run = action] {
                           if (run) run();
                       }))
                           .environment<ui::ButtonStyleKey>(ui::buttonStyle::bordered())
                           .environment<ui::ControlSizeKey>(ui::ControlSize::small)
                           .padding(ui::Edge::top, 4 * f));
    return ui::View(ui::VStack(ui::HorizontalAlignment::center, 6 * f, std::move(rows)))
        .multilineTextAlignment(ui::TextAlignment::center)
        .padding(ui::Edge::horizontal, 12 * f)
        .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity));
}

}
