#include "Platform/Desktop/DesktopApplicationEntries.hpp"

#include "Platform/Desktop/DesktopEntry.hpp"

namespace tarnwick::platform::desktop {

DesktopApplicationEntries::DesktopApplicationEntries(std::optional<std::vector<std::filesystem::path>> folders)
    : m_folders(std::move(folders)) {}

std::vector<std::filesystem::path> DesktopApplicationEntries::folders() const {
    return m_folders ? *m_folders : DesktopEntryIndex::applicationFolders();
}

std::string DesktopApplicationEntries::entryId(const std::filesystem::path& relativePath) const {
    return desktopFileId(relativePath);
}

std::optional<ApplicationEntryFacts> DesktopApplicationEntries::read(const std::filesystem::path& file) const {
    auto entry = readDesktopEntry(file);
    if (!entry) return std::nullopt;
    return ApplicationEntryFacts { entry->name, entry->noDisplay };
}

}
