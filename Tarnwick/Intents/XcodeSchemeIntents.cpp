/*
 * Answers the Xcode intents in spoken sentences. Four of them share one path: their arguments
 * become optional entities, the model is asked to perform the action, and the reply depends on
 * whether it accepted. The status intent takes no arguments and never reaches the model; it words
 * the state the build service last recorded. Registration builds the four from one table, with
 * stop as the exception that has only a workspace.
 */
#include "Tarnwick/Intents/XcodeSchemeIntents.hpp"

#include "Foundation/RunLoop.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Xcode/IslandRemoteService.hpp"
#include "Tarnwick/Xcode/XcodeStatusNarration.hpp"

namespace tarnwick {

namespace {
// A missing key gives no entity, which leaves the choice to the model; a key that is present gives
// one even for a name in no list, since nothing is looked up here.
template <class Entity> std::optional<Entity> xcodeArgument(const platform::IntentArguments& arguments, const char* key) {
    const auto it = arguments.find(key);
    if (it == arguments.end()) return std::nullopt;
    return Entity { it->second, it->second };
}
}

std::string XcodeSchemeIntents::performSchemeIntent(IslandViewModel& model, xcode::XcodeSchemeAction action,
                                                    const std::optional<XcodeWorkspaceEntity>& workspace,
                                                    const std::optional<XcodeSchemeEntity>& scheme,
                                                    const std::optional<XcodeRunDestinationEntity>& destination) {
    auto nameOf = [](const auto& entity) { return entity ? std::optional<std::string>(entity->name) : std::nullopt; };
    // False means the model did not take the request, and nothing below may then claim that it
    // did.
    if (!model.performRequestedXcodeAction(action, nameOf(workspace), nameOf(scheme), nameOf(destination))) return busyAnswer;
    if (action == xcode::XcodeSchemeAction::stop) {
        const std::string target = workspace ? workspace->name : model.selectedXcodeWorkspace.get().value_or("the frontmost workspace");
        return "Stop requested for " + target + ".";
    }
    // The most specific target given wins: scheme, then workspace, then the model's active scheme.
    // A build with only the workspace "Shop.xcworkspace" answers "Build requested for
    // Shop.xcworkspace.", with the full name and not the shortened title.
    const std::string target = scheme      ? scheme->name
                               : workspace ? workspace->name
                                           : model.activeXcodeScheme.get().value_or("the active scheme");
    // Test is what remains after build and run, because stop has already returned; another action
    // would also be spoken as "Test" unless it gets a case here.
    const char* verb = action == xcode::XcodeSchemeAction::build ? "Build" : action == xcode::XcodeSchemeAction::run ? "Run" : "Test";
    return std::string(verb) + " requested for " + target + ". Check the island for progress and the result.";
}

std::string XcodeSchemeIntents::status(const IslandRemoteService& service) {
    // Passes the time of the observation along with the present time, so the summary can take the
    // age of the state into account. Nothing is asked of Xcode itself.
    return xcodeStatusSpokenSummary(service.lastBuildState(), service.lastBuildStateObservedAt(), Clock::date());
}

void registerXcodeSchemeIntents(platform::IntentRegistry& registry, std::function<IslandViewModel&()> model,
                                std::function<IslandRemoteService&()> remoteService) {
    struct Row {
        const char* name;
        const char* title;
        xcode::XcodeSchemeAction action;
        const char* summary;
    };
    // The names are the ones the shortcuts table refers to. Each placeholder in a summary is the
    // key of a parameter added below, which is why stop names ${workspace}: it has no scheme.
    const Row rows[] = {
        { "BuildScheme", "Build Scheme", xcode::XcodeSchemeAction::build, "Build ${scheme}" },
        { "TestScheme", "Test Scheme", xcode::XcodeSchemeAction::test, "Test ${scheme}" },
        { "RunScheme", "Run Scheme", xcode::XcodeSchemeAction::run, "Run ${scheme}" },
        { "StopXcode", "Stop Xcode Action", xcode::XcodeSchemeAction::stop, "Stop Xcode action in ${workspace}" },
    };
    for (const auto& row : rows) {
        platform::IntentDefinition intent;
        intent.name = row.name;
        intent.title = row.title;
        intent.parameters = { { "workspace", XcodeWorkspaceEntity::nameTitle, XcodeWorkspaceEntity::typeName, true } };
        if (row.action != xcode::XcodeSchemeAction::stop) {
            intent.parameters.push_back({ "scheme", XcodeSchemeEntity::nameTitle, XcodeSchemeEntity::typeName, true });
            intent.parameters.push_back({ "destination", "Destination", XcodeRunDestinationEntity::typeName, true });
        }
        intent.parameterSummary = row.summary;
        // The action is captured by value because the rows are gone once this function returns,
        // while the intent runs later. The model function is copied, as each of the four intents
        // needs its own.
        intent.perform = [model, action = row.action](const platform::IntentArguments& arguments) {
            // Stop ignores a scheme or destination even if the arguments carry one, in line with
            // the parameters it declares.
            const bool stop = action == xcode::XcodeSchemeAction::stop;
            return XcodeSchemeIntents::performSchemeIntent(
                model(), action, xcodeArgument<XcodeWorkspaceEntity>(arguments, "workspace"),
                stop ? std::nullopt : xcodeArgument<XcodeSchemeEntity>(arguments, "scheme"),
                stop ? std::nullopt : xcodeArgument<XcodeRunDestinationEntity>(arguments, "destination"));
        };
        registry.registerIntent(std::move(intent));
    }
    platform::IntentDefinition status;
    status.name = "GetXcodeStatus";
    status.title = "Get Xcode Status";
    status.perform = [remoteService](const platform::IntentArguments&) { return XcodeSchemeIntents::status(remoteService()); };
    registry.registerIntent(std::move(status));
}

}
