#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Foundation/Bytes.hpp"
#include "Foundation/Cancellable.hpp"

namespace tarnwick {

namespace platform {
class ProcessRunner;
}

// The one program that talks to Xcode. It runs as a child process: no shell, the script as one argument.
inline constexpr const char* xcodeScriptProgram = "/usr/bin/osascript";
// Every bounded run gives the script's events 8 s and the process 10 s.
inline constexpr int xcodeScriptTimeoutSeconds = 8;
inline constexpr double xcodeScriptWaitSeconds = 10.0;
// After the wait the process is told to terminate, then killed when it is still there 1 s later.
inline constexpr double xcodeScriptTerminationGrace = 1.0;

// The user texts of Xcode failures.
namespace XcodeErrorText {
inline constexpr const char* allowAutomation = "Allow Automation in Settings";
inline constexpr const char* noProject = "No project open in Xcode";
inline constexpr const char* notRunning = "Xcode isn’t running";
inline constexpr const char* didNotRespond = "Xcode didn’t respond";
inline constexpr const char* unreachable = "Couldn’t reach Xcode";
inline constexpr const char* failed = "Xcode action failed";
}

// What a bounded run ended in.
struct XcodeAppleScriptExecution {
    enum class Kind { completed, couldNotStart, timedOut };
    Kind kind { Kind::couldNotStart };
    int status { 0 };
    Bytes standardOutput;
    Bytes standardError;
    bool operator==(const XcodeAppleScriptExecution&) const = default;
};

// What a long action run ended in: an error text for the user, or Xcode's own verdict.
struct XcodeActionCompletion {
    enum class Kind { error, failed, succeeded, cancelled };
    Kind kind { Kind::failed };
    // The user text of an error; Xcode's message of a failure (none when it gave none).
    std::optional<std::string> text;
    static XcodeActionCompletion error(std::string t) { return { Kind::error, std::move(t) }; }
    static XcodeActionCompletion failed(std::optional<std::string> m) { return { Kind::failed, std::move(m) }; }
    static XcodeActionCompletion succeeded() { return { Kind::succeeded, std::nullopt }; }
    static XcodeActionCompletion cancelled() { return { Kind::cancelled, std::nullopt }; }
    bool operator==(const XcodeActionCompletion&) const = default;
};

// Each run hands its answer to the main queue; dropping the returned token stops the process and drops the
// answer. Nothing here waits on the calling thread.

// A bounded run: the script inside a "with timeout" block of `timeoutSeconds`, the process stopped when it
// outlives `waitSeconds`.
[[nodiscard]] Cancellable runAppleScript(platform::ProcessRunner& runner, const std::string& script, int timeoutSeconds,
                                         double waitSeconds, std::function<void(XcodeAppleScriptExecution)> done);
// A bounded command run (8 s, 10 s): none when it ran and exited with 0, else the user text.
[[nodiscard]] Cancellable runXcodeCommandScript(platform::ProcessRunner& runner, const std::string& script,
                                                std::function<void(std::optional<std::string> error)> done);
// An unbounded action run that reads the action's status and message from the script's two lines.
[[nodiscard]] Cancellable runXcodeActionScript(platform::ProcessRunner& runner, const std::string& script,
                                               std::function<void(XcodeActionCompletion)> done);

// The user text for error output the caller has already lowercased.
std::string xcodeErrorText(std::string_view lowercasedErrorOutput);
// Bytes as text when they are UTF-8, else the empty text.
std::string xcodeDecodedText(const Bytes& bytes);
// The bytes of the text handed to the program for a bounded run.
std::string xcodeTimeoutWrapped(const std::string& script, int timeoutSeconds);

}
