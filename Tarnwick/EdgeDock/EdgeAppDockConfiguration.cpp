/*
 * Converts the dock settings of the three edges between an EdgeAppDockConfiguration and a JSON
 * document in the user defaults. Loading builds a fallback from the legacy edge, then uses the
 * stored document only if it names at least one known edge. Saving writes the raw strings that the
 * lookup functions read back, so these strings are the stored format, and changing one would make
 * existing documents lose that setting.
 */
#include "Tarnwick/EdgeDock/EdgeAppDockConfiguration.hpp"

#include <nlohmann/json.hpp>

#include "Foundation/Json.hpp"
#include "Foundation/JsonWriter.hpp"
#include "Foundation/UserDefaults.hpp"

namespace tarnwick {

const char* rawValue(AppDockEdge edge) {
    switch (edge) {
    case AppDockEdge::left: return "left";
    case AppDockEdge::right: return "right";
    case AppDockEdge::bottom: return "bottom";
    }
    // Reached only for a value outside the enumerators, such as one made by a cast.
    return "left";
}

std::optional<AppDockEdge> appDockEdgeFromRaw(std::string_view raw) {
    // Searching through rawValue keeps both directions in agreement. The match is exact: "left" is
    // found, "Left" gives nullopt.
    for (const auto edge : allAppDockEdges)
        if (raw == rawValue(edge)) return edge;
    return std::nullopt;
}

const char* rawValue(EdgeDockContents contents) {
    switch (contents) {
    case EdgeDockContents::recentApps: return "recentApps";
    case EdgeDockContents::widgets: return "widgets";
    case EdgeDockContents::both: return "both";
    }
    return "both";
}

std::optional<EdgeDockContents> edgeDockContentsFromRaw(std::string_view raw) {
    // This list is written out by hand: a new enumerator has to be added here too, or its raw
    // string would be saved but not recognised on loading.
    for (const auto contents : { EdgeDockContents::recentApps, EdgeDockContents::widgets, EdgeDockContents::both })
        if (raw == rawValue(contents)) return contents;
    return std::nullopt;
}

EdgeAppDockConfiguration EdgeAppDockConfiguration::defaultConfiguration(AppDockEdge legacyEdge) {
    EdgeAppDockConfiguration configuration;
    for (const auto edge : allAppDockEdges) configuration.positions[edge] = { edge == legacyEdge, EdgeDockContents::both };
    return configuration;
}

EdgeDockPosition EdgeAppDockConfiguration::position(AppDockEdge edge) const {
    const auto it = positions.find(edge);
    return it == positions.end() ? EdgeDockPosition {} : it->second;
}

std::vector<AppDockEdge> EdgeAppDockConfiguration::enabledEdges() const {
    std::vector<AppDockEdge> edges;
    for (const auto edge : allAppDockEdges)
        if (const auto it = positions.find(edge); it != positions.end() && it->second.isEnabled) edges.push_back(edge);
    return edges;
}

AppDockEdge EdgeAppDockConfiguration::primaryEdge() const {
    const auto enabled = enabledEdges();
    // With left showing widgets and right showing both, and both enabled, right is returned. If
    // left is the only enabled edge, the loop finds nothing and the last line still gives left.
    for (const auto edge : enabled)
        if (position(edge).contents != EdgeDockContents::widgets) return edge;
    return enabled.empty() ? AppDockEdge::left : enabled.front();
}

namespace {

AppDockEdge storedLegacyEdge(const UserDefaults& defaults) {
    const auto raw = defaults.string(EdgeAppDockConfiguration::legacyEdgeKey);
    if (raw == "right") return AppDockEdge::right;
    if (raw == "bottom") return AppDockEdge::bottom;
    return AppDockEdge::left;
}

// Lenient: a field of the wrong type or value takes its default.
EdgeDockPosition decodeDockPosition(const nlohmann::json& member) {
    EdgeDockPosition position;
    if (const auto it = member.find("isEnabled"); it != member.end() && it->is_boolean()) position.isEnabled = it->get<bool>();
    // An unknown contents string becomes both, as a missing field does, and isEnabled keeps its
    // stored value.
    if (const auto it = member.find("contents"); it != member.end() && it->is_string())
        position.contents = edgeDockContentsFromRaw(it->get<std::string>()).value_or(EdgeDockContents::both);
    return position;
}

// The stored positions, or nothing when the document cannot be read as an object of position objects.
std::optional<std::map<AppDockEdge, EdgeDockPosition>> decodeDockPositions(const UserDefaults& defaults) {
    const auto data = defaults.data(EdgeAppDockConfiguration::positionsKey);
    if (!data) return std::nullopt;
    auto document = JsonDocument::parse(*data);
    if (!document) return std::nullopt;
    const nlohmann::json& root = document.value().json();
    if (!root.is_object()) return std::nullopt;
    std::map<AppDockEdge, EdgeDockPosition> positions;
    for (const auto& [name, member] : root.items()) {
        // One member that is not an object rejects the whole document, while an unknown edge name
        // is only skipped. {"left":{},"top":{}} gives one entry for left; {"left":{},"right":1}
        // gives nothing.
        if (!member.is_object()) return std::nullopt;
        if (const auto edge = appDockEdgeFromRaw(name)) positions[*edge] = decodeDockPosition(member);
    }
    return positions;
}

}

EdgeAppDockConfiguration loadDockConfiguration(const UserDefaults& defaults, bool* unreadable) {
    const auto fallback = EdgeAppDockConfiguration::defaultConfiguration(storedLegacyEdge(defaults));
    const bool stored = defaults.object(EdgeAppDockConfiguration::positionsKey).has_value();
    const auto decoded = decodeDockPositions(defaults);
    if (unreadable) {
        // An empty object holds nothing to lose; anything else that falls back would be overwritten.
        bool empty = false;
        if (const auto data = defaults.data(EdgeAppDockConfiguration::positionsKey))
            if (auto document = JsonDocument::parse(*data))
                empty = document.value().json().is_object() && document.value().json().empty();
        *unreadable = stored && !empty && (!decoded || decoded->empty());
    }
    if (!decoded || decoded->empty()) return fallback;
    EdgeAppDockConfiguration configuration;
    // Edges that the document leaves out get the default, disabled position and not the
    // fallback's. A document with only right still gives three entries, with left and bottom off.
    for (const auto edge : allAppDockEdges) {
        const auto it = decoded->find(edge);
        configuration.positions[edge] = it == decoded->end() ? EdgeDockPosition {} : it->second;
    }
    return configuration;
}

void saveDockConfiguration(const EdgeAppDockConfiguration& configuration, UserDefaults& defaults) {
    JsonWriter writer;
    writer.beginObject();
    for (const auto edge : allAppDockEdges) {
        // position supplies the default for an edge without an entry, so the document names all
        // three edges even when the map does not.
        const auto position = configuration.position(edge);
        writer.key(rawValue(edge)).beginObject();
        writer.member("isEnabled", position.isEnabled).member("contents", rawValue(position.contents));
        writer.endObject();
    }
    writer.endObject();
    const auto text = writer.finish();
    if (!text) return;
    defaults.set(EdgeAppDockConfiguration::positionsKey, bytesOf(text.value()));
}

}
