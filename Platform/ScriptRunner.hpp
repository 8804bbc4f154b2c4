#pragma once
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Foundation/Bytes.hpp"

namespace tarnwick::platform {

// A value a script hands back: a text, raw data, or a list of values.
struct ScriptValue {
    std::variant<std::string, Bytes, std::vector<ScriptValue>> value;

    const std::string* text() const { return std::get_if<std::string>(&value); }
    const Bytes* data() const { return std::get_if<Bytes>(&value); }
    const std::vector<ScriptValue>* list() const { return std::get_if<std::vector<ScriptValue>>(&value); }
    bool operator==(const ScriptValue&) const = default;
};

struct ScriptError {
    std::string message;
    int number { 0 };
    bool operator==(const ScriptError&) const = default;
};

// What running a script gave: an answer, no answer (both empty), or an error.
struct ScriptOutcome {
    std::optional<ScriptValue> answer;
    std::optional<ScriptError> error;
    bool operator==(const ScriptOutcome&) const = default;
};

// A script that compiled, ready to run as often as needed.
struct CompiledScript {
    std::string source;
};

// Scripting of other applications: compile a source, run it, and ask whether this application may send
// events to another one. Every member blocks until it has an answer, so callers use a work queue.
class ScriptRunner {
public:
    // What the consent check answers besides granted: the target is not running, the user refused, or
    // the user would have to be asked and was not.
    static constexpr int consentGranted = 0;
    static constexpr int targetNotRunning = -600;
    static constexpr int consentDenied = -1743;
    static constexpr int consentWouldRequireAsking = -1744;

    virtual ~ScriptRunner() = default;

    // None when the source does not compile.
    virtual std::optional<CompiledScript> compile(const std::string& source) = 0;
    virtual ScriptOutcome execute(const CompiledScript& script) = 0;
    // One of the consent answers above for sending events to the application with this bundle identifier.
    virtual int checkConsent(const std::string& bundleIdentifier, bool askUserIfNeeded) = 0;
};

}
