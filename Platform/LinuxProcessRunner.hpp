#pragma once
#include <cstdint>
#include <map>
#include <memory>

#include "Foundation/RunLoop.hpp"
#include "Platform/ProcessRunner.hpp"

namespace tarnwick::platform {

// Runs real child processes through Foundation's Process on a loop. Standard error arrives as its lines,
// each ended by a newline; a child ended by a signal reports 128 plus the signal's number, as a shell does.
class LinuxProcessRunner final : public ProcessRunner {
public:
    explicit LinuxProcessRunner(RunLoop& loop = RunLoop::main());
    ~LinuxProcessRunner() override;

    Cancellable run(const ProcessRequest& request, Completion completion) override;

private:
    struct Job;
    void finish(std::uint64_t id, Result<ProcessOutput> result);

    RunLoop& m_loop;
    std::map<std::uint64_t, std::unique_ptr<Job>> m_jobs;
    std::uint64_t m_nextID { 1 };
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

}
