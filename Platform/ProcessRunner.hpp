#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Foundation/Cancellable.hpp"
#include "Foundation/Result.hpp"

namespace tarnwick::platform {

// A child process: no shell, the arguments as a list.
struct ProcessRequest {
    ProcessRequest() = default;
    ProcessRequest(std::filesystem::path executable, std::vector<std::string> arguments = {})
        : executable(std::move(executable)), arguments(std::move(arguments)) {}

    std::filesystem::path executable;
    std::vector<std::string> arguments;
    Bytes standardInput;
    // Absent: the parent's environment.
    std::optional<std::map<std::string, std::string>> environment;
    // Seconds before the process is told to terminate and the run fails; 0 waits for ever.
    double timeout { 0 };
    // Seconds after that termination before a process still there is killed.
    double terminationGrace { 2.0 };
    // Standard output is read as it comes and thrown away, so a child that writes much never stalls.
    bool discardsStandardOutput { false };
    // When set, standard output is handed here in pieces as it arrives, on the runner's loop, and not gathered.
    std::function<void(std::string_view)> onStandardOutput;
};

struct ProcessOutput {
    int terminationStatus { 0 };
    Bytes standardOutput;
    Bytes standardError;

    std::string standardOutputText() const { return stringOf(standardOutput); }
    bool operator==(const ProcessOutput&) const = default;
};

inline constexpr const char* processErrorDomain = "tarnwick.process";
enum class ProcessErrorCode : long { launchFailed = 1, timedOut = 2 };

class ProcessRunner {
public:
    using Completion = std::function<void(Result<ProcessOutput>)>;
    virtual ~ProcessRunner() = default;

    // The completion runs once, on the main queue: the output of a process that ran (whatever its exit
    // status), or an error when it could not start or ran out of time. Cancelling kills it.
    [[nodiscard]] virtual Cancellable run(const ProcessRequest& request, Completion completion) = 0;
};

}
