/*
 * Turns a stored choice of Home item into the item to show. The choice is kept as one string under
 * defaultsKey, a prefix for the kind followed by the id, and load undoes what save wrote. resolve
 * then matches the choice against the home snapshot, or picks an item itself when the choice is
 * automatic.
 */
#include "Tarnwick/EdgeDock/EdgeDockHomeSelection.hpp"

#include "Foundation/UserDefaults.hpp"

namespace tarnwick {

namespace {
constexpr std::string_view kDockHomeAccessoryPrefix = "accessory:";
constexpr std::string_view kDockHomeScenePrefix = "scene:";

EdgeDockHomeTarget dockHomeTargetOf(const HomeAccessorySnapshot& a) { return { EdgeDockHomeTarget::Kind::accessory, a, {} }; }
}

EdgeDockHomeSelection EdgeDockHomeSelection::load(const UserDefaults& from) {
    const auto text = from.string(defaultsKey);
    if (!text) return automatic();
    // A bare prefix counts as automatic, so a loaded accessory or scene never has an empty id.
    // Only the prefix is cut: "accessory:a:b" gives the id "a:b".
    if (text->starts_with(kDockHomeAccessoryPrefix) && text->size() > kDockHomeAccessoryPrefix.size())
        return accessory(text->substr(kDockHomeAccessoryPrefix.size()));
    if (text->starts_with(kDockHomeScenePrefix) && text->size() > kDockHomeScenePrefix.size())
        return scene(text->substr(kDockHomeScenePrefix.size()));
    return automatic();
}

void EdgeDockHomeSelection::save(UserDefaults& to) const {
    switch (kind) {
    case Kind::accessory: to.set(defaultsKey, PlistValue(std::string(kDockHomeAccessoryPrefix) + id)); break;
    case Kind::scene: to.set(defaultsKey, PlistValue(std::string(kDockHomeScenePrefix) + id)); break;
    // Automatic is stored as no entry, which load reads back as automatic.
    case Kind::automatic: to.removeObject(defaultsKey); break;
    }
}

EdgeDockHomeTarget EdgeDockHomeTarget::resolve(const EdgeDockHomeSelection& selection,
                                               const std::optional<HomeSnapshot>& in,
                                               const std::vector<std::string>& favoriteIDs) {
    // No snapshot gives none, while a chosen id that the snapshot lacks gives missing, without
    // falling back to another item.
    if (!in) return {};
    const auto& accessories = in->accessories;
    const auto& scenes = in->scenes;
    switch (selection.kind) {
    case EdgeDockHomeSelection::Kind::accessory:
        for (const auto& a : accessories)
            if (a.id == selection.id) return dockHomeTargetOf(a);
        return { Kind::missing, {}, {} };
    case EdgeDockHomeSelection::Kind::scene:
        for (const auto& s : scenes)
            if (s.id == selection.id) return { Kind::scene, {}, s };
        return { Kind::missing, {}, {} };
    case EdgeDockHomeSelection::Kind::automatic: break;
    }
    // Keeps the order of favoriteIDs and drops ids without an accessory. The pointers refer into
    // the snapshot.
    std::vector<const HomeAccessorySnapshot*> favorites;
    for (const auto& id : favoriteIDs)
        for (const auto& a : accessories)
            if (a.id == id) {
                favorites.push_back(&a);
                break;
            }
    using AK = HomeAccessorySnapshot::Kind;
    // Kind goes before order: with a lamp first and a thermostat second among the favourites, the
    // thermostat is shown.
    for (const auto* a : favorites)
        if (a->kind == AK::thermostat) return dockHomeTargetOf(*a);
    for (const auto& a : accessories)
        if (a.kind == AK::thermostat) return dockHomeTargetOf(a);
    if (!favorites.empty()) return dockHomeTargetOf(*favorites.front());
    if (!accessories.empty()) return dockHomeTargetOf(accessories.front());
    if (!scenes.empty()) return { Kind::scene, {}, scenes.front() };
    return {};
}

}
