#include "Platform/Sim/SimProcessRunner.hpp"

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
    auto finish = [completion](Result<ProcessOutput> r) {
        return [completion, r] {
            if (completion) completion(r);
        };
    };
    for (auto it = m_rules.rbegin(); it != m_rules.rend(); ++it) {
        if (it->executable != request.executable) continue;
        if (it->arguments && *it->arguments != request.arguments) continue;
        return m_announcer.reply(
            it->delay, request.timeout, finish(it->output),
            finish(Error(processErrorDomain, long(ProcessErrorCode::timedOut),
                         "“" + request.executable.filename().string() + "” did not finish in time.")));
    }
    return m_announcer.reply(0, 0,
                             finish(Error(processErrorDomain, long(ProcessErrorCode::launchFailed),
                                          "The file “" + request.executable.filename().string()
                                              + "” doesn’t exist.")),
                             nullptr);
}

}
