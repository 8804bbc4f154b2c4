#include "TarnwickKit/XcodeContextPayload.hpp"

#include <filesystem>

namespace tarnwick {

namespace {
// The path without trailing separators, which do not count as a component.
std::filesystem::path trimmed(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}
}

std::string XcodeProject::name() const { return trimmed(path).stem().string(); }

std::string XcodeProject::directory() const {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(trimmed(path), ec);
    return (ec ? trimmed(path) : absolute).parent_path().string();
}

const XcodeContextPayload& XcodeContextPayload::empty() {
    static const XcodeContextPayload value;
    return value;
}

bool XcodeContextPayload::hasContext() const {
    return workspaces.size() > 1 || !schemes.empty() || !runDestinations.empty() || isRefreshingRunDestinations;
}

void toJson(JsonWriter& w, const XcodeContextPayload& p) {
    w.beginObject()
        .member("workspaces", p.workspaces)
        .member("schemes", p.schemes)
        .member("activeScheme", p.activeScheme)
        .member("runDestinations", p.runDestinations)
        .member("isRefreshingRunDestinations", p.isRefreshingRunDestinations)
        .member("selectedRunDestination", p.selectedRunDestination)
        .member("selectedWorkspace", p.selectedWorkspace)
        .member("contextWorkspace", p.contextWorkspace)
        .member("contextScheme", p.contextScheme)
        .member("recentProjects", p.recentProjects);
    if (p.isOpeningProject) w.member("isOpeningProject", true);
    w.endObject();
}

void fromJson(const JsonReader& r, XcodeContextPayload& p) {
    using Names = std::vector<std::string>;
    p.workspaces = r.getIfPresent<Names>("workspaces").value_or(Names {});
    p.schemes = r.getIfPresent<Names>("schemes").value_or(Names {});
    p.activeScheme = r.getIfPresent<std::string>("activeScheme");
    p.runDestinations = r.getIfPresent<Names>("runDestinations").value_or(Names {});
    p.isRefreshingRunDestinations = r.getIfPresent<bool>("isRefreshingRunDestinations").value_or(false);
    p.selectedRunDestination = r.getIfPresent<std::string>("selectedRunDestination");
    p.selectedWorkspace = r.getIfPresent<std::string>("selectedWorkspace");
    p.contextWorkspace = r.getIfPresent<std::string>("contextWorkspace");
    p.contextScheme = r.getIfPresent<std::string>("contextScheme");
    p.recentProjects = r.getIfPresent<std::vector<XcodeProject>>("recentProjects");
    p.isOpeningProject = r.getIfPresent<bool>("isOpeningProject").value_or(false);
}

}
