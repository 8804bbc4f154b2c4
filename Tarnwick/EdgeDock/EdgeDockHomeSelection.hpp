#pragma once
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Tarnwick/Home/HomeBridgeProtocol.hpp"

namespace tarnwick {

class UserDefaults;

// Which Home item the edge dock shows: an accessory or a scene by id, or one chosen from the home.
struct EdgeDockHomeSelection {
    enum class Kind { accessory, scene, automatic };

    Kind kind { Kind::automatic };
    std::string id;  // empty for automatic

    static constexpr const char* defaultsKey = "tarnwick.edgeDock.homeSelection.v1";

    static EdgeDockHomeSelection accessory(std::string id) { return { Kind::accessory, std::move(id) }; }
    static EdgeDockHomeSelection scene(std::string id) { return { Kind::scene, std::move(id) }; }
    static EdgeDockHomeSelection automatic() { return {}; }

    static EdgeDockHomeSelection load(const UserDefaults& from);
    void save(UserDefaults& to) const;

    bool operator==(const EdgeDockHomeSelection&) const = default;
};

// What the dock's Home card shows for a selection.
struct EdgeDockHomeTarget {
    enum class Kind { accessory, scene, missing, none };

    Kind kind { Kind::none };
    std::optional<HomeAccessorySnapshot> accessory;
    std::optional<HomeSceneSnapshot> scene;

    static EdgeDockHomeTarget resolve(const EdgeDockHomeSelection& selection, const std::optional<HomeSnapshot>& in,
                                      const std::vector<std::string>& favoriteIDs);

    bool operator==(const EdgeDockHomeTarget&) const = default;
};

}
