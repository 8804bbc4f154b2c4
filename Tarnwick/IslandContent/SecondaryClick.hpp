#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "UI/PlatformViewHost.hpp"

namespace tarnwick::platform {
class Event;
}

namespace tarnwick {

// Marks an area whose right clicks belong to the views in it: the island controller asks
// `handleRightMouseDown` first and leaves a click in a live region alone. Its backing view never takes a
// click itself. The registry is process-wide, weak, and pruned as it is used.
struct SecondaryClickRegion {
    struct Coordinator {
        std::weak_ptr<ui::PlatformView> view;
    };
    struct WeakRegion {
        std::weak_ptr<Coordinator> coordinator;
    };
    class PassthroughView final : public ui::PlatformView {
    public:
        bool takesClicks() const override { return false; }
    };

    // A right mouse down inside a live region.
    static bool handleRightMouseDown(const platform::Event& event);
    // Registering first drops the coordinator's old entry, so one coordinator never has two.
    static void registerCoordinator(const std::shared_ptr<Coordinator>& coordinator, const std::shared_ptr<ui::PlatformView>& view);
    static void unregister(const Coordinator& coordinator);
    static const std::vector<WeakRegion>& registry() { return regions(); }

    ui::PlatformViewHost host() const;
    ui::View body(const ui::Environment&) const { return host(); }
    TARNWICK_VIEW_MODIFIERS

private:
    static std::vector<WeakRegion>& regions();
};

// Takes a right click for itself: a local monitor sees the click before the island, runs `action`, and
// swallows the click when `acceptsEvent` and `action` both say yes, recording its number so the island's
// own deferred handling of it does nothing.
struct SecondaryClickTarget {
    std::function<bool(const platform::Event&)> acceptsEvent {};
    std::function<bool()> action {};

    struct Coordinator : std::enable_shared_from_this<Coordinator> {
        std::function<bool()> action;
        std::function<bool(const platform::Event&)> acceptsEvent;
        std::weak_ptr<ui::PlatformView> view;
        Cancellable monitor;

        void attach(const std::shared_ptr<ui::PlatformView>& view);
        void detach();
        // What the monitor passes on: the event, or none when it was swallowed.
        std::optional<platform::Event> handle(const platform::Event& event);
    };

    // The number of the last right mouse down a target swallowed.
    static inline std::int64_t lastConsumedEventNumber { -1 };

    ui::PlatformViewHost host() const;
    ui::View body(const ui::Environment&) const { return host(); }
    TARNWICK_VIEW_MODIFIERS
};

}
