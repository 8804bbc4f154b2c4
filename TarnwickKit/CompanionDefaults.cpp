/*
 * Implements the key-value interface twice, once by forwarding to a shared UserDefaults suite and
 * once over a map in memory. The forwarding methods keep no copy of the data, so a read reflects
 * what the suite holds at that moment. The in-memory reads check the stored kind before they take
 * a value out.
 */
#include "TarnwickKit/CompanionDefaults.hpp"

#include "Foundation/UserDefaults.hpp"

namespace tarnwick {

UserDefaultsCompanionDefaults::UserDefaultsCompanionDefaults(std::shared_ptr<UserDefaults> suite)
    : m_defaults(std::move(suite)) {}

std::optional<Bytes> UserDefaultsCompanionDefaults::data(const std::string& key) const { return m_defaults->data(key); }

std::optional<std::string> UserDefaultsCompanionDefaults::string(const std::string& key) const {
    return m_defaults->string(key);
}

// Asks for the object of any kind, so a stored number or flag counts although data() is meant for
// bytes alone.
bool UserDefaultsCompanionDefaults::hasValue(const std::string& key) const { return m_defaults->object(key).has_value(); }

std::vector<std::string> UserDefaultsCompanionDefaults::keys() const {
    std::vector<std::string> out;
    for (const auto& [k, v] : m_defaults->dictionaryRepresentation()) out.push_back(k);
    return out;
}

void UserDefaultsCompanionDefaults::setData(const std::string& key, const Bytes& value) { m_defaults->set(key, value); }

void UserDefaultsCompanionDefaults::setString(const std::string& key, const std::string& value) {
    m_defaults->set(key, value);
}

void UserDefaultsCompanionDefaults::removeObject(const std::string& key) { m_defaults->removeObject(key); }

void UserDefaultsCompanionDefaults::copyValue(const std::string& from, const std::string& to) {
    // With nothing under `from`, the value under `to` stays as it was and is not removed.
    if (auto value = m_defaults->object(from)) m_defaults->set(to, std::move(*value));
}

std::optional<Bytes> InMemoryCompanionDefaults::data(const std::string& key) const {
    const auto it = m_values.find(key);
    // A missing key and a value of another kind look the same to the caller. No conversion takes
    // place: a stored double gives no string here.
    if (it == m_values.end() || !std::holds_alternative<Bytes>(it->second)) return std::nullopt;
    return std::get<Bytes>(it->second);
}

std::optional<std::string> InMemoryCompanionDefaults::string(const std::string& key) const {
    const auto it = m_values.find(key);
    if (it == m_values.end() || !std::holds_alternative<std::string>(it->second)) return std::nullopt;
    return std::get<std::string>(it->second);
}

std::vector<std::string> InMemoryCompanionDefaults::keys() const {
    std::vector<std::string> out;
    for (const auto& [k, v] : m_values) out.push_back(k);
    return out;
}

void InMemoryCompanionDefaults::copyValue(const std::string& from, const std::string& to) {
    // Inserting `to` doesn't invalidate `it`, because map iterators survive insertion.
    if (const auto it = m_values.find(from); it != m_values.end()) m_values[to] = it->second;
}

}
