#pragma once
#include <filesystem>
#include <string>

#include "Foundation/Result.hpp"

namespace tarnwick {

// The entry point of one of our loadable modules: the one at `path`; without a path, the module of that file
// name already in the process (a test program links it), else the one beside the running executable. A module is
// never closed: what it made runs its code for as long as it lives. Blocking.
Result<void*> moduleEntry(const std::string& fileName, const char* symbol, std::filesystem::path path = {});

// The same entry point beside the executable, or null when the module did not load, its reason logged under
// `category`: for callers that look it up once and go without it for the run.
void* moduleEntryOrLogged(const std::string& fileName, const char* symbol, const char* category);

}
