#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Uuid.hpp"
#include "Platform/Intents.hpp"

namespace tarnwick {

class IslandViewModel;

// A tile as the system's App Intents see it: its identifier's text and its label, titled "Label".
struct IslandTileEntity {
    static constexpr const char* typeName = "IslandTileEntity";
    static constexpr const char* typeDisplayName = "Tarnwick Tile";
    static constexpr const char* labelTitle = "Label";
    std::string id;
    std::string label;

    IslandTileEntity(const Uuid& tileID, std::string label) : id(tileID.uuidString()), label(std::move(label)) {}
    IslandTileEntity(std::string id, std::string label) : id(std::move(id)), label(std::move(label)) {}
    // The plain text the entity exports.
    const std::string& exportedText() const { return label; }
    platform::IntentEntity displayed() const { return { id, label, std::nullopt }; }
    bool operator==(const IslandTileEntity&) const = default;
};

// The home tiles as entities, built afresh for each answer; the action dock's tiles are not offered.
struct IslandTileQuery {
    // One per tile, in the tiles' order, duplicates kept.
    static std::vector<IslandTileEntity> currentEntities(const IslandViewModel& model);
    // Exact identifiers, each tile at most once, in the tiles' order; unknown identifiers are left out.
    static std::vector<IslandTileEntity> entities(const IslandViewModel& model, const std::vector<std::string>& ids);
    static std::vector<IslandTileEntity> suggestedEntities(const IslandViewModel& model);
    // Labels containing the trimmed text in any case; every tile for an empty text.
    static std::vector<IslandTileEntity> entities(const IslandViewModel& model, std::string_view matching);
};

// Runs one tile in the background through the view model, answering one sentence.
struct RunTileIntent {
    static constexpr const char* name = "RunTile";
    static constexpr const char* title = "Run Tile";
    static constexpr const char* tileTitle = "Tile";
    static constexpr const char* parameterSummary = "Run ${tile}";
    static constexpr const char* notFoundAnswer = "I couldn't find that tile in Tarnwick.";
    std::optional<IslandTileEntity> tile;

    // Runs the model's tile with the entity's UUID (either case) as the model holds it now; the answer
    // quotes the entity's label.
    std::string perform(IslandViewModel& model) const;
};

// Offers the tile entity and the run-tile intent through `registry`, reading the model `model` gives.
// A caller names the tile by identifier; one that names a tile's UUID in another case still finds it.
void registerTileIntents(platform::IntentRegistry& registry, std::function<IslandViewModel&()> model);

}
