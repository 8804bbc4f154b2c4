#pragma once
#include <functional>
#include <memory>
#include <optional>

#include "Foundation/Cancellable.hpp"
#include "Platform/Event.hpp"
#include "UI/PlatformViewHost.hpp"

namespace tarnwick {

// An invisible view over a control that turns vertical scrolling over it into whole brightness steps of 2.5
// points each. While enabled it watches its window's scroll-wheel events and consumes those that fall on it
// and move more vertically than sideways, whether or not they make a whole step; others pass on.
struct BrightnessScrollBridge {
    static constexpr double pointsPerStep = 2.5;

    bool isEnabled { true };
    std::function<void(int steps)> onStep;

    // The scrolling not yet taken as steps.
    struct Accumulator {
        double remainder { 0 };
        // Adds one event's vertical delta (after a restart when a gesture begins or may begin) and takes the
        // whole steps from it, truncated towards zero.
        int add(double delta, bool restarts);
    };

    class Coordinator : public std::enable_shared_from_this<Coordinator> {
    public:
        bool isEnabled { true };
        std::function<void(int)> onStep;
        std::weak_ptr<ui::PlatformView> view;
        Cancellable monitor;
        Accumulator accumulator;

        ~Coordinator();
        void attach(const std::shared_ptr<ui::PlatformView>& view);
        // Takes the bridge's current values; the window is watched only while enabled.
        void apply(const BrightnessScrollBridge& value);
        void detach();
        // What the monitor passes on for one scroll-wheel event: none when it was consumed.
        std::optional<platform::Event> handle(const platform::Event& event);
    };

    ui::PlatformViewHost host() const;
    ui::View body(const ui::Environment&) const { return host(); }
    TARNWICK_VIEW_MODIFIERS

    // The vertical and horizontal movement of an event: its precise delta when not zero, else the plain one.
    static double verticalDelta(const platform::Event& event);
    static double horizontalDelta(const platform::Event& event);
};

}
