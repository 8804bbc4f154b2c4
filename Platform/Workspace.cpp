/*
 * Filters the running applications by bundle identifier, keeping their order; an application
 * without an identifier never matches.
 */
#include "Platform/Workspace.hpp"

namespace tarnwick::platform {

std::vector<RunningApplicationRef> Workspace::runningApplications(const std::string& bundleIdentifier) const {
    std::vector<RunningApplicationRef> out;
    for (auto& app : runningApplications())
        if (app->bundleIdentifier() == bundleIdentifier) out.push_back(app);
    return out;
}

}
