#pragma once
#include <array>
#include <filesystem>
#include <map>
#include <memory>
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

// A clip's payload bytes, shared by every copy of the clip and never changed: the history is republished
// whole on each change and saved from a copy, and one picture's bytes run to tens of MiB, each copy of which
// would cost the main thread a tenth of a second.
class ClipBytes {
public:
    ClipBytes() : m_bytes(none()) {}
    ClipBytes(Bytes bytes) : m_bytes(std::make_shared<const Bytes>(std::move(bytes))) {}
    explicit ClipBytes(std::shared_ptr<const Bytes> bytes) : m_bytes(bytes ? std::move(bytes) : none()) {}

    const Bytes& bytes() const { return *m_bytes; }
    operator const Bytes&() const { return *m_bytes; }
    std::size_t size() const { return m_bytes->size(); }
    bool empty() const { return m_bytes->empty(); }
    const std::uint8_t* data() const { return m_bytes->data(); }
    Bytes::const_iterator begin() const { return m_bytes->begin(); }
    Bytes::const_iterator end() const { return m_bytes->end(); }

    bool operator==(const ClipBytes& o) const { return m_bytes == o.m_bytes || *m_bytes == *o.m_bytes; }
    bool operator==(const Bytes& o) const { return *m_bytes == o; }

private:
    static const std::shared_ptr<const Bytes>& none() {
        static const auto empty = std::make_shared<const Bytes>();
        return empty;
    }
    std::shared_ptr<const Bytes> m_bytes;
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
    std::map<std::string, ClipBytes, std::less<>> payload;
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
