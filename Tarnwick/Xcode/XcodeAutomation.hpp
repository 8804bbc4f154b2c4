#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

// What Xcode offers for its open workspace documents, as read at one moment.
struct XcodeContext {
    std::vector<std::string> workspaces;
    std::optional<std::string> contextWorkspace;
    std::vector<std::string> schemes;
    std::optional<std::string> activeScheme;
    std::vector<std::string> destinations;
    bool operator==(const XcodeContext&) const = default;
};

enum class XcodeSchemeAction { build, run, test, stop };

// One Xcode action at a time: set while an action is on its way.
struct XcodeActionGate {
    bool isInFlight { false };
    bool launchOnSuccess { false };
    std::optional<std::string> workspace;
    bool operator==(const XcodeActionGate&) const = default;
};

// Xcode as the island reaches it: by scripts, off the main thread, each answer handed back on the main
// queue. There is no Xcode on this system: reading gives no context and nothing is sent. Tests script
// the three operations.
struct XcodeAutomation {
    using ContextReply = std::function<void(std::optional<XcodeContext>)>;
    // Reads the workspace documents, the chosen (or, with none, the active) one, its schemes and run
    // destinations; no context when Xcode is not running or does not answer.
    std::function<void(std::optional<std::string> workspace, ContextReply reply)> readContext;
    // Runs a script; the reply carries the error text when it failed.
    std::function<void(std::string script, std::function<void(std::optional<std::string> error)> reply)> runScript;
    // Sends a scheme action to a workspace document (none: the current one); the reply says whether it was sent.
    std::function<void(XcodeSchemeAction action, std::optional<std::string> workspace,
                       std::optional<std::string> scheme, std::optional<std::string> destination,
                       std::function<void(bool sent)> reply)>
        sendAction;

    static XcodeAutomation& shared();
    // This system's answers: no Xcode.
    static XcodeAutomation unavailable();
};

// A script that sets `property` of the chosen workspace document ("active scheme", "active run
// destination") to the first `element` ("scheme", "run destination") named `value`.
std::string xcodeSchemeSelectionScript(const std::string& property, const std::string& element,
                                       const std::string& value, const std::optional<std::string>& workspace);

}
