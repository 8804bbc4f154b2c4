#pragma once
#include <string>

#include "Foundation/Bytes.hpp"
#include "Foundation/Geometry.hpp"

namespace tarnwick::platform {

// An encoded image as the system hands it over (icons, pasteboard images): its type identifier, its size in
// points and the encoded bytes.
struct ImageData {
    std::string type { "public.png" };
    Size size;
    Bytes data;
    bool operator==(const ImageData&) const = default;
};

}
