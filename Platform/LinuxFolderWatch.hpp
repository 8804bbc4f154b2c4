#pragma once
#include "Platform/FolderWatch.hpp"

namespace tarnwick::platform {

// inotify, read through the main loop's descriptor watch: one inotify instance per watch.
class LinuxFolderWatch final : public FolderWatch {
public:
    std::shared_ptr<Watch> watch(const std::filesystem::path& folder, Handler handler) override;
};

}
