/*
 * Presents the model's workspaces, schemes and run destinations as entities the system can look
 * up, suggest and search. One set of templates serves the three types: a list and its selection
 * are read from the model, merged, turned into entities and then filtered. The registered
 * functions fetch the model anew for each request, so answers follow its current lists.
 * Suggestions and searches may ask for a refresh first; a lookup by identifier leaves the model
 * untouched.
 */
#include "Tarnwick/Intents/XcodeIntentEntities.hpp"

#include <algorithm>

#include "Foundation/Text.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"

namespace tarnwick {

namespace {
// The last branch takes every type not named above it, so a new entity type needs a branch of its
// own or it would list run destinations.
template <class Entity> std::pair<std::vector<std::string>, std::optional<std::string>> xcodeListOf(const IslandViewModel& model) {
    if constexpr (std::is_same_v<Entity, XcodeWorkspaceEntity>)
        return { model.xcodeWorkspaces.get(), model.selectedXcodeWorkspace.get() };
    else if constexpr (std::is_same_v<Entity, XcodeSchemeEntity>)
        return { model.xcodeSchemes.get(), model.activeXcodeScheme.get() };
    else
        return { model.xcodeRunDestinations.get(), model.selectedXcodeRunDestination.get() };
}

template <class Entity> platform::IntentEntityType xcodeEntityType(std::function<IslandViewModel&()> model) {
    // The identifier keeps the full name while the title may be shorter: "Shop.xcworkspace" is
    // shown as "Shop" but still looked up by its full name.
    auto shown = [](const std::vector<Entity>& entities) {
        std::vector<platform::IntentEntity> out;
        for (const auto& e : entities) out.push_back({ e.id, e.title(), std::nullopt });
        return out;
    };
    platform::IntentEntityType type;
    type.name = Entity::typeName;
    type.displayName = Entity::typeDisplayName;
    type.propertyTitles = { Entity::nameTitle };
    type.entities = [model, shown](const std::vector<std::string>& ids) { return shown(XcodeEntityQuery<Entity>::entities(model(), ids)); };
    type.suggested = [model, shown] { return shown(XcodeEntityQuery<Entity>::suggestedEntities(model())); };
    type.search = [model, shown](std::string_view text) { return shown(XcodeEntityQuery<Entity>::entities(model(), text)); };
    return type;
}
}

std::string XcodeWorkspaceEntity::title() const {
    // Returns at the first match, so one ending at most is removed: "A.xcodeproj.xcworkspace"
    // becomes "A.xcodeproj".
    for (std::string_view ending : { ".xcworkspace", ".xcodeproj" })
        if (name.ends_with(ending)) return name.substr(0, name.size() - ending.size());
    return name;
}

// Lets a selection the list does not hold still be offered and found: {"A"} with "B" selected
// gives {"A", "B"}. The comparison is exact, so "b" would be added beside "B".
std::vector<std::string> appendingMissingSelection(const std::optional<std::string>& selected, std::vector<std::string> names) {
    if (!selected || selected->empty()) return names;
    if (std::find(names.begin(), names.end(), *selected) == names.end()) names.push_back(*selected);
    return names;
}

void refreshXcodeContextIfEmpty(IslandViewModel& model) {
    // Run destinations are not looked at, so an empty destination list alone starts no refresh.
    if (model.xcodeWorkspaces->empty() || model.xcodeSchemes->empty()) model.refreshXcodeContext();
}

template <class Entity> std::vector<Entity> XcodeEntityQuery<Entity>::currentEntities(const IslandViewModel& model) {
    auto [list, selected] = xcodeListOf<Entity>(model);
    std::vector<Entity> out;
    for (auto& name : appendingMissingSelection(selected, std::move(list))) out.push_back(Entity { name, name });
    return out;
}

template <class Entity>
std::vector<Entity> XcodeEntityQuery<Entity>::entities(const IslandViewModel& model, const std::vector<std::string>& ids) {
    auto all = currentEntities(model);
    // Filters the list instead of walking `ids`, which is what keeps the list's order: from A, B,
    // C the request {C, A, C, X} gives A, C. An unknown identifier drops out without an error.
    std::erase_if(all, [&](const Entity& e) { return std::find(ids.begin(), ids.end(), e.id) == ids.end(); });
    return all;
}

template <class Entity> std::vector<Entity> XcodeEntityQuery<Entity>::suggestedEntities(IslandViewModel& model) {
    // The refresh is not waited for, so the answer holds what the model lists at this moment,
    // perhaps nothing but the selection.
    refreshXcodeContextIfEmpty(model);
    return currentEntities(model);
}

template <class Entity> std::vector<Entity> XcodeEntityQuery<Entity>::entities(IslandViewModel& model, std::string_view matching) {
    const std::string trimmed = text::trimmingWhitespaceAndNewlines(matching);
    refreshXcodeContextIfEmpty(model);
    auto all = currentEntities(model);
    if (trimmed.empty()) return all;
    // Searches the full name, not the title, so "xcodeproj" finds a project although its title
    // hides that ending.
    std::erase_if(all, [&](const Entity& e) { return !text::localizedCaseInsensitiveContains(e.name, trimmed); });
    return all;
}

// The member templates are defined in this source file, so these instantiations are what other
// sources link against; a further entity type needs its own line.
template struct XcodeEntityQuery<XcodeWorkspaceEntity>;
template struct XcodeEntityQuery<XcodeSchemeEntity>;
template struct XcodeEntityQuery<XcodeRunDestinationEntity>;

void registerXcodeEntities(platform::IntentRegistry& registry, std::function<IslandViewModel&()> model) {
    registry.registerEntityType(xcodeEntityType<XcodeWorkspaceEntity>(model));
    registry.registerEntityType(xcodeEntityType<XcodeSchemeEntity>(model));
    registry.registerEntityType(xcodeEntityType<XcodeRunDestinationEntity>(model));
}

}
