#include "Platform/Sim/SimScriptRunner.hpp"

#include "Foundation/RunLoop.hpp"

namespace tarnwick::platform::sim {

SimScriptRunner::SimScriptRunner(RunLoop* loop) : m_loop(loop) {}

SimScriptRunner::~SimScriptRunner() {
    std::lock_guard lock(m_mutex);
    m_closing = true;
    m_released.notify_all();
}

std::optional<CompiledScript> SimScriptRunner::compile(const std::string& source) {
    std::lock_guard lock(m_mutex);
    ++m_compiles;
    if (!m_outcomes.contains(source) || m_uncompilable.contains(source)) return std::nullopt;
    return CompiledScript { source };
}

ScriptOutcome SimScriptRunner::execute(const CompiledScript& script) {
    std::unique_lock lock(m_mutex);
    m_executed.push_back(script.source);
    const auto it = m_outcomes.find(script.source);
    if (it == m_outcomes.end()) return { std::nullopt, ScriptError { "The script is not known.", -2700 } };
    const Answer answer = it->second;
    waitOnLoop(lock, answer.delay);
    return answer.outcome;
}

void SimScriptRunner::waitOnLoop(std::unique_lock<std::mutex>& lock, double delay) {
    if (delay <= 0 || !m_loop) return;
    // The wait ends when the loop's clock has moved on by the delay, as the test advances it.
    const std::uint64_t wait = ++m_nextWait;
    std::weak_ptr<int> weak = m_lifetime;
    RunLoop* loop = m_loop;
    loop->post([this, weak, loop, wait, delay] {
        loop->scheduleAt(loop->uptime() + delay, 0, RunLoopMode::common, [this, weak, wait] {
            if (!weak.lock()) return;
            std::lock_guard lock(m_mutex);
            m_releasedWaits.insert(wait);
            m_released.notify_all();
        });
    });
    m_released.wait(lock, [&] { return m_closing || m_releasedWaits.contains(wait); });
    m_releasedWaits.erase(wait);
}

int SimScriptRunner::checkConsent(const std::string& bundleIdentifier, bool askUserIfNeeded) {
    std::unique_lock lock(m_mutex);
    m_consentChecks.push_back(bundleIdentifier + (askUserIfNeeded ? " ask" : " no-ask"));
    const auto it = m_consent.find(bundleIdentifier);
    if (it == m_consent.end()) return targetNotRunning;
    const Answer answer = it->second;
    waitOnLoop(lock, answer.delay);
    return answer.outcome.error ? answer.outcome.error->number : consentGranted;
}

void SimScriptRunner::respond(std::string source, ScriptOutcome outcome, double delay) {
    std::lock_guard lock(m_mutex);
    m_outcomes[std::move(source)] = Answer { std::move(outcome), delay };
}

void SimScriptRunner::failCompiling(std::string source) {
    std::lock_guard lock(m_mutex);
    m_uncompilable.insert(std::move(source));
}

void SimScriptRunner::setConsent(std::string bundleIdentifier, int answer, double delay) {
    std::lock_guard lock(m_mutex);
    ScriptOutcome outcome;
    if (answer != consentGranted) outcome.error = ScriptError { {}, answer };
    m_consent[std::move(bundleIdentifier)] = Answer { outcome, delay };
}

std::vector<std::string> SimScriptRunner::executed() const {
    std::lock_guard lock(m_mutex);
    return m_executed;
}

std::vector<std::string> SimScriptRunner::consentChecks() const {
    std::lock_guard lock(m_mutex);
    return m_consentChecks;
}

std::size_t SimScriptRunner::compileCount() const {
    std::lock_guard lock(m_mutex);
    return m_compiles;
}

}
