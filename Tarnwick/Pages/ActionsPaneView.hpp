#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Foundation/Uuid.hpp"
#include "Tarnwick/IslandContent/CombinedMenuLayout.hpp"
#include "Tarnwick/IslandContentCore/TileStatus.hpp"
#include "Tarnwick/PagesCore/Tile.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Presentation/IslandPresentationTypes.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class IslandPresentation;
class IslandViewModel;
class TileDragState;

// One cell of the actions grid: a tile, or the add slot. The identity keeps a tile's cell while it moves.
struct ActionFaceItem {
    struct ID {
        enum class Kind { tile, add };
        Kind kind { Kind::tile };
        Uuid tileID {};
        static ID add() { return { Kind::add, {} }; }
        bool operator==(const ID& o) const { return kind == o.kind && (kind == Kind::add || tileID == o.tileID); }
        std::size_t hash() const;
    };
    ID id;
    std::optional<Tile> tile;
};

// The home tiles as a grid of squares: on the Actions page (a glass card with margins over the weather), in
// a page's actions section (a card without margins) and in the combined menu (a bare grid in its columns).
// A click runs a tile; the edit mode jiggles the tiles, lets them be dragged, removed, edited and added.
struct ActionsPaneView {
    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;
    std::function<TileStatus(const Tile&)> status {};
    std::function<void(const Tile&)> onRun {};
    std::function<void(const Tile&)> onSecondary {};
    std::function<void(const Tile&)> onEditTile {};
    bool embedded { false };
    std::optional<IslandExpandedPage> embeddedHostPage {};
    double bottomInset { 0 };  // unscaled
    std::optional<CombinedMenuLayout> combinedLayout {};
    ui::State<std::shared_ptr<TileDragState>> dragState;
    ui::State<std::optional<Uuid>> hoveredTileID { std::nullopt };
    ui::State<std::optional<Uuid>> pressedTileID { std::nullopt };
    ui::State<std::optional<Uuid>> consumedPressTileID { std::nullopt };

    ActionsPaneView(std::shared_ptr<IslandViewModel> model, std::shared_ptr<IslandPresentation> presentation);

    struct GridMetrics {
        int itemCount { 0 };
        int rowCount { 1 };
        int itemsPerRow { 1 };
        double side { 72 };  // unscaled
        bool operator==(const GridMetrics&) const = default;
    };
    static constexpr double pressedMarkDuration = 0.12;

    IslandExpandedPage hostPage() const { return embeddedHostPage.value_or(IslandExpandedPage(0)); }
    bool isHostPageShowing() const;
    bool isEditingHere() const;
    std::vector<ActionFaceItem> faceItems() const;
    GridMetrics gridMetrics(int slotCount) const;
    static std::vector<std::vector<ActionFaceItem>> rows(const std::vector<ActionFaceItem>& items, int rowCount);

    void addTileAndEdit() const;
    void removeTileAnimated(const Tile& tile) const;
    void dragBegan() const;
    void reorder(const Uuid& dragged, const Uuid& target, bool before) const;

    // The tile cell.
    TileStatus adjustedStatus(const Tile& tile) const;
    void handleHover(bool hovering, const Tile& tile) const;
    void handleTap(const Tile& tile) const;
    void handleLongPress(const Tile& tile) const;
    bool handleSecondaryClick(const Tile& tile) const;
    ui::Binding<bool> editorPresented(const Tile& tile) const;
    ui::Binding<Tile> editedTile(const Tile& tile) const;
    bool castsIconShadow(const Tile& tile) const;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

private:
    ui::View tileGrid(const ui::Environment& env) const;
    ui::View tileCell(const Tile& tile, double side, const ui::Environment& env) const;
    ui::View tileFace(const Tile& tile, double side, const ui::Environment& env) const;
    ui::View tileIcon(const Tile& tile, double side, bool isHovered, bool hoverAnimationEnabled, ui::ColorScheme scheme) const;
    ui::View addSlot(double side, const IslandLayoutScale& scale) const;
    ui::View removeBadge(const Tile& tile, double side, const IslandLayoutScale& scale) const;
    ui::View dragGhost(double side, const ui::Environment& env) const;
};

// The status outline of a tile: nothing idle, a glowing outline active, a track and a progress stroke for a
// timer. `side` is unscaled.
ui::View actionTileStatusChannel(const TileStatus& status, double side, const IslandLayoutScale& scale, ui::ColorScheme scheme);

}
