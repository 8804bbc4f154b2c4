#include "Tarnwick/Intents/IslandSiriContext.hpp"

#include "Tarnwick/Model/IslandEvent.hpp"
#include "Tarnwick/SystemServices/NowPlayingState.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

ui::View islandSiriContextScope(ui::View content, bool isEnabled) {
    return content.environment<IslandSiriContextEnabledKey>(isEnabled);
}

ui::View IslandSiriEntityAnnotation::body(const ui::Environment& env) const {
    if (!enabled || !env.get<IslandSiriContextEnabledKey>()) return content;
    return content.preference<IslandSiriEntitiesKey>({ entity });
}

ui::View islandSiriEntity(ui::View content, std::string entity, bool enabled) {
    return IslandSiriEntityAnnotation { std::move(content), std::move(entity), enabled };
}

IslandBannerEntity::IslandBannerEntity(const IslandEvent& event) : IslandBannerEntity(event, event.detail) {}

IslandBannerEntity::IslandBannerEntity(const IslandEvent& event, std::optional<std::string> detail)
    : id("banner." + event.id.uuidString()), title(event.title), detail(std::move(detail)) {}

IslandNowPlayingEntity::IslandNowPlayingEntity(const NowPlayingState& state) : id("nowplaying." + state.title + "|" + state.artist.value_or("")) {}

}
