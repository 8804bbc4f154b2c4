#pragma once
#include <memory>
#include <vector>

#include "Foundation/Geometry.hpp"
#include "Platform/PanelContent.hpp"
#include "Tarnwick/Shell/FilesDragIntake.hpp"

namespace tarnwick {

class IslandPresentation;
class IslandViewModel;

// The island hit test in a view's own coordinates, shared by the hit-target and hosting views. Every value is
// derived from the presentation on each use; without one the island is the zero rectangle.
class IslandRegionView {
public:
    explicit IslandRegionView(bool flipped) : m_flipped(flipped) {}
    virtual ~IslandRegionView() = default;

    std::weak_ptr<IslandPresentation> presentation;
    Rect bounds;

    bool isFlipped() const { return m_flipped; }
    // The island body: centred, hanging from the top edge, 4 pt down while the island shows anything.
    Rect localIslandRect() const;
    // A point brought into the island's unscaled space about the top centre (less the inset).
    Point localIslandPoint(Point p) const;
    std::vector<Rect> localInteractiveRects() const;
    // Whether a point of this view lies in the island's interactive places.
    bool takes(Point p) const;

protected:
    double topInset() const;
    Point scaleAnchor() const;

private:
    bool m_flipped;
};

// The nearly transparent layer over the island body; clicks on it end there.
struct IslandMouseShieldView {
    Rect frame;
    static constexpr double alpha = 0.001;
};

// The view that carries the island's content; flipped, front-most, covering the whole panel.
class IslandHostingView : public IslandRegionView {
public:
    // Registers the Files intake as the panel's drop destination.
    IslandHostingView(std::shared_ptr<platform::PanelContent> root, std::weak_ptr<IslandViewModel> model,
                      std::weak_ptr<IslandPresentation> presentation);
    // Without an island: takes no drags.
    explicit IslandHostingView(std::shared_ptr<platform::PanelContent> root);

    std::weak_ptr<IslandViewModel> model;
    const std::shared_ptr<platform::PanelContent>& root() const { return m_root; }
    // True from the moment the Files intake takes a drag until it exits or concludes.
    bool handlesFilesIntakeDrag { false };
    // Every first click is delivered, not swallowed by activation.
    bool acceptsFirstMouse() const { return true; }
    // The panel's drop destination for file URLs.
    FilesDragIntake filesIntake { *this };
    // What drags over the panel reach; none when the view did not register for them.
    platform::DragDestination* dragDestination() { return m_takesDrags ? &filesIntake : nullptr; }

private:
    std::shared_ptr<platform::PanelContent> m_root;
    bool m_takesDrags { false };
};

// The content of every island panel, unflipped (y up): the shield behind, the hosting view in front. Outside
// the island's interactive places nothing of the panel takes a click.
class IslandHitTargetView final : public platform::PanelContent, public IslandRegionView {
public:
    enum class Target { none, hosting, shield, self };

    IslandHitTargetView(std::weak_ptr<IslandViewModel> model, std::weak_ptr<IslandPresentation> presentation);
    ~IslandHitTargetView() override;

    std::weak_ptr<IslandViewModel> model;
    std::weak_ptr<IslandMouseShieldView> shieldView;

    void addSubviews(std::shared_ptr<IslandMouseShieldView> shield, std::shared_ptr<IslandHostingView> hosting);
    IslandHostingView* hostingView() const { return m_hosting.get(); }

    // Who takes a point given in this view's own (unflipped) coordinates.
    Target hitTarget(Point p) const;
    // Places the shield over the island body, magnified by the island's scale about the anchor.
    void layoutSubviews();

    // Panel content: points arrive top left, y down.
    void layout(Size size) override;
    void draw(platform::Canvas& canvas) override;
    Rect damage(const Rect& bounds) override;
    std::optional<platform::Path> outline() override;
    bool hitTest(Point point) const override;
    bool handle(const platform::Event& event) override;
    // The hosting view's: it is front-most and covers the panel.
    platform::DragDestination* dragDestination() override;

private:
    std::shared_ptr<IslandMouseShieldView> m_shield;
    std::shared_ptr<IslandHostingView> m_hosting;
};

}
