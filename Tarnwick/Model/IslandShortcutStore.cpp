#include "Tarnwick/Model/IslandShortcutStore.hpp"

#include "Foundation/Json.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/Island/UnreadableValue.hpp"

namespace tarnwick {

IslandShortcutStore& IslandShortcutStore::shared() {
    static auto* store = new IslandShortcutStore(UserDefaults::standard());
    return *store;
}

IslandShortcutStore::IslandShortcutStore(UserDefaults& defaults) : m_defaults(defaults) { load(); }

std::optional<IslandKeyCombo> IslandShortcutStore::combo(const std::string& actionID) const {
    const auto it = combos->find(actionID);
    if (it == combos->end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> IslandShortcutStore::action(const IslandKeyCombo& combo) const {
    for (const auto& [id, c] : combos.get())
        if (c == combo) return id;
    return std::nullopt;
}

void IslandShortcutStore::setCombo(std::optional<IslandKeyCombo> combo, const std::string& actionID) {
    auto next = combos.get();
    if (!combo) {
        next.erase(actionID);
    } else {
        if (const auto holder = action(*combo); holder && *holder != actionID) next.erase(*holder);
        next[actionID] = *combo;
    }
    combos = std::move(next);
    save();
}

void IslandShortcutStore::save() {
    const auto json = encodeJson(combos.get());
    if (!json) {
        m_log.error("could not save shortcuts: {}", publicValue(json.error().localizedDescription()));
        return;
    }
    m_defaults.set(defaultsKey, bytesOf(*json));
}

void IslandShortcutStore::load() {
    if (!m_defaults.object(defaultsKey)) {
        combos = std::map<std::string, IslandKeyCombo> {};
        return;
    }
    if (const auto data = m_defaults.data(defaultsKey))
        if (auto decoded = decodeJson<std::map<std::string, IslandKeyCombo>>(stringOf(*data))) {
            combos = std::move(decoded).value();
            return;
        }
    // The table starts empty; the stored bytes wait aside, since the next save replaces them.
    keepUnreadableValueAside(m_defaults, defaultsKey);
    combos = std::map<std::string, IslandKeyCombo> {};
}

}
