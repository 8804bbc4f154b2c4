#pragma once
#include <filesystem>
#include <optional>

#include "Foundation/Result.hpp"

namespace tarnwick::platform {

class Trash {
public:
    virtual ~Trash() = default;
    // Moves the item into the Trash of its own volume (never copying it across volumes) and returns where it
    // went, when that is known.
    virtual Result<std::optional<std::filesystem::path>> trashItem(const std::filesystem::path& url) = 0;
    // Whether the item lies inside one of the user's Trash folders (below its "files").
    virtual bool isInTrash(const std::filesystem::path& url) = 0;
};

}
