/*
 * Pins the exact AppleScript text that the builders produce, down to spaces and line breaks. The
 * pieces build on each other: quoted strings go into a clause that picks a workspace, the clause
 * goes into a selection fragment, and the fragment goes into a complete script. Nothing is
 * executed here, so a change in wording shows up only as a difference from the expected text.
 */
#include <gtest/gtest.h>

#include "Tarnwick/Xcode/XcodeScripts.hpp"

namespace tarnwick {
namespace {

// Backslashes have to be doubled before quotes are escaped. In the other order a quote would first
// become \" and then \\", which ends the AppleScript string early.
TEST(XcodeScriptTexts, QuotingDoublesBackslashesThenEscapesQuotes) {
    EXPECT_EQ(appleScriptQuoted(""), "\"\"");
    EXPECT_EQ(appleScriptQuoted("My \"App\""), R"("My \"App\"")");
    EXPECT_EQ(appleScriptQuoted(R"(C:\dir\"x)"), R"("C:\\dir\\\"x")");
}

// The stored path is used only when the requested name equals the stored name. It is then matched
// in two forms, as it stands and with /project.xcworkspace added, which is the workspace inside a
// project bundle. "Other" differs from the stored name, so it is matched by name.
TEST(XcodeScriptTexts, TheWorkspaceClauseMatchesAStoredPathNeverTheName) {
    const XcodeSelectionState byPath { "App \"1\"", "/src/a\\b" };
    EXPECT_EQ(xcodeWorkspaceMatchClause("App \"1\"", byPath),
              R"(path is "/src/a\\b" or path is "/src/a\\b/project.xcworkspace")");
    EXPECT_EQ(xcodeWorkspaceMatchClause("Other", byPath), R"(name is "Other")");
    EXPECT_EQ(xcodeWorkspaceMatchClause("App \"1\"", { "App \"1\"", std::nullopt }), R"(name is "App \"1\"")");
    EXPECT_EQ(xcodeWorkspaceSelectionScript("App \"1\"", byPath),
              "    set matches to (every workspace document whose path is \"/src/a\\\\b\" or path is "
              "\"/src/a\\\\b/project.xcworkspace\")\n"
              "    if (count of matches) is 0 then error \"That project isn't open in Xcode.\"\n"
              "    set workspaceDocument to item 1 of matches");
    // A missing name and an empty one both mean the active document. The runner's error table
    // recognises the words "No project open", so the two texts have to stay in step.
    const std::string active = "    if not (exists active workspace document) then error \"No project open in Xcode.\"\n"
                               "    set workspaceDocument to active workspace document";
    EXPECT_EQ(xcodeWorkspaceSelectionScript(std::nullopt, {}), active);
    EXPECT_EQ(xcodeWorkspaceSelectionScript(std::string(), {}), active);
    // Each chosen value adds one line after the selection, first the scheme and then the
    // destination.
    EXPECT_EQ(xcodeTargetScript(std::nullopt, std::string("A\\pp"), std::string("My \"Mac\""), {}),
              active
                  + "\nset active scheme of workspaceDocument to (first scheme of workspaceDocument whose name is \"A\\\\pp\")"
                    "\nset active run destination of workspaceDocument to (first run destination of workspaceDocument whose "
                    "name is \"My \\\"Mac\\\"\")");
    // An empty scheme adds no line, just like a missing one, so the active scheme is left alone.
    EXPECT_EQ(xcodeTargetScript(std::nullopt, std::string(), std::nullopt, {}), active);
}

// The selector already starts with four spaces and the builder puts four more before it, which is
// why its line is indented by eight.
TEST(XcodeScriptTexts, ActionScriptsAreExact) {
    const std::string selector = "    set workspaceDocument to active workspace document";
    // The script polls every 0.4 seconds until the action has completed. Reading the error message
    // sits in a try block, so a failed read leaves the text empty. The result is the status, a
    // line break and the message, the two-line form in which the action runner reads its answer.
    EXPECT_EQ(xcodeWaitedActionScript("Xcode-beta", selector, "test"),
              "tell application \"Xcode-beta\"\n"
              "        set workspaceDocument to active workspace document\n"
              "    set actionResult to test workspaceDocument\n"
              "    repeat until (completed of actionResult)\n"
              "        delay 0.4\n"
              "    end repeat\n"
              "    set errText to \"\"\n"
              "    try\n"
              "        set errText to (error message of actionResult) as text\n"
              "    end try\n"
              "    return ((status of actionResult) as text) & linefeed & errText\n"
              "end tell");
    // No action result is kept and there is no polling, so the script does not tell how the action
    // ended.
    EXPECT_EQ(xcodeFireAndForgetScript("Xcode", selector, "stop"),
              "tell application \"Xcode\"\n"
              "        set workspaceDocument to active workspace document\n"
              "    stop workspaceDocument\n"
              "end tell");
    EXPECT_EQ(xcodeLaunchScript("X\"code", selector),
              "tell application \"X\\\"code\"\n"
              "        set workspaceDocument to active workspace document\n"
              "    run workspaceDocument\n"
              "end tell");
    // The property and class names go in as AppleScript terms without quotes; only the chosen
    // value is quoted and escaped.
    EXPECT_EQ(xcodeChoiceScript("Xcode", selector, "active run destination", "run destination", "iPhone \"16\""),
              "tell application \"Xcode\"\n"
              "        set workspaceDocument to active workspace document\n"
              "    set active run destination of workspaceDocument to (first run destination of workspaceDocument whose "
              "name is \"iPhone \\\"16\\\"\")\n"
              "end tell");
}

// NAME, CLAUSE and FALLBACK are filled in by contextGolden. Text item delimiters are set to a line
// feed so that each list turns into one name per line, and are put back before the return. The <<
// >> markers separate the sections; without a target document only the workspace list is returned.
// Each read of a scheme or destination property has its own try, so one that fails leaves its
// section empty and the others intact.
const char* const contextScriptGolden = R"(tell application "Xcode"
    set tid to AppleScript's text item delimiters
    set AppleScript's text item delimiters to linefeed
    set wsNames to {}
    repeat with d in workspace documents
        set end of wsNames to name of d
    end repeat
    set out to "<<WS>>" & linefeed & (wsNames as text)
    set targetDoc to missing value
    if NAME is not "" then
        set m to (every workspace document whose CLAUSE)
        if (count of m) > 0 then set targetDoc to item 1 of m
    end if
    if targetDoc is missing value and FALLBACK and (exists active workspace document) then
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
end tell)";

// Each step replaces the first occurrence only, so a name or clause passed in must not itself
// contain a placeholder that is filled later.
std::string contextGolden(const std::string& name, const std::string& clause, const std::string& fallback) {
    std::string s = contextScriptGolden;
    s.replace(s.find("NAME"), 4, name);
    s.replace(s.find("CLAUSE"), 6, clause);
    s.replace(s.find("FALLBACK"), 8, fallback);
    return s;
}

// With a stored path the fallback is false, so a project that is not open yields no target instead
// of the details of whichever document is active. With an empty name the lookup is skipped and the
// active document is taken.
TEST(XcodeScriptTexts, TheContextScriptFallsBackOnlyWithoutAPath) {
    EXPECT_EQ(xcodeContextScript("Xcode", "", std::nullopt), contextGolden("\"\"", "name is \"\"", "true"));
    EXPECT_EQ(xcodeContextScript("Xcode", "My \"App\"", std::nullopt),
              contextGolden(R"("My \"App\"")", R"(name is "My \"App\"")", "true"));
    EXPECT_EQ(xcodeContextScript("Xcode", "App", std::string("/src/A")),
              contextGolden("\"App\"", R"(path is "/src/A" or path is "/src/A/project.xcworkspace")", "false"));
}

}
}
