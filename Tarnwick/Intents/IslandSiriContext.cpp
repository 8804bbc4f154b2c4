/*
 * Connects what the island shows with the system's intents in two ways. Views wrapped in an
 * annotation publish an entity identifier as a preference, provided the environment switch is on,
 * and the enclosing scopes can turn that switch off for their content. Separately, the registered
 * entity types answer lookups by identifier: each lookup reads the model at that moment, rebuilds
 * the entity it shows now and returns it if its identifier is among those asked for. Nothing is
 * cached, so an identifier taken from an earlier track or banner finds nothing once the model has
 * moved on.
 */
#include "Tarnwick/Intents/IslandSiriContext.hpp"

#include <algorithm>

#include "Foundation/Bytes.hpp"
#include "Foundation/Crypto.hpp"
#include "Foundation/JsonWriter.hpp"
#include "Foundation/TextFormat.hpp"
#include "Tarnwick/Intents/IslandVitalsEntity.hpp"
#include "Tarnwick/Model/IslandEvent.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/SystemServices/NowPlayingState.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {
bool isAsked(const std::vector<std::string>& ids, const std::string& id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// The line break goes in before a line, and only once there is text, so empty lines leave no gap:
// "Build" and "" give "Build", while "", "a", "b" give "a" and "b" on two lines.
std::string joinedNonEmptyLines(std::initializer_list<std::string_view> lines) {
    std::string out;
    for (auto line : lines) {
        if (line.empty()) continue;
        if (!out.empty()) out += '\n';
        out += line;
    }
    return out;
}

// Two known players get a readable name; another bundle identifier is shown as it stands.
std::string sourceApplicationName(const std::optional<std::string>& bundleIdentifier) {
    if (!bundleIdentifier) return "Unknown application";
    if (*bundleIdentifier == "com.apple.Music") return "Music";
    if (*bundleIdentifier == "com.spotify.client") return "Spotify";
    return *bundleIdentifier;
}
}

ui::View IslandSiriContextScope::body(const ui::Environment& env) const {
    // Combines the flag with the inherited value, so a scope set to true inside one set to false
    // stays off.
    return content.environment<IslandSiriContextEnabledKey>(isEnabled && env.get<IslandSiriContextEnabledKey>());
}

ui::View islandSiriContextScope(ui::View content, bool isEnabled) { return IslandSiriContextScope { std::move(content), isEnabled }; }

ui::View IslandSiriEntityAnnotation::body(const ui::Environment& env) const {
    // An entity that could not be built has no identifier and labels nothing.
    if (!enabled || entity.empty() || !env.get<IslandSiriContextEnabledKey>()) return content;
    return content.preference<IslandSiriEntitiesKey>({ entity });
}

ui::View islandSiriEntity(ui::View content, std::string entity, bool enabled) {
    return IslandSiriEntityAnnotation { std::move(content), std::move(entity), enabled };
}

ui::View IslandSiriLazyEntityAnnotation::body(const ui::Environment& env) const {
    // The switches are tested before makeEntity runs, which spares its cost while they are off. An
    // empty function also stops here, since calling one would throw.
    if (!enabled || !env.get<IslandSiriContextEnabledKey>() || !makeEntity) return content;
    auto entity = makeEntity();
    if (!entity || entity->empty()) return content;
    return content.preference<IslandSiriEntitiesKey>({ std::move(*entity) });
}

ui::View islandSiriEntity(ui::View content, bool enabled, std::function<std::optional<std::string>()> makeEntity) {
    return IslandSiriLazyEntityAnnotation { std::move(content), std::move(makeEntity), enabled };
}

IslandBannerEntity::IslandBannerEntity(const IslandEvent& event) : IslandBannerEntity(event, event.detail) {}

// In the initialisers `detail` means the parameter, which is moved from; an absent detail becomes
// an empty string.
IslandBannerEntity::IslandBannerEntity(const IslandEvent& event, std::optional<std::string> detail)
    : id(event.id.uuidString()), title(event.title), detail(std::move(detail).value_or("")) {}

std::optional<std::string> IslandBannerEntity::detailText(const IslandEvent& event, const IslandViewModel& model) {
    // Start, estimate and task text must all be present for the task text to win; otherwise the
    // event's own detail stands.
    if (event.progressStart && event.progressEstimate && model.buildTaskText.get()) return model.buildTaskText.get();
    return event.detail;
}

std::string IslandBannerEntity::exportedText() const { return joinedNonEmptyLines({ title, detail }); }

