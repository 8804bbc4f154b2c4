#pragma once
#include <optional>
#include <string>

namespace tarnwick {

namespace xcode {
// What the island asks of Xcode; each name is also the verb sent. Apart from the kit's type of the same
// name, which is what the phone asks.
enum class XcodeSchemeAction { build, run, test, stop };
const char* xcodeVerb(XcodeSchemeAction action);
}

// The Xcode entries a tile menu may offer.
enum class XcodeMenuAction { open, quit, run, build, test, stop, upload };

// The progress and result of an action sent from the island.
struct XcodeOutcome {
    enum class Kind { dispatched, running, succeeded, failed, cancelled, dispatchError };
    Kind kind { Kind::dispatched };
    // Xcode's message of a failure (none when it gave none); the user text of a dispatch error.
    std::optional<std::string> text;

    static XcodeOutcome running() { return { Kind::running, std::nullopt }; }
    static XcodeOutcome succeeded() { return { Kind::succeeded, std::nullopt }; }
    static XcodeOutcome failed(std::optional<std::string> message) { return { Kind::failed, std::move(message) }; }
    static XcodeOutcome cancelled() { return { Kind::cancelled, std::nullopt }; }
    static XcodeOutcome dispatchError(std::string text) { return { Kind::dispatchError, std::move(text) }; }
    bool operator==(const XcodeOutcome&) const = default;
};

// One waited action at a time: set from its sending until its completion is handled.
struct XcodeActionGate {
    bool isInFlight { false };
    bool launchOnSuccess { false };
    std::optional<std::string> workspace;
    bool operator==(const XcodeActionGate&) const = default;
};

}
