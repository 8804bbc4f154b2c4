#pragma once
#include <map>
#include <mutex>

#include "Platform/ScriptRunner.hpp"

namespace tarnwick::platform::sim {

// Answers what a test scripts. With nothing scripted nothing compiles and every target is not running,
// which is also all a desktop without scripting can say.
class SimScriptRunner final : public ScriptRunner {
public:
    std::optional<CompiledScript> compile(const std::string& source) override;
    ScriptOutcome execute(const CompiledScript& script) override;
    int checkConsent(const std::string& bundleIdentifier, bool askUserIfNeeded) override;

    // Scripting: this exact source compiles and gives `outcome` when run.
    void respond(std::string source, ScriptOutcome outcome);
    void setConsent(std::string bundleIdentifier, int answer);

    // The sources run, in order.
    std::vector<std::string> executed() const;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, ScriptOutcome> m_outcomes;
    std::map<std::string, int> m_consent;
    std::vector<std::string> m_executed;
};

}
