#pragma once
#include <cerrno>
#include <map>
#include <set>
#include <utility>

#include "Platform/ProcessList.hpp"

namespace tarnwick::platform::sim {

// The processes a test lists, and the signals sent to them.
class SimProcessList final : public ProcessList {
public:
    std::vector<pid_t> identifiers() const override {
        std::vector<pid_t> ids;
        for (const auto& [pid, path] : executables) ids.push_back(pid);
        return ids;
    }
    std::optional<std::string> executablePath(pid_t pid) const override {
        const auto it = executables.find(pid);
        return it == executables.end() ? std::nullopt : std::optional(it->second);
    }
    int sendSignal(pid_t pid, int signal) override {
        signals.emplace_back(pid, signal);
        return exited.count(pid) ? ESRCH : 0;
    }
    std::map<pid_t, std::string> executables;
    // Processes that have gone: a signal to one answers ESRCH.
    std::set<pid_t> exited;
    std::vector<std::pair<pid_t, int>> signals;
};

}
