/*
 * Passes an archive to an unpacking function found by name in a loaded module, and returns either
 * its status or the lookup's error.
 */
#include "Platform/Desktop/UpdateArchiveOnFirstUse.hpp"

#include "Foundation/Logger.hpp"
#include "Foundation/ModuleBesideExecutable.hpp"

namespace tarnwick::platform::desktop {

Status unpackUpdateOnFirstUse(const std::filesystem::path& archive, const std::filesystem::path& into) {
    using Unpack = void (*)(const char*, const char*, Status*);
    // A failed lookup is kept as well: later calls return the same error without trying or logging
    // again.
    static const auto entry = [] {
        auto found = moduleEntry("tarnwick-features.so", "tarnwickUnpackUpdate");
        if (!found) {
            static const Logger log("Tarnwick", "Updates");
            log.error("{}", found.error().message);
            return Result<Unpack>(found.error());
        }
        return Result<Unpack>(reinterpret_cast<Unpack>(*found));
    }();
    if (!entry) return entry.error();
    Status result;
    (*entry)(archive.c_str(), into.c_str(), &result);
    return result;
}

}
