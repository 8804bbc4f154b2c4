#pragma once
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "Platform/ScriptRunner.hpp"

namespace tarnwick {
class RunLoop;
}

namespace tarnwick::platform::sim {

// Answers what a test scripts. With nothing scripted nothing compiles and every target is not running,
// which is also all a desktop without scripting can say.
class SimScriptRunner final : public ScriptRunner {
public:
    // Delayed answers wait on this loop's clock; without a loop they come at once.
    explicit SimScriptRunner(RunLoop* loop = nullptr);
    ~SimScriptRunner() override;

    std::optional<CompiledScript> compile(const std::string& source) override;
    ScriptOutcome execute(const CompiledScript& script) override;
    int checkConsent(const std::string& bundleIdentifier, bool askUserIfNeeded) override;

    // Scripting: this exact source compiles and gives `outcome` when run, `delay` seconds of the loop's
    // clock after it starts (the caller's thread blocks meanwhile, as a real script's would).
    void respond(std::string source, ScriptOutcome outcome, double delay = 0);
    // This source is known but does not compile; it still runs and answers when executed.
    void failCompiling(std::string source);
    // The consent check answers `answer`, `delay` seconds of the loop's clock after it is asked (blocking
    // its caller meanwhile, as a check that waits for the system does).
    void setConsent(std::string bundleIdentifier, int answer, double delay = 0);

    // The sources run, in order; the consent checks made, as "bundle id ask" / "bundle id no-ask".
    std::vector<std::string> executed() const;
    std::vector<std::string> consentChecks() const;
    std::size_t compileCount() const;

private:
    struct Answer {
        ScriptOutcome outcome;
        double delay { 0 };
    };
    RunLoop* m_loop;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    std::map<std::string, Answer> m_outcomes;
    std::set<std::string> m_uncompilable;
    // Blocks the caller (holding `lock`) until the loop's clock has moved on by `delay`.
    void waitOnLoop(std::unique_lock<std::mutex>& lock, double delay);
    std::map<std::string, Answer> m_consent;
    std::vector<std::string> m_executed;
    std::vector<std::string> m_consentChecks;
    std::size_t m_compiles { 0 };
    std::uint64_t m_nextWait { 0 };
    std::set<std::uint64_t> m_releasedWaits;
    bool m_closing { false };
    std::shared_ptr<int> m_lifetime { std::make_shared<int>(0) };
};

}
