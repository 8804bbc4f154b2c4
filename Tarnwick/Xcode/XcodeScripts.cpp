/*
 * Builds the AppleScript texts for Xcode as plain strings; nothing is run here. A selector made
 * first sets the script variable workspaceDocument, and the action and choice builders place it
 * inside a "tell" block ahead of the lines that use that variable. The context script stands
 * apart: it finds its own document and prints sections under the markers that parseXcodeContext
 * reads. The waited action script likewise prints the two lines that runXcodeActionScript expects,
 * so either pair must change together.
 */
#include "Tarnwick/Xcode/XcodeScripts.hpp"

#include "Tarnwick/Xcode/XcodeActions.hpp"
#include "Tarnwick/Xcode/XcodeApplicationLookup.hpp"

namespace tarnwick {

// One pass over the characters, so a backslash added for a quote is not doubled again. The four
// characters a, quote, b, backslash become a, backslash, quote, b and two backslashes, between
// double quotes.
std::string appleScriptQuoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '"') out += "\\\"";
        else out += c;
    }
    return out + "\"";
}

std::string xcodeAppName() {
    const auto url = preferredXcodeURL();
    if (!url) return "Xcode";
    // The stem drops only the last extension: "Xcode-beta.app" gives "Xcode-beta", the name that
    // "tell application" then uses.
    const std::string stem = url->filename().stem().string();
    return stem.empty() ? "Xcode" : stem;
}

// Matches the path as given or the workspace inside a project bundle, so "/p/A.xcodeproj" also
// finds a document at "/p/A.xcodeproj/project.xcworkspace".
std::string xcodeWorkspacePathClause(const std::string& path) {
    return "path is " + appleScriptQuoted(path) + " or path is " + appleScriptQuoted(path + "/project.xcworkspace");
}

std::string xcodeWorkspaceMatchClause(const std::string& name, const XcodeSelectionState& selection) {
    // The stored path belongs to the selected workspace, so it is used only when the asked name is
    // that one. Another name is matched by name, as its path is not known here.
    if (selection.workspace && *selection.workspace == name && selection.workspacePath)
        return xcodeWorkspacePathClause(*selection.workspacePath);
    return "name is " + appleScriptQuoted(name);
}

std::string xcodeWorkspaceSelectionScript(const std::optional<std::string>& workspace, const XcodeSelectionState& selection) {
    if (workspace && !workspace->empty())
        return "    set matches to (every workspace document whose " + xcodeWorkspaceMatchClause(*workspace, selection) + ")\n"
               "    if (count of matches) is 0 then error \"That project isn't open in Xcode.\"\n"
               "    set workspaceDocument to item 1 of matches";
    // Lowercased, this error text contains "no project open", which xcodeErrorText maps to its
    // noProject text; rewording it can change what the user sees.
    return "    if not (exists active workspace document) then error \"No project open in Xcode.\"\n"
           "    set workspaceDocument to active workspace document";
}

std::string xcodeTargetScript(const std::optional<std::string>& workspace, const std::optional<std::string>& scheme,
                              const std::optional<std::string>& destination, const XcodeSelectionState& selection) {
    std::string out = xcodeWorkspaceSelectionScript(workspace, selection);
    // The scheme is set before the destination, so the destination is looked up with the new
    // scheme already active. A name with no match makes "first … whose" fail, and the script ends
    // before any action that follows.
    if (scheme && !scheme->empty())
        out += "\nset active scheme of workspaceDocument to (first scheme of workspaceDocument whose name is "
            + appleScriptQuoted(*scheme) + ")";
    if (destination && !destination->empty())
        out += "\nset active run destination of workspaceDocument to (first run destination of workspaceDocument whose name is "
            + appleScriptQuoted(*destination) + ")";
    return out;
}

std::string xcodeWaitedActionScript(const std::string& app, const std::string& selector, const std::string& verb) {
    // Polls every 0.4 s until Xcode marks the action completed, with no limit of its own. Reading
    // the error message may fail, so it sits in a "try" and leaves errText empty. The status and
    // message are joined by one line feed, the break at which runXcodeActionScript splits them.
    return "tell application " + appleScriptQuoted(app) + "\n"
           "    " + selector + "\n"
           "    set actionResult to " + verb + " workspaceDocument\n"
           "    repeat until (completed of actionResult)\n"
           "        delay 0.4\n"
           "    end repeat\n"
           "    set errText to \"\"\n"
           "    try\n"
           "        set errText to (error message of actionResult) as text\n"
           "    end try\n"
           "    return ((status of actionResult) as text) & linefeed & errText\n"
           "end tell";
}

