/*
 * Loads a shared module with dlopen and looks up one symbol in it, giving its address or an error
 * that carries the loader's reason. moduleEntryOrLogged() wraps this for callers that want a plain
 * pointer.
 */
#include "Foundation/ModuleBesideExecutable.hpp"

#include <dlfcn.h>

#include <mutex>

#include "Foundation/Logger.hpp"

namespace tarnwick {

Result<void*> moduleEntry(const std::string& fileName, const char* symbol, std::filesystem::path path) {
    // dlerror's message is the calling thread's last one: one load at a time keeps it ours.
    static std::mutex loading;
    std::lock_guard lock(loading);
    void* handle = nullptr;
    if (path.empty()) {
        // RTLD_NOLOAD gives a handle only when the module is already in the process; otherwise the
        // path built below is loaded.
        handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        std::error_code ec;
        const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
        path = (ec ? std::filesystem::path() : self.parent_path()) / fileName;
    }
    if (!handle) handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* entry = handle ? dlsym(handle, symbol) : nullptr;
    if (!entry) {
        // dlerror() can return null, so the path stands in for the reason.
        const char* reason = dlerror();
        return Error("tarnwick.module", 1, "The module " + fileName + " did not load: " + (reason ? reason : path.string()));
    }
    return entry;
}

void* moduleEntryOrLogged(const std::string& fileName, const char* symbol, const char* category) {
    auto found = moduleEntry(fileName, symbol);
    if (found) return *found;
    Logger("Tarnwick", category).error("{}", found.error().message);
    return nullptr;
}

}
