#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Platform/Event.hpp"
#include "UI/PlatformViewHost.hpp"

namespace tarnwick {

// An invisible view behind a pane that pages sideways: a notched mouse wheel over it calls the pane back
// and, when asked, turns vertical wheel motion into horizontal before the application handles it. The
// island's scroll handling asks `route` whether a wheel event falls on a bridge that owns its pane's swipes.
struct HorizontalMouseWheelBridge {
    bool isEnabled { true };
    bool ownsPaneSwipe { false };
    bool mapsMouseWheelHorizontally { true };
    std::function<void()> onWheel;

    class Coordinator : public std::enable_shared_from_this<Coordinator> {
    public:
        bool isEnabled { true };
        bool ownsPaneSwipe { false };
        bool mapsMouseWheelHorizontally { true };
        std::function<void()> onWheel;
        std::weak_ptr<ui::PlatformView> view;
        Cancellable monitor;

        ~Coordinator();
        void attach(const std::shared_ptr<ui::PlatformView>& view);
        void detach();
        bool accepts(const platform::Event& event) const;
        // What the local monitor passes on for one scroll-wheel event.
        platform::Event handle(const platform::Event& event);
    };

    // The view's life through the view layer's wrapped platform view.
    ui::PlatformViewHost host() const;
    void copyInto(Coordinator& coordinator) const;

    static std::optional<platform::Event> route(const platform::Event& event);
    static platform::Event horizontalized(const platform::Event& event);
    // Registered coordinators, oldest first, gone ones included until they are swept.
    static std::size_t registeredCount();
};

}
