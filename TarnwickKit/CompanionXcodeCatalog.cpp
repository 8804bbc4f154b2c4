/*
 * Remembers which schemes and run destinations belong to which Xcode project, and turns choices
 * among them into run requests. updated() files each incoming context under one project's record
 * and returns a new catalog, while projects(), schemes() and destinations() read from the latest
 * context or those records. Projects, schemes and destinations convert to string ids and back
 * through one shared encoding. A selection is checked for parts that contradict each other before
 * a request is made from it.
 */
#include "TarnwickKit/CompanionXcodeCatalog.hpp"

#include <algorithm>

#include "Foundation/Text.hpp"

namespace tarnwick {

namespace {
// Each kind has its own prefix, so the id of a scheme can't be parsed as a project or a
// destination. Changing a prefix makes ids saved earlier unreadable.
constexpr std::string_view kProjectPrefix = "hv.xcode.project.v1.";
constexpr std::string_view kSchemePrefix = "hv.xcode.scheme.v1.";
constexpr std::string_view kDestinationPrefix = "hv.xcode.destination.v1.";

bool isBlank(const std::string& s) { return text::trimmingWhitespaceAndNewlines(s).empty(); }

// The fields become a JSON array and then base64, so names may hold any separator and the borders
// between them stay clear: {"a", "bc"} and {"ab", "c"} give different ids. The order of the fields
// matters, as parse() reads them back by position.
std::string identity(std::string_view prefix, const std::vector<std::string>& fields) {
    auto json = encodeJson(fields);
    if (!json) return std::string(prefix);
    return std::string(prefix) + base64::encode(bytesOf(*json));
}

// The fields of an identity of `prefix` with exactly `count` non-blank elements.
std::optional<std::vector<std::string>> parseIdentity(std::string_view id, std::string_view prefix, std::size_t count) {
    if (!id.starts_with(prefix)) return std::nullopt;
    const auto bytes = base64::decode(id.substr(prefix.size()));
    if (!bytes) return std::nullopt;
    auto fields = decodeJson<std::vector<std::string>>(stringOf(*bytes));
    // The number of fields must match the kind exactly: 1 for a project, 2 for a scheme, 3 for a
    // destination. The callers index the result without a further check.
    if (!fields || fields->size() != count) return std::nullopt;
    for (const auto& f : *fields)
        if (isBlank(f)) return std::nullopt;
    return std::move(fields).value();
}

// Null when the project has no record. The pointer leads into the given vector and is valid only
// until that vector changes.
const CompanionXcodeCatalog::WorkspaceRecord* record(const std::vector<CompanionXcodeCatalog::WorkspaceRecord>& records,
                                                     const std::string& workspace) {
    const auto it = std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.workspace == workspace; });
    return it == records.end() ? nullptr : &*it;
}
}

// Keeps the first occurrence of each name, in the given order: {"A", " ", "B", "A"} gives {"A",
// "B"}. Blankness is judged on a trimmed copy, but the name itself is kept untrimmed and compared
// exactly.
std::vector<std::string> uniqueNonBlankNames(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const auto& n : names) {
        if (isBlank(n) || std::find(out.begin(), out.end(), n) != out.end()) continue;
        out.push_back(n);
    }
    return out;
}

std::string CompanionXcodeProject::id() const { return identity(kProjectPrefix, { name }); }

std::optional<CompanionXcodeProject> CompanionXcodeProject::parse(std::string_view id) {
    auto f = parseIdentity(id, kProjectPrefix, 1);
    if (!f) return std::nullopt;
    return CompanionXcodeProject { (*f)[0] };
}

std::string CompanionXcodeProject::title() const {
    // Returns at the first ending that fits, so only one is removed: "App.xcodeproj" gives "App".
    // A name with neither ending is returned whole.
    for (std::string_view ending : { std::string_view(".xcworkspace"), std::string_view(".xcodeproj") })
        if (std::string_view(name).ends_with(ending)) return name.substr(0, name.size() - ending.size());
    return name;
}

std::string CompanionXcodeScheme::id() const { return identity(kSchemePrefix, { workspace, name }); }

std::optional<CompanionXcodeScheme> CompanionXcodeScheme::parse(std::string_view id) {
    auto f = parseIdentity(id, kSchemePrefix, 2);
    if (!f) return std::nullopt;
    return CompanionXcodeScheme { (*f)[0], (*f)[1] };
}

std::string CompanionXcodeDestination::id() const { return identity(kDestinationPrefix, { workspace, scheme, name }); }

std::optional<CompanionXcodeDestination> CompanionXcodeDestination::parse(std::string_view id) {
    auto f = parseIdentity(id, kDestinationPrefix, 3);
    if (!f) return std::nullopt;
    return CompanionXcodeDestination { (*f)[0], (*f)[1], (*f)[2] };
}

std::string_view errorDescription(CompanionXcodeSelectionError error) {
    switch (error) {
    case CompanionXcodeSelectionError::schemeProjectMismatch:
        return "The saved scheme belongs to another project. Choose a scheme for the selected project.";
    case CompanionXcodeSelectionError::destinationProjectMismatch:
        return "The saved destination belongs to another project. Choose a destination for the selected project.";
    case CompanionXcodeSelectionError::destinationSchemeMismatch:
        return "The saved destination belongs to another scheme. Choose a destination for the selected scheme.";
    }
    // Reached only by a value outside the three enumerators.
    return {};
}

