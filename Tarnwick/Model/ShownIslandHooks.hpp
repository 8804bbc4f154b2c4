#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Uuid.hpp"
#include "Tarnwick/Island/EarSlot.hpp"

namespace tarnwick {

class IslandPresentation;

// What the model reads of and asks of the islands that `islandPresentations` lists. The presentation stands
// above the model, so it installs these when the first one is made; without a presentation there is no island
// to ask.
struct ShownIslandHooks {
    static inline std::function<std::optional<EarSlot>(const IslandPresentation&)> activeCrownSlot;
    // Calls `changed` after each later change of the island's crown slot.
    static inline std::function<Cancellable(IslandPresentation&, std::function<void()> changed)> observeCrownSlot;
    // The open page's raw value while the island is expanded; none while it is compact.
    static inline std::function<std::optional<std::int64_t>(const IslandPresentation&)> expandedPage;
    static inline std::function<void(IslandPresentation&)> collapseAfterWindowSelection;
    // Ends the island's settings accessory preview if it is the one of that request.
    static inline std::function<void(IslandPresentation&, const Uuid& requestID)> endSettingsAccessoryPreview;
    static inline std::function<void(IslandPresentation&, const Uuid& requestID, std::optional<std::string> accessoryID)>
        resolveSettingsAccessoryPreview;
};

}
