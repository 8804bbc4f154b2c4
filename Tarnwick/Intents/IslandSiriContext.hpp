#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Intents.hpp"
#include "Tarnwick/Intents/XcodeIntentEntities.hpp"
#include "UI/View.hpp"

namespace tarnwick {

class IslandViewModel;
struct IslandEvent;
struct NowPlayingState;

// True inside an island: views annotate themselves with their App Intents entities.
struct IslandSiriContextEnabledKey {
    using Value = bool;
    static Value defaultValue() { return false; }
};

// Narrows the switch for the views inside `content`: on only while `isEnabled` and every enclosing scope
// say so. Only the island panel's root turns it on (through the environment key itself).
struct IslandSiriContextScope {
    ui::View content;
    bool isEnabled { true };
    ui::View body(const ui::Environment& env) const;
};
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

// Marks `content` with an entity identifier while `enabled` holds and the scope allows it; an empty
// identifier (no entity) marks nothing.
struct IslandSiriEntityAnnotation {
    ui::View content;
    std::string entity;
    bool enabled { true };
    ui::View body(const ui::Environment& env) const;
};
ui::View islandSiriEntity(ui::View content, std::string entity, bool enabled = true);

// The same with an entity built only while the switch is on: `makeEntity` is never called while it is off,
// and an entity it does not make labels nothing.
struct IslandSiriLazyEntityAnnotation {
    ui::View content;
    std::function<std::optional<std::string>()> makeEntity;
    bool enabled { true };
    ui::View body(const ui::Environment& env) const;
};
ui::View islandSiriEntity(ui::View content, bool enabled, std::function<std::optional<std::string>()> makeEntity);

// The banner the island shows, as an entity identified by its event's UUID in upper case.
struct IslandBannerEntity {
    static constexpr const char* typeName = "IslandBannerEntity";
    static constexpr const char* typeDisplayName = "Tarnwick Status";
    std::string id;
    std::string title;
    std::string detail;
    explicit IslandBannerEntity(const IslandEvent& event);
    // The pop-up's own detail, which a build's task text can replace; empty when none.
    IslandBannerEntity(const IslandEvent& event, std::optional<std::string> detail);
    // What the banner shows below its title: a timed build's task count while the model has one.
    static std::optional<std::string> detailText(const IslandEvent& event, const IslandViewModel& model);
    // The title and the detail, one a line, the empty ones left out.
    std::string exportedText() const;
};

// The playing track, identified by the SHA-256 digest (lower-case hex) of its key: the player, title,
// artist, album and duration, so pausing or seeking keeps it. A key that cannot be encoded (text that is
// not UTF-8) has no identifier and makes no entity.
struct IslandNowPlayingEntity {
    static constexpr const char* typeName = "IslandNowPlayingEntity";
    static constexpr const char* typeDisplayName = "Now Playing in Tarnwick";
    std::string id;
    std::string title, artist, album, sourceApplication;
    bool isPlaying { false };
    explicit IslandNowPlayingEntity(const NowPlayingState& state);
    static std::optional<IslandNowPlayingEntity> make(const NowPlayingState& state);
    // The key as a compact JSON array of five strings; none when a field is not UTF-8.
    static std::optional<std::string> trackKey(const NowPlayingState& state);
    // Title, artist, album (the empty ones left out), then "Playing" or "Paused", " in " and the player.
    std::string exportedText() const;
};

// The lookups of the track and the banner the model shows now: at most one entity, and only for its
// exact identifier.
struct IslandContextQueries {
    static std::vector<IslandNowPlayingEntity> nowPlaying(const IslandViewModel& model, const std::vector<std::string>& ids);
    static std::vector<IslandBannerEntity> banners(const IslandViewModel& model, const std::vector<std::string>& ids);
};

// Offers the now-playing, banner and vitals entities through `registry`, reading the model `model` gives.
void registerContextEntities(platform::IntentRegistry& registry, std::function<IslandViewModel&()> model);

}
