#include "Platform/Desktop/DesktopProcessRunner.hpp"

#include "Foundation/Process.hpp"

namespace tarnwick::platform::desktop {

namespace {
Error processError(ProcessErrorCode code, const std::string& message) {
    return Error(processErrorDomain, long(code), message);
}
}

Cancellable DesktopProcessRunner::run(const ProcessRequest& request, Completion completion) {
    struct Run {
        std::unique_ptr<tarnwick::Process> process;
        platform::ProcessOutput output;
        Completion completion;
    };
    auto run = std::make_shared<Run>();
    run->completion = std::move(completion);
    run->process = std::make_unique<tarnwick::Process>(request.executable, request.arguments, m_loop);
    auto& p = *run->process;
    if (request.environment) {
        p.environment = ProcessEnvironment::empty();
        for (const auto& [name, value] : *request.environment) p.environment.set(name, value);
    }
    p.pipesInput = !request.standardInput.empty();
    p.onOutputData = [raw = run.get()](std::string_view data) { raw->output.standardOutput.insert(raw->output.standardOutput.end(), data.begin(), data.end()); };
    p.onErrorLine = [raw = run.get()](std::string_view line) {
        auto& err = raw->output.standardError;
        err.insert(err.end(), line.begin(), line.end());
        err.push_back('\n');
    };
    std::weak_ptr<Run> weak = run;
    auto finish = [this, weak](Result<platform::ProcessOutput> result) {
        auto r = weak.lock();
        if (!r || !r->completion) return;
        auto done = std::move(r->completion);
        // The process object may not be destroyed from inside its own callback.
        m_loop.post([r, done = std::move(done), result = std::move(result)]() mutable {
            r->process.reset();
            done(std::move(result));
        });
    };
    p.onExit = [weak, finish](const ProcessStatus& status) {
        auto r = weak.lock();
        if (!r) return;
        if (status.timedOut) {
            finish(processError(ProcessErrorCode::timedOut, "The process ran out of time."));
            return;
        }
        r->output.terminationStatus = status.terminationStatus;
        finish(r->output);
    };
    if (auto started = p.start(); !started) {
        finish(processError(ProcessErrorCode::launchFailed, started.error().message));
        return Cancellable([run] {});
    }
    if (!request.standardInput.empty()) {
        p.write(std::string_view(reinterpret_cast<const char*>(request.standardInput.data()), request.standardInput.size()));
        p.closeInput();
    }
    if (request.timeout > 0) p.setDeadline(request.timeout);
    return Cancellable([run] {
        run->completion = nullptr;
        if (run->process && run->process->isRunning()) run->process->kill();
    });
}

}
