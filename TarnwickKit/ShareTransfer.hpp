#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Foundation/Bytes.hpp"
#include "Foundation/JsonEnum.hpp"
#include "Foundation/Uuid.hpp"

namespace tarnwick {

enum class ShareItemKind { url, text, file };

template <> struct RawCases<ShareItemKind> {
    static constexpr std::string_view typeName = "ShareItemKind";
    static constexpr std::array values {
        std::pair { ShareItemKind::url, std::string_view("url") },
        std::pair { ShareItemKind::text, std::string_view("text") },
        std::pair { ShareItemKind::file, std::string_view("file") },
    };
};

namespace ShareLimits {
inline constexpr std::int64_t chunkBytes = 196'608;
inline constexpr std::int64_t maxFileBytes = 536'870'912;
inline constexpr std::string_view maxFileDescription = "512 MB";
inline constexpr std::int64_t maxTextBytes = 1'000'000;
inline constexpr std::int64_t maxURLBytes = 8192;
}

// Turns any offered name into a safe, non-empty file name.
namespace ShareFileName {
inline constexpr std::string_view fallback = "Shared from iPhone";
inline constexpr std::int64_t maxBytes = 200;
// No name we make is longer than a file system allows, whatever its extension.
inline constexpr std::int64_t maxFileSystemBytes = 255;

// The last path piece with ":" made "-", control, illegal and newline characters dropped, white space
// and leading dots trimmed until none is left ("." and ".." become the fallback), and the stem shortened
// to fit 200 UTF-8 bytes. The extension is kept whole unless the name would pass 255 bytes.
std::string sanitized(const std::optional<std::string>& name);
// `name`, or "stem 2.ext", "stem 3.ext", … : the first that no name in use equals ignoring case; the stem
// gives way so the number still fits 255 bytes.
std::string unique(const std::string& name, const std::set<std::string>& avoiding);
}

// The header of one shared item: a link, a text or a file whose bytes follow in chunks.
struct ShareTransferHeader {
    Uuid id;
    ShareItemKind kind {};
    std::optional<std::string> url;
    std::optional<std::string> text;
    std::optional<std::string> fileName;
    std::optional<std::string> typeIdentifier;
    std::optional<std::int64_t> byteCount;
    std::optional<std::string> sourceName;

    static ShareTransferHeader forURL(std::string link, Uuid id, std::optional<std::string> sourceName = {});
    static ShareTransferHeader forText(std::string text, Uuid id, std::optional<std::string> sourceName = {});
    // The name is stored sanitised.
    static ShareTransferHeader forFile(const std::optional<std::string>& name, std::optional<std::string> typeIdentifier,
                                       std::int64_t byteCount, Uuid id, std::optional<std::string> sourceName = {});

    // Why the item may not be sent, from the fields of its kind only; absent when it may.
    std::optional<std::string> rejectionReason() const;
    // A short non-empty title: the link's host, the first line of a text, the file name.
    std::string displayName() const;

    template <class S, class V> static void jsonFields(S& s, V& f) {
        f("id", s.id);
        f("kind", s.kind);
        f("url", s.url);
        f("text", s.text);
        f("fileName", s.fileName);
        f("typeIdentifier", s.typeIdentifier);
        f("byteCount", s.byteCount);
        f("sourceName", s.sourceName);
    }
    bool operator==(const ShareTransferHeader&) const = default;
};

class JsonReader;
// Decoding sanitises the offered `fileName` again, so no received name can climb out of a folder.
void fromJson(const JsonReader& r, ShareTransferHeader& h);

// The next piece of a file: 1 to `ShareLimits::chunkBytes` bytes at position `index` of its item.
struct ShareChunk {
    Uuid id;
    std::int64_t index { 0 };
    Bytes data;

    template <class S, class V> static void jsonFields(S& s, V& f) {
        f("id", s.id);
        f("index", s.index);
        f("data", s.data);
    }
    bool operator==(const ShareChunk&) const = default;
};

}
