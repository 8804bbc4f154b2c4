#pragma once
#include <filesystem>
#include <set>
#include <vector>

#include "Platform/FolderWatch.hpp"

namespace tarnwick::platform::sim {

// Watches that a test fires by hand; a folder listed in `unwatchable` cannot be watched.
class FolderWatch final : public platform::FolderWatch {
public:
    std::shared_ptr<Watch> watch(const std::filesystem::path& folder, Handler handler) override;

    // Delivers `events` to every live watch of the folder, at once, as the main loop would.
    void fire(const std::filesystem::path& folder, unsigned events);
    // Folders with a live watch, in the order they were watched.
    std::vector<std::filesystem::path> watchedFolders() const;

    std::set<std::filesystem::path> unwatchable;
    int watchesMade { 0 };

private:
    struct SimWatch;
    std::vector<std::weak_ptr<SimWatch>> m_watches;
};

}
