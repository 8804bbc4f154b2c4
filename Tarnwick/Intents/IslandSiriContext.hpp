#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "UI/View.hpp"

namespace tarnwick {

struct IslandEvent;
struct NowPlayingState;

// True inside an island: views annotate themselves with their App Intents entities.
struct IslandSiriContextEnabledKey {
    using Value = bool;
    static Value defaultValue() { return false; }
};

// Allows (or stops) the views inside `content` annotating themselves with their entities.
ui::View islandSiriContextScope(ui::View content, bool isEnabled);

// The entity identifiers the views below announce to the system's on-screen context, in tree order. There is
// no such system here: the annotations are only recorded, so tests can read them.
struct IslandSiriEntitiesKey {
    using Value = std::vector<std::string>;
    static Value defaultValue() { return {}; }
    static void reduce(Value& value, const std::function<Value()>& next) {
        for (auto& id : next()) value.push_back(std::move(id));
    }
};

// Marks `content` with an entity identifier while `enabled` holds and the scope allows it.
struct IslandSiriEntityAnnotation {
    ui::View content;
    std::string entity;
    bool enabled { true };
    ui::View body(const ui::Environment& env) const;
};
ui::View islandSiriEntity(ui::View content, std::string entity, bool enabled = true);

// Entity identifiers of an island event (its banner) and of the playing track.
struct IslandBannerEntity {
    std::string id;
    std::string title;
    std::optional<std::string> detail;
    explicit IslandBannerEntity(const IslandEvent& event);
    // The pop-up's own detail, which a build's task text can replace.
    IslandBannerEntity(const IslandEvent& event, std::optional<std::string> detail);
};
struct IslandNowPlayingEntity {
    std::string id;
    explicit IslandNowPlayingEntity(const NowPlayingState& state);
};

}

namespace tarnwick {

// Entity identifiers of the Xcode context menus' current values: the prefix, then the name as Xcode gives it.
struct XcodeWorkspaceEntity {
    static constexpr const char* prefix = "xcode.workspace.";
};
struct XcodeSchemeEntity {
    static constexpr const char* prefix = "xcode.scheme.";
};
struct XcodeRunDestinationEntity {
    static constexpr const char* prefix = "xcode.destination.";
};

}
