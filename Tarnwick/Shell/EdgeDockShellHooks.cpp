/*
 * Fills the table of callbacks through which the edge docks reach the island and its window shelf.
 * Each hook is set only while empty, so one installed earlier stays and a repeated install changes
 * nothing. The view hooks need no controller and can be installed alone; the shell hooks install
 * them first, then add the two for the practice. Window shelf services sit in one static map by
 * edge, so the practice and the dock at that edge work on the same object. The practice hook keeps
 * a reference to the controller, which must therefore outlive every call of it.
 */
#include "Tarnwick/Shell/EdgeDockShellHooks.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Tarnwick/EdgeDock/EdgeAppDockController.hpp"
#include "Tarnwick/EdgeDock/EdgeDockOuterHooks.hpp"
#include "Tarnwick/Pages/TileDragKit.hpp"
#include "Tarnwick/Presentation/AdaptiveIslandOpacity.hpp"
#include "Tarnwick/Presentation/AdaptiveIslandOpacitySurface.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Shell/IslandController.hpp"
#include "Tarnwick/WindowShelf/WindowShelfService.hpp"

namespace tarnwick {

namespace {

// The island's sampler behind the dock's view of it.
class DockSurfaceOpacitySampler final : public EdgeDockOpacitySampler, public std::enable_shared_from_this<DockSurfaceOpacitySampler> {
public:
    // The relay passes the island sampler's change signal on as this object's own. The sampler is
    // declared before the relay, so it exists when the connection is made and the relay is dropped
    // first on destruction.
    DockSurfaceOpacitySampler() : m_relay(m_opacity.objectWillChange.connect([this] { objectWillChange.emit(); })) {}

    // No target means stop, and a sampler that is not running is left alone. Otherwise the dock's
    // target is copied field by field, with the dock's surface taking the place of the island's
    // frame.
    void sample(std::optional<Target> target) override {
        if (!target) {
            if (m_opacity.isSampling()) m_opacity.stop();
            return;
        }
        AdaptiveIslandOpacity::Target island;
        island.displayID = target->displayID;
        island.islandFrame = target->surface;
        island.screenFrame = target->screenFrame;
        island.baseline = target->baseline;
        island.isDark = target->isDark;
        m_opacity.updateTarget(island);
    }
    bool isSampling() const override { return m_opacity.isSampling(); }
    double progress() const override { return m_opacity.progress.get(); }
    // Relies on shared_from_this(), so the object must be owned by a shared_ptr, as
    // makeOpacitySampler arranges.
    DockSurfaceAdaptiveOpacityKey::Value surfaces() override {
        return [self = shared_from_this()](double baseline, bool isEnabled, std::function<ui::View(double)> content) {
            // The drawn surface keeps the sampler it reads alive.
            return adaptiveSurfaceGroup(self->m_opacity, baseline, isEnabled,
                                        [self, content = std::move(content)](double progress) { return content(progress); });
        };
    }

private:
    AdaptiveIslandOpacity m_opacity;
    Cancellable m_relay;
};

std::map<AppDockEdge, std::shared_ptr<WindowShelfService>>& dockWindowShelfServices() {
    // Created on the first call and kept until the program ends, so a service outlives the dock
    // that asked for it.
    static std::map<AppDockEdge, std::shared_ptr<WindowShelfService>> services;
    return services;
}

}

std::shared_ptr<WindowShelfService> edgeDockWindowShelfService(AppDockEdge edge) {
    // Indexing adds an empty entry for a new edge, which the next line fills at once. An edge
    // present in the map therefore has a service, and the sample-windows hook relies on that when
    // it tests contains().
    auto& service = dockWindowShelfServices()[edge];
    if (!service) service = std::make_shared<WindowShelfService>();
    return service;
}

void installEdgeDockViewHooks() {
    auto& hooks = edgeDockOuterHooks();
    if (!hooks.makeOpacitySampler)
        hooks.makeOpacitySampler = []() -> std::shared_ptr<EdgeDockOpacitySampler> { return std::make_shared<DockSurfaceOpacitySampler>(); };
    if (!hooks.jiggle)
        hooks.jiggle = [](ui::View cell, bool isJiggling, std::int64_t seed, double amplitude) {
            return tileJiggle(std::move(cell), isJiggling, seed, 0, amplitude);
        };
}

void installEdgeDockShellHooks(IslandController& controller) {
    installEdgeDockViewHooks();
    auto& hooks = edgeDockOuterHooks();
    if (!hooks.showSampleWindows)
        hooks.showSampleWindows = [](AppDockEdge edge, bool sampling) {
            // Nothing to leave before the service was ever made.
            if (!sampling && !dockWindowShelfServices().contains(edge)) return;
            // Reached when sampling starts, which may create the service, or when it ends for an
            // edge that already has one.
            auto service = edgeDockWindowShelfService(edge);
            if (sampling) service->showSampleWindows(practiceSampleWindows(), practiceSampleWindowImages(), {});
            else service->clearSampleWindows();
        };
    if (!hooks.showPracticeWindows)
        hooks.showPracticeWindows = [&controller](const Tile& tile, const Rect& dockScreenFrame) {
            // A snapshot: the frames are collected in the same order, so the index found among
            // them also picks the presentation.
            const auto presentations = controller.presentations();
            std::vector<Rect> frames;
            for (const auto& p : presentations) frames.push_back(p->geometry->screenFrame);
            const auto index = EdgeAppDockController::nearestRectIndex(frames, dockScreenFrame);
            // False tells the caller that there was no island to use. Once one is found the result
            // is true, even if no pane ends up showing.
            if (!index) return false;
            IslandPresentation& presentation = *presentations[*index];
            presentation.openWindowShelf(tile);
            if (presentation.isShowingPane()) {
                // Set before the sync, so the style is worked out with the pending entry already
                // marked.
                presentation.pendingDetachedDockPaneEntry = true;
                presentation.syncPresentationStyle();
            }
            return true;
        };
}

}
