#pragma once
#include <string_view>

#include "Foundation/Uuid.hpp"

namespace tarnwick {

// An application tile's identifier: the MD5 of its bundle identifier as a version 3 UUID.
Uuid appTileIdentifier(std::string_view bundleID);

}
