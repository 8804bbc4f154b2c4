#pragma once
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace tarnwick::platform {

// The running processes this user can see: identifiers, executables, and sending one a signal.
class ProcessList {
public:
    virtual ~ProcessList() = default;
    virtual std::vector<pid_t> identifiers() const = 0;
    virtual std::optional<std::string> executablePath(pid_t pid) const = 0;
    // 0, or the error number.
    virtual int sendSignal(pid_t pid, int signal) = 0;
};

}
