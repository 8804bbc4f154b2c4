/*
 * Holds the one table of platform services that Files code reaches through
 * FilesPlatform::current(). It starts as a copy of the Linux defaults, and a ScopedFilesPlatform
 * overwrites entries in it and puts the earlier table back when it ends.
 */
#include "Tarnwick/Files/FilesPlatform.hpp"

#include "Platform/LinuxBookmarks.hpp"
#include "Platform/LinuxFileCoordination.hpp"
#include "Platform/LinuxFolderWatch.hpp"
#include "Platform/LinuxSecurityScopedAccess.hpp"
#include "Platform/LinuxTrash.hpp"
#include "Platform/LinuxVolumes.hpp"

namespace tarnwick {

namespace {

FilesPlatform& installed() {
    // A copy, not a reference, so overriding an entry leaves linuxDefaults() as it was.
    static FilesPlatform services = FilesPlatform::linuxDefaults();
    return services;
}

}

const FilesPlatform& FilesPlatform::linuxDefaults() {
    // Never destroyed: Files work still on its queues at exit may reach them after statics go.
    static auto& bookmarks = *new platform::LinuxBookmarks;
    static auto& coordination = *new platform::LinuxFileCoordination;
    static auto& access = *new platform::LinuxSecurityScopedAccess;
    static auto& trash = *new platform::LinuxTrash;
    static auto& volumes = *new platform::LinuxVolumes;
    static auto& folderWatch = *new platform::LinuxFolderWatch;
    static const FilesPlatform services { &bookmarks, &coordination, &access, &trash, &volumes, &folderWatch };
    return services;
}

const FilesPlatform& FilesPlatform::current() { return installed(); }

// The whole table is saved before any entry changes. Nested scopes therefore have to end in
// reverse order, or an outer one would restore over an inner one that is still active.
ScopedFilesPlatform::ScopedFilesPlatform(FilesPlatform services) : m_previous(installed()) {
    auto& now = installed();
    if (services.bookmarks) now.bookmarks = services.bookmarks;
    if (services.coordination) now.coordination = services.coordination;
    if (services.access) now.access = services.access;
    if (services.trash) now.trash = services.trash;
    if (services.volumes) now.volumes = services.volumes;
    if (services.folderWatch) now.folderWatch = services.folderWatch;
}

ScopedFilesPlatform::~ScopedFilesPlatform() { installed() = m_previous; }

}
