#include "TarnwickKit/CompanionDefaults.hpp"

namespace tarnwick {

std::optional<Bytes> InMemoryCompanionDefaults::data(const std::string& key) const {
    const auto it = m_values.find(key);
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
    if (const auto it = m_values.find(from); it != m_values.end()) m_values[to] = it->second;
}

}
