#pragma once
#include "Platform/ApplicationEntries.hpp"

namespace tarnwick::platform::desktop {

// The XDG applications folders' desktop entries, read one file at a time.
class DesktopApplicationEntries final : public ApplicationEntries {
public:
    // No folders given: the XDG applications folders, looked up at each call.
    explicit DesktopApplicationEntries(std::optional<std::vector<std::filesystem::path>> folders = std::nullopt);
    std::vector<std::filesystem::path> folders() const override;
    std::string entryExtension() const override { return ".desktop"; }
    std::string entryId(const std::filesystem::path& relativePath) const override;
    std::optional<ApplicationEntryFacts> read(const std::filesystem::path& file) const override;

private:
    std::optional<std::vector<std::filesystem::path>> m_folders;
};

}
