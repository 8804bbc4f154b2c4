/*
 * Runs AppleScript text through osascript and turns exit status and output into answers the app
 * can show. Commands go through a bounded run, whose outcome is then reduced to no error or one
 * user text. Long actions build their own request without setting a timeout and read a verdict
 * from standard output. Both send the error output of a nonzero exit through the same lookup.
 * Callers must keep the returned token for as long as they want the answer.
 */
#include "Tarnwick/Xcode/XcodeScriptRunner.hpp"

#include <array>
#include <utility>

#include "Foundation/Text.hpp"
#include "Platform/ProcessRunner.hpp"

namespace tarnwick {

namespace {

// Spaces and tabs only: line breaks stay.
std::string trimmedOfSpacesAndTabs(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    // Text of blanks only ends here, so the search for the last character below always finds one.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// Lowercasing comes first because the needles in xcodeErrorText are lowercase and are compared
// byte by byte. Output that is not UTF-8 decodes to empty text and so ends as the general failure
// text.
std::string errorTextOfOutput(const Bytes& standardError) {
    return xcodeErrorText(text::lowercased(xcodeDecodedText(standardError)));
}

}

std::string xcodeDecodedText(const Bytes& bytes) {
    const std::string text = stringOf(bytes);
    return text::isValidUtf8(text) ? text : std::string();
}

std::string xcodeTimeoutWrapped(const std::string& script, int timeoutSeconds) {
    return "with timeout of " + std::to_string(timeoutSeconds) + " seconds\n" + script + "\nend timeout";
}

std::string xcodeErrorText(std::string_view output) {
    // The first row found anywhere in the output wins, so the order decides when several match:
    // output with both "-1743" and "timed out" gives allowAutomation. The apostrophe is listed
    // curly and straight because the two are different bytes.
    static const std::array<std::pair<std::string_view, const char*>, 9> table { {
        { "-1743", XcodeErrorText::allowAutomation },
        { "not authorized", XcodeErrorText::allowAutomation },
        { "-2700", XcodeErrorText::noProject },
        { "no project open", XcodeErrorText::noProject },
        { "-600", XcodeErrorText::notRunning },
        { "isn’t running", XcodeErrorText::notRunning },
        { "isn't running", XcodeErrorText::notRunning },
        { "-1712", XcodeErrorText::didNotRespond },
        { "timed out", XcodeErrorText::didNotRespond },
    } };
    for (const auto& [needle, text] : table)
        if (output.find(needle) != std::string_view::npos) return text;
    return XcodeErrorText::failed;
}

Cancellable runAppleScript(platform::ProcessRunner& runner, const std::string& script, int timeoutSeconds,
                           double waitSeconds, std::function<void(XcodeAppleScriptExecution)> done) {
    platform::ProcessRequest request(xcodeScriptProgram, { "-e", xcodeTimeoutWrapped(script, timeoutSeconds) });
    // The runner tells a process that outlives the wait to terminate, and kills it after the grace.
    request.timeout = waitSeconds;
    request.terminationGrace = xcodeScriptTerminationGrace;
    return runner.run(request, [done = std::move(done)](Result<platform::ProcessOutput> result) {
        XcodeAppleScriptExecution execution;
        if (result) {
            execution.kind = XcodeAppleScriptExecution::Kind::completed;
            execution.status = result->terminationStatus;
            execution.standardOutput = std::move(result->standardOutput);
            execution.standardError = std::move(result->standardError);
        } else if (result.error().code == long(platform::ProcessErrorCode::timedOut)) {
            // Only the runner's timeout error counts as timedOut. Any other error becomes
            // couldNotStart, with status 0 and empty output, so status means something only for a
            // completed run.
            execution.kind = XcodeAppleScriptExecution::Kind::timedOut;
        } else {
            execution.kind = XcodeAppleScriptExecution::Kind::couldNotStart;
        }
        if (done) done(std::move(execution));
    });
}

Cancellable runXcodeCommandScript(platform::ProcessRunner& runner, const std::string& script,
                                  std::function<void(std::optional<std::string>)> done) {
    // The script's limit of 8 s is shorter than the wait of 10 s, so a slow event can fail inside
    // the script, with error output, before the process is stopped.
    return runAppleScript(runner, script, xcodeScriptTimeoutSeconds, xcodeScriptWaitSeconds,
                          [done = std::move(done)](XcodeAppleScriptExecution e) {
                              std::optional<std::string> error;
                              switch (e.kind) {
                              case XcodeAppleScriptExecution::Kind::couldNotStart: error = XcodeErrorText::unreachable; break;
                              case XcodeAppleScriptExecution::Kind::timedOut: error = XcodeErrorText::didNotRespond; break;
                              case XcodeAppleScriptExecution::Kind::completed:
                                  // A timeout raised inside the script arrives here as a completed
                                  // run with a nonzero status. Its "-1712" or "timed out" leads to
                                  // the same text as the timedOut case above.
                                  if (e.status != 0) error = errorTextOfOutput(e.standardError);
                                  break;
                              }
                              if (done) done(std::move(error));
                          });
}

Cancellable runXcodeActionScript(platform::ProcessRunner& runner, const std::string& script,
                                 std::function<void(XcodeActionCompletion)> done) {
    // No deadline: the script itself waits for Xcode's action to complete.
    const platform::ProcessRequest request(xcodeScriptProgram, { "-e", script });
    return runner.run(request, [done = std::move(done)](Result<platform::ProcessOutput> result) {
        if (!done) return;
        if (!result) return done(XcodeActionCompletion::error(XcodeErrorText::unreachable));
        if (result->terminationStatus != 0) return done(XcodeActionCompletion::error(errorTextOfOutput(result->standardError)));
        const std::string output = xcodeDecodedText(result->standardOutput);
        const auto firstBreak = output.find('\n');
        // The first line alone is the verdict. Without a line feed firstBreak is npos, and substr
        // then takes the whole output.
        const std::string word = text::lowercased(trimmedOfSpacesAndTabs(std::string_view(output).substr(0, firstBreak)));
        std::optional<std::string> message;
        if (firstBreak != std::string::npos) {
            const std::string_view rest = std::string_view(output).substr(firstBreak + 1);
            // Only the second line is kept as the message, and a blank one counts as none.
            message = text::nonEmpty(trimmedOfSpacesAndTabs(rest.substr(0, rest.find('\n'))));
        }
        if (word == "succeeded") return done(XcodeActionCompletion::succeeded());
        if (word == "cancelled") return done(XcodeActionCompletion::cancelled());
        // Any other word, an empty one included, counts as a failure, so unreadable output does
        // not pass for success.
        done(XcodeActionCompletion::failed(std::move(message)));
    });
}

}
