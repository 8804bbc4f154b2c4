#include "Tarnwick/Shell/IslandHitTargetView.hpp"

#include "Platform/Canvas.hpp"
#include "Platform/Path.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Shell/IslandLayout.hpp"
#include "Tarnwick/Island/IslandSpace.hpp"
#include "UI/DropDestination.hpp"
#include "UI/Root.hpp"

namespace tarnwick {

double IslandRegionView::topInset() const {
    const auto p = presentation.lock();
    return p && p->isIslandVisible() ? 4 : 0;
}

Point IslandRegionView::scaleAnchor() const {
    const double inset = topInset();
    return { bounds.midX(), m_flipped ? bounds.minY() + inset : bounds.maxY() - inset };
}

Rect IslandRegionView::localIslandRect() const {
    const auto p = presentation.lock();
    if (!p) return {};
    const Size size = p->islandSize();
    if (size.width <= 0 || size.height <= 0) return {};
    const double inset = topInset();
    const double y = m_flipped ? inset : bounds.height() - size.height - inset;
    return { (bounds.width() - size.width) * 0.5, y, size.width, size.height };
}

Point IslandRegionView::localIslandPoint(Point point) const {
    const auto p = presentation.lock();
    if (!p) return point;
    return reducedAbout(point, scaleAnchor(), p->effectiveScale());
}

std::vector<Rect> IslandRegionView::localInteractiveRects() const {
    const auto p = presentation.lock();
    if (!p) return { localIslandRect() };
    return interactiveRects(*p, localIslandRect(), m_flipped ? VerticalDirection::down : VerticalDirection::up,
                            std::nullopt, screenCount());
}

bool IslandRegionView::takes(Point point) const {
    const Point m = localIslandPoint(point);
    for (const auto& r : localInteractiveRects())
        if (r.contains(m)) return true;
    return false;
}

IslandHostingView::IslandHostingView(std::shared_ptr<platform::PanelContent> root, std::weak_ptr<IslandViewModel> m,
                                     std::weak_ptr<IslandPresentation> p)
    : IslandRegionView(true), model(std::move(m)), m_root(std::move(root)), m_takesDrags(true) {
    presentation = std::move(p);
    // What the island's own intake leaves goes to the drop destinations of the hosted views.
    if (auto hosted = std::dynamic_pointer_cast<ui::Root>(m_root)) {
        // The root lives as long as this view, which holds it and the intake.
        auto drops = std::make_shared<ui::DropDestinations>(*hosted);
        filesIntake.platform.entered = [drops](const DraggingInfo& d) { return drops->draggingEntered(d); };
        filesIntake.platform.updated = [drops](const DraggingInfo& d) { return drops->draggingUpdated(d); };
        filesIntake.platform.exited = [drops](const DraggingInfo& d) { drops->draggingExited(d); };
        filesIntake.platform.concluded = [drops](const DraggingInfo& d) { drops->concludeDragOperation(d); };
        filesIntake.platform.prepare = [drops](const DraggingInfo& d) { return drops->prepareForDragOperation(d); };
        filesIntake.platform.perform = [drops](const DraggingInfo& d) { return drops->performDragOperation(d); };
    }
}

IslandHostingView::IslandHostingView(std::shared_ptr<platform::PanelContent> root)
    : IslandRegionView(true), m_root(std::move(root)) {}

IslandHitTargetView::IslandHitTargetView(std::weak_ptr<IslandViewModel> m, std::weak_ptr<IslandPresentation> p)
    : IslandRegionView(false), model(std::move(m)) {
    presentation = std::move(p);
}

void IslandHitTargetView::addSubviews(std::shared_ptr<IslandMouseShieldView> shield,
                                      std::shared_ptr<IslandHostingView> hosting) {
    if (m_hosting && m_hosting->root()) m_hosting->root()->needsDisplay = nullptr;
    m_shield = std::move(shield);
    m_hosting = std::move(hosting);
    // The hosted views ask for drawing through the panel, which only knows this view.
    if (m_hosting && m_hosting->root()) m_hosting->root()->needsDisplay = [this] {
        if (needsDisplay) needsDisplay();
    };
}

IslandHitTargetView::~IslandHitTargetView() {
    if (m_hosting && m_hosting->root()) m_hosting->root()->needsDisplay = nullptr;
}

IslandHitTargetView::Target IslandHitTargetView::hitTarget(Point point) const {
    if (!takes(point)) return Target::none;
    // Front-most first: the hosting view covers the panel and answers by the same rule in flipped space.
    if (m_hosting) {
        const Point flipped { point.x, bounds.height() - point.y };
        if (m_hosting->takes(flipped)) return Target::hosting;
    }
    if (const auto shield = shieldView.lock(); shield && shield->frame.contains(point)) return Target::shield;
    return Target::self;
}

void IslandHitTargetView::layoutSubviews() {
    const auto shield = shieldView.lock();
    if (!shield) return;
    const auto p = presentation.lock();
    const double s = p ? p->effectiveScale() : 1;
    const Point anchor = p ? scaleAnchor() : Point {};
    Rect r = localIslandRect();
    if (s != 1) r = { anchor.x + s * (r.minX() - anchor.x), anchor.y + s * (r.minY() - anchor.y), r.width() * s,
                      r.height() * s };
    shield->frame = r;
}

void IslandHitTargetView::layout(Size size) {
    bounds = { { 0, 0 }, size };
    if (m_hosting) {
        m_hosting->bounds = bounds;
        if (m_hosting->root()) m_hosting->root()->layout(size);
    }
    layoutSubviews();
}

void IslandHitTargetView::draw(platform::Canvas& canvas) {
    platform::PanelContent* root = m_hosting ? m_hosting->root().get() : nullptr;
    // A frame drawn over what the canvas kept draws no shield: its pixels are among those kept, and its fill would
    // clear them first.
    if (root && root->drawOverKept(canvas)) return;
    // Behind the content: never fully transparent over the island body, so the body always takes its clicks.
    if (const auto shield = shieldView.lock(); shield && !shield->frame.isEmpty()) {
        const Rect& f = shield->frame;
        canvas.fill(platform::Path::rect({ f.minX(), bounds.height() - f.maxY(), f.width(), f.height() }),
                    platform::Color { 0, 0, 0, IslandMouseShieldView::alpha });
    }
    if (root) root->draw(canvas);
}

Rect IslandHitTargetView::damage(const Rect& bounds) {
    return m_hosting && m_hosting->root() ? m_hosting->root()->damage(bounds) : Rect {};
}

// The shield leaves no pixel, so the content's outline is the panel's.
std::optional<platform::Path> IslandHitTargetView::outline() {
    if (!m_hosting || !m_hosting->root()) return platform::Path {};
    return m_hosting->root()->outline();
}

bool IslandHitTargetView::hitTest(Point point) const {
    return hitTarget({ point.x, bounds.height() - point.y }) != Target::none;
}

platform::DragDestination* IslandHitTargetView::dragDestination() {
    return m_hosting ? m_hosting->dragDestination() : nullptr;
}

bool IslandHitTargetView::handle(const platform::Event& event) {
    // Whatever reaches the island's own views ends here: the content first, then the empty handlers.
    if (m_hosting && m_hosting->root()) m_hosting->root()->handle(event);
    return true;
}

}
