#pragma once
#include <optional>
#include <string>
#include <vector>

#include "TarnwickKit/BuildStatus.hpp"

namespace tarnwick {

// A project the phone may ask the Mac to open.
struct XcodeProject {
    std::string path;

    const std::string& id() const { return path; }
    // The last path component without its extension.
    std::string name() const;
    // The folder holding `path`, absolute (a relative path is taken from the working directory).
    std::string directory() const;

    template <class S, class V> static void jsonFields(S& s, V& f) { f("path", s.path); }
    bool operator==(const XcodeProject&) const = default;
};

// An action aimed at a particular workspace, scheme and run destination.
struct XcodeRunRequest {
    XcodeSchemeAction action {};
    std::optional<std::string> workspace;
    std::optional<std::string> scheme;
    std::optional<std::string> destination;

    template <class S, class V> static void jsonFields(S& s, V& f) {
        f("action", s.action);
        f("workspace", s.workspace);
        f("scheme", s.scheme);
        f("destination", s.destination);
    }
    bool operator==(const XcodeRunRequest&) const = default;
};

// The Mac's Xcode state as the phone sees it. Every member may be missing when read.
struct XcodeContextPayload {
    std::vector<std::string> workspaces;
    std::vector<std::string> schemes;
    std::optional<std::string> activeScheme;
    std::vector<std::string> runDestinations;
    bool isRefreshingRunDestinations { false };
    std::optional<std::string> selectedRunDestination;
    std::optional<std::string> selectedWorkspace;
    std::optional<std::string> contextWorkspace;
    std::optional<std::string> contextScheme;
    std::optional<std::vector<XcodeProject>> recentProjects;
    bool isOpeningProject { false };

    static const XcodeContextPayload& empty();
    // More than one workspace, or any scheme or destination, or a refresh under way.
    bool hasContext() const;

    bool operator==(const XcodeContextPayload&) const = default;
};

void toJson(JsonWriter& w, const XcodeContextPayload& p);
void fromJson(const JsonReader& r, XcodeContextPayload& p);

}
