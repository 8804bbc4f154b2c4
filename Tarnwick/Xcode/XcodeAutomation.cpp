/*
 * Answers Xcode requests on a system without Xcode, and builds the script that selects a scheme or
 * run destination. The three operations post fixed replies to the main queue instead of calling
 * them inline, so a reply never runs inside the request itself.
 */
#include "Tarnwick/Xcode/XcodeAutomation.hpp"

#include "Foundation/RunLoop.hpp"

namespace tarnwick {

namespace {

// A text inside a script's double quotes.
std::string quoted(const std::string& text) {
    // Backslashes and quotes are escaped, so a name such as a"b stays one literal instead of
    // ending it early.
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

}

XcodeAutomation XcodeAutomation::unavailable() {
    XcodeAutomation a;
    a.readContext = [](std::optional<std::string>, ContextReply reply) {
        MainQueue::shared().async([reply = std::move(reply)] { reply(std::nullopt); });
    };
    a.runScript = [](std::string, std::function<void(std::optional<std::string>)> reply) {
        MainQueue::shared().async([reply = std::move(reply)] { reply(std::string("Xcode is not available.")); });
    };
    a.sendAction = [](XcodeSchemeAction, std::optional<std::string>, std::optional<std::string>,
                      std::optional<std::string>, std::function<void(bool)> reply) {
        MainQueue::shared().async([reply = std::move(reply)] { reply(false); });
    };
    return a;
}

// One changeable instance for all callers: replacing an operation here affects each later use.
XcodeAutomation& XcodeAutomation::shared() {
    static auto* automation = new XcodeAutomation(unavailable());
    return *automation;
}

std::string xcodeSchemeSelectionScript(const std::string& property, const std::string& element,
                                       const std::string& value, const std::optional<std::string>& workspace) {
    // Without a workspace name the script addresses whichever document is active when it runs.
    const std::string document = workspace ? "workspace document " + quoted(*workspace) : "active workspace document";
    return "tell application id \"com.apple.dt.Xcode\"\n"
           "    set theDocument to " + document + "\n"
           "    set " + property + " of theDocument to (first " + element + " of theDocument whose name is "
        + quoted(value) + ")\n"
           "end tell\n";
}

}
