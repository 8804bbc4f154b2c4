#pragma once
#include "Platform/Desktop/ProcessTable.hpp"
#include "Platform/ProcessList.hpp"

namespace tarnwick::platform::desktop {

// This user's processes from /proc.
class DesktopProcessList final : public ProcessList {
public:
    std::vector<pid_t> identifiers() const override;
    std::optional<std::string> executablePath(pid_t pid) const override;
    int sendSignal(pid_t pid, int signal) override;

private:
    ProcessTable m_table;
};

}
