#include "Platform/Sim/SimFileServices.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "Foundation/FileSystem.hpp"

namespace tarnwick::platform::sim {

namespace fs = std::filesystem;

namespace {

// Compares components, not characters: "/a/bc" is not below "/a/b", but "/a/b/c" is. The folder
// itself counts as a match.
bool isAtOrBelow(const fs::path& item, const fs::path& folder) {
    auto a = item.begin();
    for (auto b = folder.begin(); b != folder.end(); ++b, ++a)
        if (a == item.end() || *a != *b) return false;
    return true;
}

constexpr std::string_view tokenPrefix = "sim-bookmark:";

}

Result<Bytes> Bookmarks::create(const fs::path& url, Creation) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link can be bookmarked even if its target is
    // missing.
    if (::lstat(url.c_str(), &st) != 0) return Error::posix(errno, url.string());
    std::lock_guard lock(m_mutex);
    // Both tables grow together under the lock, so one index serves both. The first token ends in
    // 0.
    m_targets.push_back(url);
    m_created.push_back(url);
    return bytesOf(std::string(tokenPrefix) + std::to_string(m_targets.size() - 1));
}

Result<fs::path> Bookmarks::resolve(const Bytes& bookmark, bool* isStale) {
    if (isStale) *isStale = false;
    const std::string text = stringOf(bookmark);
    std::lock_guard lock(m_mutex);
    if (failsResolution || !text.starts_with(tokenPrefix))
        return Error("NSCocoaErrorDomain", 259, "The bookmark data could not be read.");
    const auto index = std::stoul(text.substr(tokenPrefix.size()));
    if (index >= m_targets.size()) return Error("NSCocoaErrorDomain", 259, "The bookmark data could not be read.");
    // Staleness compares paths, so relocating an item back to where it was bookmarked makes it
    // fresh again.
    if (isStale) *isStale = m_targets[index] != m_created[index];
    return m_targets[index];
}

void Bookmarks::relocate(const fs::path& from, const fs::path& to) {
    std::lock_guard lock(m_mutex);
    // Exact matches only: moving "/a" leaves a bookmark to "/a/b" as it was.
    for (auto& t : m_targets)
        if (t == from) t = to;
}

bool SecurityScopedAccess::startAccessing(const fs::path&) {
    // Refused starts are not counted, so only granted ones need a matching stop.
    if (!grants) return false;
    ++started;
    return true;
}

void SecurityScopedAccess::stopAccessing(const fs::path&) { ++stopped; }

Result<std::optional<fs::path>> Trash::trashItem(const fs::path& url) {
    std::lock_guard lock(m_mutex);
    if (!folder) return Error::posix(ENOTSUP, url.string());
    fs::path target = *folder / url.filename();
    // A name is free only when access fails with ENOENT. If "a.txt" is taken, "a.txt 2" is tried
    // next, with the number after the extension.
    for (int n = 2; ::access(target.c_str(), F_OK) == 0 || errno != ENOENT; ++n)
        target = *folder / (url.filename().string() + " " + std::to_string(n));
    if (auto s = files::exclusiveRename(url, target); !s) return s.error();
    // Records the original path, and only once the move has succeeded.
    trashed.push_back(url);
    return reportsLocation ? std::optional<fs::path>(target) : std::nullopt;
}

bool Trash::isInTrash(const fs::path& url) {
    std::lock_guard lock(m_mutex);
    std::vector<fs::path> all = folders;
    if (folder) all.push_back(*folder);
    // The second test excludes the Trash folder itself, which isAtOrBelow would accept.
    for (const auto& f : all)
        if (isAtOrBelow(url, f) && url.lexically_normal() != f.lexically_normal()) return true;
    return false;
}

std::optional<std::string> Volumes::volumeUUID(const fs::path& url) {
    std::lock_guard lock(m_mutex);
    for (const auto& [folder, uuid] : uuids)
        if (isAtOrBelow(url, folder)) return uuid;
    return std::nullopt;
}

std::optional<fs::path> Volumes::removableVolumeFolder(const fs::path& url) {
    std::lock_guard lock(m_mutex);
    // Ignores the mounted flag, so the folder of an unmounted volume is still found; isMounted
    // tells the two apart.
    for (const auto& [folder, mounted] : removableFolders)
        if (isAtOrBelow(url, folder)) return folder;
    return std::nullopt;
}

bool Volumes::isMounted(const fs::path& folder) {
    std::lock_guard lock(m_mutex);
    auto it = removableFolders.find(folder);
    return it != removableFolders.end() && it->second;
}

bool Volumes::isPackage(const fs::path& url) {
    std::lock_guard lock(m_mutex);
    return packages.count(url) > 0;
}

class SimCoordinator final : public FileCoordinator {
public:
    // Holds a plain reference, so the FileCoordination must outlive its coordinators.
    explicit SimCoordinator(FileCoordination& owner) : m_owner(owner) {}
    void itemDidMove(const fs::path& from, const fs::path& to) override {
        std::lock_guard lock(m_owner.m_mutex);
        m_owner.moves.emplace_back(from, to);
    }
    void cancel() override { cancelled = true; }
    std::atomic<bool> cancelled { false };

private:
    FileCoordination& m_owner;
};

std::shared_ptr<FileCoordinator> FileCoordination::makeCoordinator() {
    return std::make_shared<SimCoordinator>(*this);
}

Status FileCoordination::coordinate(FileCoordinator& coordinator, const fs::path& source, Access,
                                    const fs::path& destination, Access, const Accessor& accessor) {
    {
        std::lock_guard lock(m_mutex);
        // Counts refused, ungranted and cancelled attempts too.
        ++coordinations;
        if (failure) return *failure;
        // Reports success without running the accessor, so a caller must notice for itself that it
        // never ran.
        if (!grantsAccess) return {};
    }
    // The cast is unchecked: the coordinator must come from makeCoordinator.
    if (static_cast<SimCoordinator&>(coordinator).cancelled) return Error::posix(ECANCELED);
    // Runs with the lock released, because the accessor may call itemDidMove, which takes the same
    // mutex.
    accessor(source, destination, coordinator);
    return {};
}

}
