#include "Platform/Sim/SimScriptRunner.hpp"

namespace tarnwick::platform::sim {

std::optional<CompiledScript> SimScriptRunner::compile(const std::string& source) {
    std::lock_guard lock(m_mutex);
    if (!m_outcomes.contains(source)) return std::nullopt;
    return CompiledScript { source };
}

ScriptOutcome SimScriptRunner::execute(const CompiledScript& script) {
    std::lock_guard lock(m_mutex);
    m_executed.push_back(script.source);
    const auto it = m_outcomes.find(script.source);
    if (it == m_outcomes.end()) return { std::nullopt, ScriptError { "The script is not known.", -2700 } };
    return it->second;
}

int SimScriptRunner::checkConsent(const std::string& bundleIdentifier, bool) {
    std::lock_guard lock(m_mutex);
    const auto it = m_consent.find(bundleIdentifier);
    return it == m_consent.end() ? targetNotRunning : it->second;
}

void SimScriptRunner::respond(std::string source, ScriptOutcome outcome) {
    std::lock_guard lock(m_mutex);
    m_outcomes[std::move(source)] = std::move(outcome);
}

void SimScriptRunner::setConsent(std::string bundleIdentifier, int answer) {
    std::lock_guard lock(m_mutex);
    m_consent[std::move(bundleIdentifier)] = answer;
}

std::vector<std::string> SimScriptRunner::executed() const {
    std::lock_guard lock(m_mutex);
    return m_executed;
}

}
