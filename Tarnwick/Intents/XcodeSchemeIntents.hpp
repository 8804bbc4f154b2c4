#pragma once
#include <functional>
#include <optional>
#include <string>

#include "Platform/Intents.hpp"
#include "Tarnwick/Intents/XcodeIntentEntities.hpp"
#include "Tarnwick/Xcode/XcodeActions.hpp"

namespace tarnwick {

class IslandRemoteService;
class IslandViewModel;

// The five Xcode intents. The four actions hand their request to the model and answer whether it was
// taken; the status intent speaks the last build state the build service recorded.
struct XcodeSchemeIntents {
    static constexpr const char* busyAnswer =
        "Tarnwick is already handling an Xcode action. Wait for it to finish or ask Tarnwick to stop it.";

    // The answer of build, run, test or stop with the entities given; the targets are read after the
    // request, so they show a selection the request made.
    static std::string performSchemeIntent(IslandViewModel& model, xcode::XcodeSchemeAction action,
                                           const std::optional<XcodeWorkspaceEntity>& workspace,
                                           const std::optional<XcodeSchemeEntity>& scheme,
                                           const std::optional<XcodeRunDestinationEntity>& destination);
    static std::string status(const IslandRemoteService& service);
};

// Registers BuildScheme, TestScheme, RunScheme, StopXcode and GetXcodeStatus with `registry`. Their
// parameters are the entities' identifiers (the names); a name the lists do not hold is handed on as it is.
void registerXcodeSchemeIntents(platform::IntentRegistry& registry, std::function<IslandViewModel&()> model,
                                std::function<IslandRemoteService&()> remoteService);

}
