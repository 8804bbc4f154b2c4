#pragma once
#include "Platform/ProcessRunner.hpp"

namespace tarnwick {
class RunLoop;
}

namespace tarnwick::platform::desktop {

// Runs real child processes on the main loop (no shell, arguments as a list).
class DesktopProcessRunner final : public ProcessRunner {
public:
    explicit DesktopProcessRunner(RunLoop& loop) : m_loop(loop) {}
    Cancellable run(const ProcessRequest& request, Completion completion) override;

private:
    RunLoop& m_loop;
};

}