// The array keeps field boundaries apart: title "ab" with artist "c" and title "a" with artist
// "bc" give different keys, which plain joining would not. An absent player, artist or album
// counts as "", so it matches an empty one. The order and number format of the fields are part of
// the identifier: changing either changes every track's digest.
std::optional<std::string> IslandNowPlayingEntity::trackKey(const NowPlayingState& state) {
    const std::string fields[] = { state.bundleIdentifier.value_or(""), state.title, state.artist.value_or(""),
                                   state.album.value_or(""), doubleDescription(state.duration) };
    JsonWriter json;
    json.beginArray();
    // The writer fails the document on text that is not UTF-8.
    for (const auto& f : fields) json.string(f);
    json.endArray();
    auto written = json.finish();
    if (!written) return std::nullopt;
    return written.value();
}

IslandNowPlayingEntity::IslandNowPlayingEntity(const NowPlayingState& state)
    : title(state.title), artist(state.artist.value_or("")), album(state.album.value_or("")),
      sourceApplication(sourceApplicationName(state.bundleIdentifier)), isPlaying(state.isPlaying) {
    // Without a key the identifier stays empty, which is how make() recognises a track it must
    // refuse.
    if (const auto key = trackKey(state)) id = hexString(crypto::sha256(*key));
}

std::optional<IslandNowPlayingEntity> IslandNowPlayingEntity::make(const NowPlayingState& state) {
    IslandNowPlayingEntity entity(state);
    if (entity.id.empty()) return std::nullopt;
    return entity;
}

std::string IslandNowPlayingEntity::exportedText() const {
    // This line is never empty, so the export has at least one line even when title, artist and
    // album are all blank.
    const std::string status = std::string(isPlaying ? "Playing" : "Paused") + " in " + sourceApplication;
    return joinedNonEmptyLines({ title, artist, album, status });
}

std::vector<IslandNowPlayingEntity> IslandContextQueries::nowPlaying(const IslandViewModel& model, const std::vector<std::string>& ids) {
    const auto& state = model.nowPlaying.get();
    // A state without a title counts as no track, whatever identifiers are asked for.
    if (!state || state->title.empty()) return {};
    auto entity = IslandNowPlayingEntity::make(*state);
    // The identifier is a digest and can't be turned back into a track, so the current track's
    // digest is computed and compared with those asked for.
    if (!entity || !isAsked(ids, entity->id)) return {};
    return { std::move(*entity) };
}

std::vector<IslandBannerEntity> IslandContextQueries::banners(const IslandViewModel& model, const std::vector<std::string>& ids) {
    const auto& event = model.activeEvent.get();
    // Text is compared exactly, so the identifier must be spelled as uuidString() writes it.
    if (!event || !isAsked(ids, event->id.uuidString())) return {};
    return { IslandBannerEntity(*event, IslandBannerEntity::detailText(*event, model)) };
}

// Each handler keeps its own copy of `model` and calls it per lookup, not here, so answers follow
// the model's current state. What the function refers to must therefore outlive the registered
// handlers.
void registerContextEntities(platform::IntentRegistry& registry, std::function<IslandViewModel&()> model) {
    platform::IntentEntityType nowPlaying;
    nowPlaying.name = IslandNowPlayingEntity::typeName;
    nowPlaying.displayName = IslandNowPlayingEntity::typeDisplayName;
    nowPlaying.propertyTitles = { "Title", "Artist or Author", "Album or Show", "Source Application", "Playing" };
    nowPlaying.entities = [model](const std::vector<std::string>& ids) {
        std::vector<platform::IntentEntity> out;
        for (const auto& e : IslandContextQueries::nowPlaying(model(), ids)) out.push_back({ e.id, e.title, e.artist });
        return out;
    };
    registry.registerEntityType(std::move(nowPlaying));

    platform::IntentEntityType banner;
    banner.name = IslandBannerEntity::typeName;
    banner.displayName = IslandBannerEntity::typeDisplayName;
    banner.propertyTitles = { "Title", "Detail" };
    banner.entities = [model](const std::vector<std::string>& ids) {
        std::vector<platform::IntentEntity> out;
        for (const auto& e : IslandContextQueries::banners(model(), ids)) out.push_back({ e.id, e.title, e.detail });
        return out;
    };
    registry.registerEntityType(std::move(banner));

    platform::IntentEntityType vitals;
    vitals.name = IslandVitalsEntity::typeName;
    vitals.displayName = IslandVitalsEntity::typeDisplayName;
    vitals.propertyTitles = { "CPU Usage Percent", "GPU Usage Percent", "Memory Used in Bytes", "Total Memory in Bytes" };
    vitals.entities = [model](const std::vector<std::string>& ids) {
        std::vector<platform::IntentEntity> out;
        // The readings themselves are not put in the displayed entity, which gets a fixed title
        // and subtitle.
        for (const auto& e : islandVitalsLookup(model(), ids)) out.push_back({ e.id, IslandVitalsEntity::typeDisplayName, "Latest readings shown in Tarnwick" });
        return out;
    };
    registry.registerEntityType(std::move(vitals));
}

}
