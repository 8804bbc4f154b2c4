#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Date.hpp"
#include "Foundation/Result.hpp"
#include "TarnwickKit/XcodeContextPayload.hpp"

namespace tarnwick {

// Identity strings are a fixed prefix and the standard Base64 of the compact JSON array of the fields.
struct CompanionXcodeProject {
    std::string name;  // a workspace name as the Mac lists it

    std::string id() const;                                             // "hv.xcode.project.v1.…"
    static std::optional<CompanionXcodeProject> parse(std::string_view id);
    // The name without ".xcworkspace", else without ".xcodeproj".
    std::string title() const;

    bool operator==(const CompanionXcodeProject&) const = default;
};

struct CompanionXcodeScheme {
    std::string workspace;
    std::string name;

    std::string id() const;  // "hv.xcode.scheme.v1.…"
    static std::optional<CompanionXcodeScheme> parse(std::string_view id);

    bool operator==(const CompanionXcodeScheme&) const = default;
};

struct CompanionXcodeDestination {
    std::string workspace;
    std::string scheme;
    std::string name;

    std::string id() const;  // "hv.xcode.destination.v1.…"
    static std::optional<CompanionXcodeDestination> parse(std::string_view id);

    bool operator==(const CompanionXcodeDestination&) const = default;
};

enum class CompanionXcodeSelectionError { schemeProjectMismatch, destinationProjectMismatch, destinationSchemeMismatch };

// The sentence shown to the user unchanged.
std::string_view errorDescription(CompanionXcodeSelectionError error);

// A chosen target; all three absent stands for whatever is current on the Mac.
struct CompanionXcodeSelection {
    std::optional<CompanionXcodeProject> project;
    std::optional<CompanionXcodeScheme> scheme;
    std::optional<CompanionXcodeDestination> destination;

    // Checks that the parts belong together and names the target for the Mac.
    Result<XcodeRunRequest, CompanionXcodeSelectionError> runRequest(XcodeSchemeAction action) const;

    bool operator==(const CompanionXcodeSelection&) const = default;
};

// What the Mac has reported about Xcode: the latest context, and per workspace its schemes, active scheme
// and the destination lists seen so far.
struct CompanionXcodeCatalog {
    struct WorkspaceRecord {
        std::string workspace;
        std::vector<std::string> schemes;
        std::optional<std::string> activeScheme;
        std::map<std::string, std::vector<std::string>> destinationsByScheme;
        Date date;

        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("workspace", s.workspace);
            f("schemes", s.schemes);
            f("activeScheme", s.activeScheme);
            f("destinationsByScheme", s.destinationsByScheme);
            f("date", s.date);
        }
        bool operator==(const WorkspaceRecord&) const = default;
    };

    XcodeContextPayload latestContext;
    std::optional<Date> date;
    std::vector<WorkspaceRecord> workspaceRecords;

    static CompanionXcodeCatalog empty() { return {}; }

    std::vector<CompanionXcodeProject> projects() const;
    std::optional<std::string> currentProjectName() const;
    std::vector<CompanionXcodeScheme> schemes(const std::optional<std::string>& forProject) const;
    std::vector<CompanionXcodeDestination> destinations(const std::optional<std::string>& forProject,
                                                        const std::optional<std::string>& scheme) const;
    // A new catalog with the payload folded in; this one is not changed.
    CompanionXcodeCatalog updated(const XcodeContextPayload& context, Date at) const;

    template <class S, class V> static void jsonFields(S& s, V& f) {
        f("latestContext", s.latestContext);
        f("date", s.date);
        f("workspaceRecords", s.workspaceRecords);
    }
    bool operator==(const CompanionXcodeCatalog&) const = default;
};

// In order, without entries that are blank after trimming and without repeats; kept untrimmed.
std::vector<std::string> uniqueNonBlankNames(const std::vector<std::string>& names);

}
