/*
 * Offers the model's tiles to the system as entities that can be looked up, suggested and
 * searched, and runs one of them on request. Every query starts from a fresh list of the current
 * tiles and then removes what doesn't match, so results keep the tiles' order. Running takes two
 * steps: the handler turns the caller's identifier into an entity, then perform() finds the tile
 * again in the model and runs it.
 */
#include "Tarnwick/Intents/IslandTileEntity.hpp"

#include <algorithm>

#include "Foundation/Text.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"

namespace tarnwick {

namespace {
std::vector<platform::IntentEntity> displayedTiles(const std::vector<IslandTileEntity>& entities) {
    std::vector<platform::IntentEntity> out;
    out.reserve(entities.size());
    for (const auto& e : entities) out.push_back(e.displayed());
    return out;
}
}

std::vector<IslandTileEntity> IslandTileQuery::currentEntities(const IslandViewModel& model) {
    std::vector<IslandTileEntity> out;
    for (const auto& tile : model.tiles.get()) out.emplace_back(tile.id, tile.label);
    return out;
}

std::vector<IslandTileEntity> IslandTileQuery::entities(const IslandViewModel& model, const std::vector<std::string>& ids) {
    auto all = currentEntities(model);
    // The filter walks the tiles, not the request: asking for C, A, C over tiles A, B, C gives A,
    // C. Identifiers are compared as text here, so letter case matters, unlike when a tile is run.
    std::erase_if(all, [&](const IslandTileEntity& e) { return std::find(ids.begin(), ids.end(), e.id) == ids.end(); });
    return all;
}

std::vector<IslandTileEntity> IslandTileQuery::suggestedEntities(const IslandViewModel& model) { return currentEntities(model); }

std::vector<IslandTileEntity> IslandTileQuery::entities(const IslandViewModel& model, std::string_view matching) {
    const std::string trimmed = text::trimmingWhitespaceAndNewlines(matching);
    auto all = currentEntities(model);
    // Text made of blanks alone is empty after trimming, so it lists every tile too.
    if (trimmed.empty()) return all;
    std::erase_if(all, [&](const IslandTileEntity& e) { return !text::localizedCaseInsensitiveContains(e.label, trimmed); });
    return all;
}

std::string RunTileIntent::perform(IslandViewModel& model) const {
    if (!tile) return notFoundAnswer;
    const auto id = Uuid::parse(tile->id);
    if (!id) return notFoundAnswer;
    const auto& tiles = model.tiles.get();
    // Compares parsed UUIDs rather than text, so the spelling of the entity's identifier doesn't
    // matter.
    const auto found = std::find_if(tiles.begin(), tiles.end(), [&](const Tile& t) { return t.id == *id; });
    if (found == tiles.end()) return notFoundAnswer;
    // A copy: running the tile may change the list it came from.
    const Tile current = *found;
    model.perform(current);
    // Uses the entity's own label, which stays valid even if the run changed the tile list.
    return "Running " + tile->label + ".";
}

void registerTileIntents(platform::IntentRegistry& registry, std::function<IslandViewModel&()> model) {
    platform::IntentEntityType type;
    type.name = IslandTileEntity::typeName;
    type.displayName = IslandTileEntity::typeDisplayName;
    type.propertyTitles = { IslandTileEntity::labelTitle };
    type.entities = [model](const std::vector<std::string>& ids) { return displayedTiles(IslandTileQuery::entities(model(), ids)); };
    type.suggested = [model] { return displayedTiles(IslandTileQuery::suggestedEntities(model())); };
    type.search = [model](std::string_view text) { return displayedTiles(IslandTileQuery::entities(model(), text)); };
    registry.registerEntityType(std::move(type));

    platform::IntentDefinition intent;
    intent.name = RunTileIntent::name;
    intent.title = RunTileIntent::title;
    intent.parameters = { { "tile", RunTileIntent::tileTitle, IslandTileEntity::typeName, false } };
    intent.parameterSummary = RunTileIntent::parameterSummary;
    intent.perform = [model](const platform::IntentArguments& arguments) {
        IslandViewModel& m = model();
        const std::string& given = arguments.at("tile");
        // The tile stays unset when the text is no UUID or no tile has it; perform() then gives
        // the not-found answer.
        RunTileIntent run;
        // The caller holds only the identifier: the entity is the one it names now, found by its UUID.
        if (const auto id = Uuid::parse(given))
            for (const auto& t : m.tiles.get())
                if (t.id == *id) {
                    // Keeps the identifier as the caller wrote it; perform() parses it again.
                    run.tile = IslandTileEntity(given, t.label);
                    break;
                }
        return run.perform(m);
    };
    registry.registerIntent(std::move(intent));
}

}
