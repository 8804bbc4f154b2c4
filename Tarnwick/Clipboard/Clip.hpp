#pragma once
#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/Geometry.hpp"
#include "Foundation/JsonEnum.hpp"
#include "Foundation/Uuid.hpp"
#include "Platform/Bitmap.hpp"

namespace tarnwick {

// A picture as the clipboard views show it: the bitmap and its size in points.
struct ClipImage {
    platform::Bitmap bitmap;
    Size size;

    // Shown at half its pixel size: a 320-pixel bitmap shows at 160 points.
    static ClipImage halfSize(platform::Bitmap bitmap) {
        const Size size { bitmap.width() / 2.0, bitmap.height() / 2.0 };
        return { std::move(bitmap), size };
    }
    bool operator==(const ClipImage&) const = default;
};

// One clipboard history entry.
struct Clip {
    enum class Kind { text, link, color, file, image };

    Uuid id { Uuid::random() };
    Kind kind { Kind::text };
    // The one line every view shows.
    std::string preview;
    std::optional<std::string> sourceName;
    std::optional<std::string> sourceBundleID;
    // When the copy was noticed; renewed when it is copied again or restored.
    Date date;
    // What a restore writes back, by pasteboard type.
    std::map<std::string, Bytes, std::less<>> payload;
    std::vector<std::filesystem::path> fileURLs;
    std::optional<ClipImage> thumbnail;
    // "#" and six upper-case hexadecimal digits.
    std::optional<std::string> colorHex;
    std::optional<platform::Bitmap> thumbnailBitmap;

    bool operator==(const Clip&) const = default;
};

template <> struct RawCases<Clip::Kind> {
    static constexpr std::string_view typeName = "Kind";
    static constexpr std::array values { std::pair { Clip::Kind::text, std::string_view("text") },
                                         std::pair { Clip::Kind::link, std::string_view("link") },
                                         std::pair { Clip::Kind::color, std::string_view("color") },
                                         std::pair { Clip::Kind::file, std::string_view("file") },
                                         std::pair { Clip::Kind::image, std::string_view("image") } };
};

}
