#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Cancellable.hpp"

namespace tarnwick::platform {
class Menu;
}

namespace tarnwick {

class IslandPresentation;

// The subscriptions that turn changes of the model, the display settings and the islands into layouts.
struct IslandControllerBindings {
    CancellableSet modelCancellables;
    CancellableSet presentationCancellables;
    CancellableSet mirrorCancellables;
    // True for the length of one mirror pass.
    bool isApplyingMirror { false };
    // Panel layouts so far, with and without animation: what a burst of changes costs.
    std::uint64_t animatedLayouts { 0 };
    std::uint64_t plainLayouts { 0 };
};

// What the communication routing keeps between calls.
struct IslandControllerCommunication {
    // Menus (and their submenus) opened from an island's header and still tracking, by the menu's identity.
    std::map<const platform::Menu*, std::weak_ptr<IslandPresentation>> headerTrackingMenus;
    // The communication whose dismissal the islands hold.
    std::optional<std::string> headerHeldCommunicationID;
};

}