// Ends once the command has been sent and does not look at its result. The verb goes in unquoted,
// so it must be an AppleScript command word, such as those from xcodeVerb.
std::string xcodeFireAndForgetScript(const std::string& app, const std::string& selector, const std::string& verb) {
    return "tell application " + appleScriptQuoted(app) + "\n"
           "    " + selector + "\n"
           "    " + verb + " workspaceDocument\n"
           "end tell";
}

std::string xcodeLaunchScript(const std::string& app, const std::string& selector) {
    return xcodeFireAndForgetScript(app, selector, "run");
}

std::string xcodeChoiceScript(const std::string& app, const std::string& selector, const std::string& property,
                              const std::string& className, const std::string& name) {
    return "tell application " + appleScriptQuoted(app) + "\n"
           "    " + selector + "\n"
           "    set " + property + " of workspaceDocument to (first " + className + " of workspaceDocument whose name is "
        + appleScriptQuoted(name) + ")\n"
           "end tell";
}

std::string xcodeContextScript(const std::string& app, const std::string& workspaceName,
                               const std::optional<std::string>& workspacePath) {
    const std::string name = appleScriptQuoted(workspaceName);
    // The path changes only the match clause. The generated script still tests the name, and an
    // empty name skips the lookup even when a path is given.
    const std::string clause = workspacePath ? xcodeWorkspacePathClause(*workspacePath) : "name is " + name;
    // A project chosen by path never falls back to Xcode's active document.
    const std::string fallback = workspacePath ? "false" : "true";
    // With the delimiters set to a line feed, a list turned into text has one name per line; the
    // old delimiters are put back before the return. Schemes, active scheme and destinations are
    // read in separate "try" blocks, so one failed read leaves its own section empty and keeps the
    // others. Without a target document only the workspaces section is printed.
    return std::string(R"xcs(tell application )xcs")
        + appleScriptQuoted(app)
        + std::string(R"xcs(
    set tid to AppleScript's text item delimiters
    set AppleScript's text item delimiters to linefeed
    set wsNames to {}
    repeat with d in workspace documents
        set end of wsNames to name of d
    end repeat
    set out to "<<WS>>" & linefeed & (wsNames as text)
    set targetDoc to missing value
    if )xcs")
        + name
        + std::string(R"xcs( is not "" then
        set m to (every workspace document whose )xcs")
        + clause
        + std::string(R"xcs()
        if (count of m) > 0 then set targetDoc to item 1 of m
    end if
    if targetDoc is missing value and )xcs")
        + fallback
        + std::string(R"xcs( and (exists active workspace document) then
        set targetDoc to active workspace document
    end if
    if targetDoc is not missing value then
        set out to out & linefeed & "<<CW>>" & linefeed & (name of targetDoc)
        set schemeNames to {}
        try
            set schemeNames to name of every scheme of targetDoc
        end try
        set destNames to {}
        set activeS to ""
        try
            set activeS to name of active scheme of targetDoc
        end try
        try
            set destNames to name of every run destination of targetDoc
        end try
        -- NB: `active run destination` is deliberately not read; Xcode
        -- throws on getting it. The picked value is tracked app-side.
        set out to out & linefeed & "<<SC>>" & linefeed & (schemeNames as text)
        set out to out & linefeed & "<<AS>>" & linefeed & activeS
        set out to out & linefeed & "<<DS>>" & linefeed & (destNames as text)
    end if
    set AppleScript's text item delimiters to tid
    return out
end tell)xcs");
}

const char* xcode::xcodeVerb(XcodeSchemeAction action) {
    switch (action) {
    case XcodeSchemeAction::build: return "build";
    case XcodeSchemeAction::run: return "run";
    case XcodeSchemeAction::test: return "test";
    case XcodeSchemeAction::stop: return "stop";
    }
    return "build";
}

}
