#pragma once
#include <filesystem>

#include "Foundation/Result.hpp"

namespace tarnwick::platform {

// Unpacks a tar.xz archive's files and folders into `into`, refusing anything else and any path that would
// leave it, with libarchive. The app takes it from its module (UpdateArchiveOnFirstUse.hpp), so that the
// library and those it brings are mapped only while an update installs; it needs nothing of the layers'.
Status unpackUpdateArchive(const std::filesystem::path& archive, const std::filesystem::path& into);

}
