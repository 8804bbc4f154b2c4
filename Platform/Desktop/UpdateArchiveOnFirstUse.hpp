#pragma once
#include <filesystem>

#include "Foundation/Result.hpp"

namespace tarnwick::platform::desktop {

// unpackUpdateArchive from the module beside the executable (tarnwick-features.so; ModuleBesideExecutable.hpp),
// loaded by the first update that installs. When the module does not load, the update fails with the
// loader's message (logged).
Status unpackUpdateOnFirstUse(const std::filesystem::path& archive, const std::filesystem::path& into);

}
