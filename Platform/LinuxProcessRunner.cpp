#include "Platform/LinuxProcessRunner.hpp"

#include "Foundation/Process.hpp"

namespace tarnwick::platform {

struct LinuxProcessRunner::Job {
    std::unique_ptr<Process> process;
    ProcessOutput output;
    Completion completion;
};

LinuxProcessRunner::LinuxProcessRunner(RunLoop& loop) : m_loop(loop) {}

// Destroying a job's Process kills a child still running.
LinuxProcessRunner::~LinuxProcessRunner() = default;

void LinuxProcessRunner::finish(std::uint64_t id, Result<ProcessOutput> result) {
    auto it = m_jobs.find(id);
    if (it == m_jobs.end()) return;
    auto completion = std::move(it->second->completion);
    // The Process may not be destroyed from inside its own callbacks: end the job on a later turn.
    std::weak_ptr<int> alive = m_alive;
    m_loop.post([this, alive, id, completion = std::move(completion), result = std::move(result)] {
        if (!alive.lock() || !m_jobs.erase(id)) return;
        if (completion) completion(result);
    });
}

Cancellable LinuxProcessRunner::run(const ProcessRequest& request, Completion completion) {
    const auto id = m_nextID++;
    auto job = std::make_unique<Job>();
    job->completion = std::move(completion);
    job->process = std::make_unique<Process>(request.executable, request.arguments, m_loop);
    Process& p = *job->process;
    Job* raw = job.get();
    if (request.environment) {
        p.environment = ProcessEnvironment::empty();
        for (const auto& [name, value] : *request.environment) p.environment.set(name, value);
    }
    p.pipesInput = !request.standardInput.empty();
    p.terminationGrace = request.terminationGrace;
    // Without a handler the pipe is still drained, and nothing is kept.
    if (request.onStandardOutput)
        p.onOutputData = request.onStandardOutput;
    else if (!request.discardsStandardOutput)
        p.onOutputData = [raw](std::string_view data) { raw->output.standardOutput.insert(raw->output.standardOutput.end(), data.begin(), data.end()); };
    p.onErrorLine = [raw](std::string_view line) {
        raw->output.standardError.insert(raw->output.standardError.end(), line.begin(), line.end());
        raw->output.standardError.push_back('\n');
    };
    const std::string name = request.executable.filename().string();
    p.onExit = [this, id, raw, name](const ProcessStatus& status) {
        if (status.timedOut) {
            finish(id, Error(processErrorDomain, long(ProcessErrorCode::timedOut), "“" + name + "” did not finish in time."));
            return;
        }
        raw->output.terminationStatus = status.terminationReason == ProcessStatus::TerminationReason::exit
            ? status.terminationStatus
            : 128 + status.terminationStatus;
        finish(id, raw->output);
    };
    m_jobs.emplace(id, std::move(job));

    if (auto started = p.start(); !started) {
        finish(id, Error(processErrorDomain, long(ProcessErrorCode::launchFailed), started.error().message,
                         std::make_shared<Error>(started.error())));
    } else {
        if (request.timeout > 0) p.setDeadline(request.timeout);
        if (p.pipesInput) {
            p.write(std::string_view(reinterpret_cast<const char*>(request.standardInput.data()), request.standardInput.size()));
            p.closeInput();
        }
    }
    std::weak_ptr<int> alive = m_alive;
    return Cancellable([this, alive, id] {
        if (alive.lock()) m_jobs.erase(id);
    });
}

}
