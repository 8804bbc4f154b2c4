/*
 * Plays scripted process runs on the loop's clock without starting anything. Each run is recorded
 * first, then matched against the rules, and ends in an ordinary reply, streamed output followed
 * by completion, or a timeout with its signals. A run that matches no rule fails as not launched,
 * through the completion like the other outcomes.
 */
#include "Platform/Sim/SimProcessRunner.hpp"

#include <algorithm>
#include <csignal>
#include <utility>

namespace tarnwick::platform::sim {

void SimProcessRunner::respond(std::filesystem::path executable, std::optional<std::vector<std::string>> arguments,
                               ProcessOutput output, double delay) {
    m_rules.push_back({ std::move(executable), std::move(arguments), std::move(output), delay });
}

void SimProcessRunner::respond(std::filesystem::path executable, std::optional<std::vector<std::string>> arguments,
                               int terminationStatus, std::string standardOutput, double delay) {
    respond(std::move(executable), std::move(arguments), ProcessOutput { terminationStatus, bytesOf(standardOutput), {} },
            delay);
}

Cancellable SimProcessRunner::run(const ProcessRequest& request, Completion completion) {
    m_runs.push_back(request);
    // Binds a result to the completion as a call without arguments. Both are copied, so it can run
    // after `run` has returned, and an empty completion is allowed.
    auto finish = [completion](Result<ProcessOutput> r) {
        return [completion, r] {
            if (completion) completion(r);
        };
    };
    // Newest first, so a rule for any arguments added after a specific one hides it.
    for (auto it = m_rules.rbegin(); it != m_rules.rend(); ++it) {
        if (it->executable != request.executable) continue;
        // Absent arguments match every run of the executable; a present but empty list matches
        // only runs without arguments.
        if (it->arguments && *it->arguments != request.arguments) continue;
        const bool ignores = std::find(m_ignoringTermination.begin(), m_ignoringTermination.end(), request.executable)
            != m_ignoringTermination.end();
        // A child still running at its timeout is told to terminate; one that ignores that is killed after the
        // grace. Either way the run fails as timed out, as the real runner reports it.
        const bool late = request.timeout > 0 && it->delay > request.timeout;
        // A delay equal to the timeout still finishes: with timeout 5, delay 5 succeeds and delay
        // 6 is late. A timeout of 0 sets no limit.
        if (!late && request.onStandardOutput) {
            // Streamed output arrives before the end of the run, and is not gathered.
            auto output = it->output;
            return m_announcer.reply(it->delay, 0, [completion, output, sink = request.onStandardOutput]() mutable {
                if (!output.standardOutput.empty())
                    sink(std::string_view(reinterpret_cast<const char*>(output.standardOutput.data()), output.standardOutput.size()));
                output.standardOutput.clear();
                if (completion) completion(output);
            }, nullptr);
        }
        if (!late) return m_announcer.reply(it->delay, 0, finish(it->output), nullptr);
        // Signal times are absolute. A run started at 10 with timeout 5 and grace 2 that ignores
        // termination gets SIGTERM at 15 and SIGKILL at 17, and fails at 17.
        const double start = m_announcer.loop().uptime();
        const double end = request.timeout + (ignores ? request.terminationGrace : 0);
        // Shared with the returned Cancellable: once cancelled, the timer records no signals and
        // does not call the completion.
        auto pending = std::make_shared<bool>(true);
        m_announcer.after(end, [this, pending, finish, run = m_runs.size() - 1, start, request, ignores] {
            if (!std::exchange(*pending, false)) return;
            // Both signals are recorded when the run ends, so during the grace `signals()` does
            // not show the SIGTERM yet.
            m_signals.push_back({ run, SIGTERM, start + request.timeout });
            if (ignores) m_signals.push_back({ run, SIGKILL, start + request.timeout + request.terminationGrace });
            finish(Error(processErrorDomain, long(ProcessErrorCode::timedOut),
                         "“" + request.executable.filename().string() + "” did not finish in time."))();
        });
        return Cancellable([pending] { *pending = false; });
    }
    return m_announcer.reply(0, 0,
                             finish(Error(processErrorDomain, long(ProcessErrorCode::launchFailed),
                                          "The file “" + request.executable.filename().string()
                                              + "” doesn’t exist.")),
                             nullptr);
}

}
