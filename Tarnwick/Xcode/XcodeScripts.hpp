#pragma once
#include <optional>
#include <string>

namespace tarnwick {

// The texts sent to Xcode. Every name, path and value passes through appleScriptQuoted; none ends with a
// line feed.

// Backslashes doubled, then double quotes escaped, the whole in double quotes.
std::string appleScriptQuoted(const std::string& text);
// The file name of the Xcode to script without its extension; "Xcode" when none is found.
std::string xcodeAppName();

// Which workspace is selected, and its path when known: the clauses match by path then.
struct XcodeSelectionState {
    std::optional<std::string> workspace;
    std::optional<std::string> workspacePath;
};

std::string xcodeWorkspacePathClause(const std::string& path);
std::string xcodeWorkspaceMatchClause(const std::string& name, const XcodeSelectionState& selection);
// Lines that set workspaceDocument: the named workspace, or with none (or an empty name) the active one.
std::string xcodeWorkspaceSelectionScript(const std::optional<std::string>& workspace, const XcodeSelectionState& selection);
// The selection of the workspace, then the scheme and run destination to make active when given.
std::string xcodeTargetScript(const std::optional<std::string>& workspace, const std::optional<std::string>& scheme,
                              const std::optional<std::string>& destination, const XcodeSelectionState& selection);

// ⟨selector⟩ is inserted after four spaces; `app` is the name before quoting.
std::string xcodeWaitedActionScript(const std::string& app, const std::string& selector, const std::string& verb);
std::string xcodeFireAndForgetScript(const std::string& app, const std::string& selector, const std::string& verb);
std::string xcodeLaunchScript(const std::string& app, const std::string& selector);
// Makes a scheme or run destination active: `property` and `className` go in unquoted.
std::string xcodeChoiceScript(const std::string& app, const std::string& selector, const std::string& property,
                              const std::string& className, const std::string& name);
// Lists the open workspaces and, for the one found, its schemes, active scheme and run destinations.
std::string xcodeContextScript(const std::string& app, const std::string& workspaceName,
                               const std::optional<std::string>& workspacePath);

}
