#pragma once

namespace tarnwick::platform {
class Bookmarks;
class FileCoordination;
class FolderWatch;
class SecurityScopedAccess;
class Trash;
class Volumes;
}

namespace tarnwick {

// The platform services the Files engine reaches from any thread. The real Linux ones stand by default;
// a test installs its own for the length of a scope.
struct FilesPlatform {
    platform::Bookmarks* bookmarks { nullptr };
    platform::FileCoordination* coordination { nullptr };
    platform::SecurityScopedAccess* access { nullptr };
    platform::Trash* trash { nullptr };
    platform::Volumes* volumes { nullptr };
    platform::FolderWatch* folderWatch { nullptr };

    static const FilesPlatform& current();
    static const FilesPlatform& linuxDefaults();
};

// Installs services for as long as it lives; null members keep the current ones.
class ScopedFilesPlatform {
public:
    explicit ScopedFilesPlatform(FilesPlatform services);
    ~ScopedFilesPlatform();
    ScopedFilesPlatform(const ScopedFilesPlatform&) = delete;
    ScopedFilesPlatform& operator=(const ScopedFilesPlatform&) = delete;

private:
    FilesPlatform m_previous;
};

}
