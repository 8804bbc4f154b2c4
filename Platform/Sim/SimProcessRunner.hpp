#pragma once
#include <optional>
#include <string>
#include <vector>

#include "Platform/ProcessRunner.hpp"
#include "Platform/Sim/SimSupport.hpp"

namespace tarnwick::platform::sim {

// Commands answer by script; a command nobody scripted is not installed.
class SimProcessRunner final : public ProcessRunner {
public:
    explicit SimProcessRunner(RunLoop& loop) : m_announcer(loop) {}

    Cancellable run(const ProcessRequest& request, Completion completion) override;

    // Answers runs of `executable`; with `arguments`, only runs with exactly those. Later rules win.
    void respond(std::filesystem::path executable, std::optional<std::vector<std::string>> arguments,
                 ProcessOutput output, double delay = 0);
    void respond(std::filesystem::path executable, std::optional<std::vector<std::string>> arguments,
                 int terminationStatus, std::string standardOutput = {}, double delay = 0);

    // Runs of `executable` ignore the polite termination at their timeout: only the kill after the request's
    // termination grace ends them, and the run fails then.
    void ignoreTermination(std::filesystem::path executable) { m_ignoringTermination.push_back(std::move(executable)); }

    const std::vector<ProcessRequest>& runs() const { return m_runs; }
    // The signals sent to runs that outlived their timeout, on the loop's clock.
    struct SentSignal {
        std::size_t run { 0 };
        int number { 0 };
        double at { 0 };
        bool operator==(const SentSignal&) const = default;
    };
    const std::vector<SentSignal>& signals() const { return m_signals; }

private:
    struct Rule {
        std::filesystem::path executable;
        std::optional<std::vector<std::string>> arguments;
        ProcessOutput output;
        double delay { 0 };
    };
    SimAnnouncer m_announcer;
    std::vector<Rule> m_rules;
    std::vector<ProcessRequest> m_runs;
    std::vector<std::filesystem::path> m_ignoringTermination;
    std::vector<SentSignal> m_signals;
};

}
