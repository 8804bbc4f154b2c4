#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Intents.hpp"

namespace tarnwick {

class IslandViewModel;

// The Xcode context as App Intents entities: a workspace, a scheme and a run destination, each identified by
// its name as the view model lists it. The prefixes name the on-screen annotations of the Xcode menus.
struct XcodeWorkspaceEntity {
    static constexpr const char* prefix = "xcode.workspace.";
    static constexpr const char* typeName = "XcodeWorkspaceEntity";
    static constexpr const char* typeDisplayName = "Xcode Workspace";
    static constexpr const char* nameTitle = "Workspace";
    std::string id, name;
    // The name without ".xcworkspace" or ".xcodeproj" (the first that ends it, exact case).
    std::string title() const;
    bool operator==(const XcodeWorkspaceEntity&) const = default;
};
struct XcodeSchemeEntity {
    static constexpr const char* prefix = "xcode.scheme.";
    static constexpr const char* typeName = "XcodeSchemeEntity";
    static constexpr const char* typeDisplayName = "Xcode Scheme";
    static constexpr const char* nameTitle = "Scheme";
    std::string id, name;
    const std::string& title() const { return name; }
    bool operator==(const XcodeSchemeEntity&) const = default;
};
struct XcodeRunDestinationEntity {
    static constexpr const char* prefix = "xcode.destination.";
    static constexpr const char* typeName = "XcodeRunDestinationEntity";
    static constexpr const char* typeDisplayName = "Run Destination";
    static constexpr const char* nameTitle = "Run Destination";
    std::string id, name;
    const std::string& title() const { return name; }
    bool operator==(const XcodeRunDestinationEntity&) const = default;
};

// `names` with `selected` added at the end when it is set, not empty and not already there.
std::vector<std::string> appendingMissingSelection(const std::optional<std::string>& selected, std::vector<std::string> names);

// Asks the model to read Xcode's context again when it knows no workspace or no scheme; never waits.
void refreshXcodeContextIfEmpty(IslandViewModel& model);

// The three queries over the model's lists and selections. Lookups keep the list's order and each entry at
// most once; suggestions and searches first ask for a refresh when the context is empty; a search trims
// its text and matches the whole name in any case, every entity for an empty text.
template <class Entity> struct XcodeEntityQuery {
    static std::vector<Entity> currentEntities(const IslandViewModel& model);
    static std::vector<Entity> entities(const IslandViewModel& model, const std::vector<std::string>& ids);
    static std::vector<Entity> suggestedEntities(IslandViewModel& model);
    static std::vector<Entity> entities(IslandViewModel& model, std::string_view matching);
};
using XcodeWorkspaceQuery = XcodeEntityQuery<XcodeWorkspaceEntity>;
using XcodeSchemeQuery = XcodeEntityQuery<XcodeSchemeEntity>;
using XcodeRunDestinationQuery = XcodeEntityQuery<XcodeRunDestinationEntity>;

// Offers the three entity types through `registry`, reading the model `model` gives.
void registerXcodeEntities(platform::IntentRegistry& registry, std::function<IslandViewModel&()> model);

}
