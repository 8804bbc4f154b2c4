#pragma once
#include <memory>
#include <string>

#include "Foundation/Result.hpp"
#include "Foundation/Task.hpp"

namespace tarnwick {

// The Files collection as a lasting location of the file manager. An installation that does not own such
// a location (every one on this desktop so far) says so.
class FilesFinderIntegration {
public:
    static constexpr const char* notInstalledMessage =
        "Install Tarnwick to use its file manager location. Temporary builds cannot own a lasting file manager location.";

    static FilesFinderIntegration& shared();
    Task<Status> openInFinder();
};

}