// Compares only parts that are both chosen, so a partial selection passes. When several pairs
// disagree, the first check that fails decides the error: a destination from another project is
// reported as a project mismatch before its scheme is looked at.
Result<XcodeRunRequest, CompanionXcodeSelectionError> CompanionXcodeSelection::runRequest(XcodeSchemeAction action) const {
    if (project && scheme && scheme->workspace != project->name) return CompanionXcodeSelectionError::schemeProjectMismatch;
    if (project && destination && destination->workspace != project->name)
        return CompanionXcodeSelectionError::destinationProjectMismatch;
    if (scheme && destination && (destination->workspace != scheme->workspace || destination->scheme != scheme->name))
        return CompanionXcodeSelectionError::destinationSchemeMismatch;
    XcodeRunRequest request { action, std::nullopt, std::nullopt, std::nullopt };
    // After the checks, the chosen parts agree on the workspace, so this order only fills in what
    // is missing. A destination alone supplies both workspace and scheme; an empty selection
    // leaves a request with nothing but the action.
    if (project) request.workspace = project->name;
    else if (scheme) request.workspace = scheme->workspace;
    else if (destination) request.workspace = destination->workspace;
    if (scheme) request.scheme = scheme->name;
    else if (destination) request.scheme = destination->scheme;
    if (destination) request.destination = destination->name;
    return request;
}

std::vector<CompanionXcodeProject> CompanionXcodeCatalog::projects() const {
    std::vector<CompanionXcodeProject> out;
    for (const auto& name : uniqueNonBlankNames(latestContext.workspaces)) out.push_back({ name });
    return out;
}

// An explicit context wins over the selection, and a lone open project serves as the last resort.
// With no project or several, and neither name given, there is nothing to choose by.
std::optional<std::string> CompanionXcodeCatalog::currentProjectName() const {
    if (latestContext.contextWorkspace) return latestContext.contextWorkspace;
    if (latestContext.selectedWorkspace) return latestContext.selectedWorkspace;
    if (const auto all = projects(); all.size() == 1) return all.front().name;
    return std::nullopt;
}

// Without a given project the current one is used. The names come from the stored record, so they
// can stem from an earlier context than the latest; a project with no record gives an empty list.
std::vector<CompanionXcodeScheme> CompanionXcodeCatalog::schemes(const std::optional<std::string>& forProject) const {
    const auto project = forProject ? forProject : currentProjectName();
    if (!project) return {};
    const auto* r = record(workspaceRecords, *project);
    if (!r) return {};
    std::vector<CompanionXcodeScheme> out;
    for (const auto& name : r->schemes) out.push_back({ *project, name });
    return out;
}

std::vector<CompanionXcodeDestination> CompanionXcodeCatalog::destinations(const std::optional<std::string>& forProject,
                                                                           const std::optional<std::string>& scheme) const {
    const auto project = forProject ? forProject : currentProjectName();
    if (!project) return {};
    const auto* r = record(workspaceRecords, *project);
    if (!r) return {};
    // Falls back to the scheme last recorded as active for this project, not to the one in the
    // latest context.
    const auto schemeName = scheme ? scheme : r->activeScheme;
    if (!schemeName) return {};
    std::vector<CompanionXcodeDestination> out;
    if (const auto it = r->destinationsByScheme.find(*schemeName); it != r->destinationsByScheme.end())
        for (const auto& name : it->second) out.push_back({ *project, *schemeName, name });
    return out;
}

// Works on a copy and leaves this catalog as it was, so the caller must keep the returned one.
CompanionXcodeCatalog CompanionXcodeCatalog::updated(const XcodeContextPayload& context, Date at) const {
    CompanionXcodeCatalog copy = *this;
    copy.latestContext = context;
    copy.date = at;

    std::optional<std::string> project;
    if (context.contextWorkspace) {
        // When context and selection name different projects, say "A" and "B", it isn't clear
        // whose schemes the payload lists. Then `project` stays empty and only the latest context
        // and the date change.
        if (!context.selectedWorkspace || *context.selectedWorkspace == *context.contextWorkspace)
            project = context.contextWorkspace;
    } else if (context.selectedWorkspace) {
        project = context.selectedWorkspace;
    } else if (const auto names = uniqueNonBlankNames(context.workspaces); names.size() == 1) {
        project = names.front();
    }
    if (!project) return copy;

    auto& records = copy.workspaceRecords;
    const auto found = std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.workspace == *project; });
    // Starts from the earlier record, so whatever this context doesn't supply is carried over.
    WorkspaceRecord r = found != records.end() ? *found : WorkspaceRecord { *project, {}, std::nullopt, {}, at };

    const auto scheme = context.contextScheme ? context.contextScheme : context.activeScheme;
    auto candidates = context.schemes;
    // Adds the current scheme in case the list lacks it; if it is already there, the second
    // occurrence is dropped below.
    if (scheme) candidates.push_back(*scheme);
    // An empty list doesn't erase the schemes known so far.
    if (auto schemes = uniqueNonBlankNames(candidates); !schemes.empty()) r.schemes = std::move(schemes);
    if (scheme) r.activeScheme = scheme;
    r.date = at;
    // While a refresh is running, the listed destinations are not recorded, and the earlier ones
    // stay. Without a scheme there is no key to file them under. Only this scheme's entry is
    // replaced, so the destinations of other schemes remain.
    if (!context.isRefreshingRunDestinations && scheme) {
        if (auto names = uniqueNonBlankNames(context.runDestinations); !names.empty())
            r.destinationsByScheme[*scheme] = std::move(names);
    }
    // `found` is still valid, since nothing has been added to or removed from `records` since the
    // search. A change in the vector's size before this point would break that.
    if (found != records.end()) *found = std::move(r);
    else records.push_back(std::move(r));
    return copy;
}

}
