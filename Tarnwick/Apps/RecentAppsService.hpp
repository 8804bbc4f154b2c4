#pragma once
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Published.hpp"
#include "Foundation/Uuid.hpp"
#include "Tarnwick/PagesCore/Tile.hpp"

namespace tarnwick {

// The applications used most recently, newest first. Seeding the list and following activations join with
// the recent-apps work; until then the list holds what it is given and the service records its starts.
class RecentAppsService : public ObservableObject {
public:
    static RecentAppsService& shared();

    Published<std::vector<std::string>> recentBundleIDs { this, {} };

    void start() { ++m_starts; }
    int startCount() const { return m_starts; }

    // Tiles for the recent applications that are installed, at most `limit`.
    std::vector<Tile> recentAppTiles(std::size_t limit, TileAppearance appearance) const;
    // One tile per installed application, in the given order; identifiers without one are skipped.
    static std::vector<Tile> tiles(const std::vector<std::string>& bundleIDs, TileAppearance appearance);
    // The fixed first tile of the apps dock: the system's application launcher.
    static Tile launcherTile(TileAppearance appearance);
    // The application the user is in: the frontmost regular one other than this one, else a running one
    // from the recent list; none when neither exists.
    std::optional<Tile> currentAppTile() const;
    // The same identifier for a bundle identifier on every call.
    static Uuid stableTileID(const std::string& bundleID);

private:
    int m_starts { 0 };
};

}
