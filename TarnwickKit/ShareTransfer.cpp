#include "TarnwickKit/ShareTransfer.hpp"

#include <vector>

#include <unicode/uchar.h>

#include "Foundation/Json.hpp"
#include "Foundation/Text.hpp"
#include "Foundation/Url.hpp"
#include "TarnwickKit/KitText.hpp"

namespace tarnwick {

namespace {
bool isControl(char32_t c) {
    const auto t = u_charType(UChar32(c));
    return t == U_CONTROL_CHAR || t == U_FORMAT_CHAR;
}

// Non-characters and code points that Unicode 3.2 does not define.
bool isIllegal(char32_t c) {
    if ((c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE) return true;
    UVersionInfo age;
    u_charAge(UChar32(c), age);
    if (age[0] == 0 && age[1] == 0) return true;
    return age[0] > 3 || (age[0] == 3 && age[1] > 2);
}

bool isNewline(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

std::string trimmingWhitespace(const std::string& s) { return text::trimmingWhitespace(s); }

// The text after the last ".", unless the dot opens the name or ends it.
std::string pathExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
    return name.substr(dot + 1);
}

struct StemAndExtension {
    std::string stem;
    std::string extension;
};

StemAndExtension split(const std::string& name) {
    std::string extension = pathExtension(name);
    if (extension.empty()) return { name, {} };
    // Cut at the dot's byte, so a mark combining with the dot cannot shift the cut by a character.
    return { name.substr(0, name.size() - extension.size() - 1), std::move(extension) };
}

// Whole characters from the front of `text` that fit `bytes` UTF-8 bytes.
std::string prefixFitting(const std::string& text, std::int64_t bytes) {
    std::string out;
    for (const auto& c : kit_text::characters(text)) {
        if (std::int64_t(out.size() + c.size()) > bytes) break;
        out += c;
    }
    return out;
}

// stem + suffix + "." + extension within the file system's name limit: the extension is cut only when even
// 8 bytes in front of it leave no room.
std::string joined(std::string stem, const std::string& suffix, std::string extension) {
    constexpr std::int64_t minimumStem = 8;
    if (!extension.empty()) {
        const auto front = std::int64_t(stem.size() + suffix.size());
        const std::int64_t room = ShareFileName::maxFileSystemBytes - 1 -
                                  std::max(std::int64_t(suffix.size()), std::min(front, minimumStem));
        // A cut extension ends where it was cut: white space there would be trimmed by the next sanitising.
        if (std::int64_t(extension.size()) > room) extension = trimmingWhitespace(prefixFitting(extension, room));
    }
    const std::int64_t stemRoom = ShareFileName::maxFileSystemBytes - std::int64_t(suffix.size()) -
                                  (extension.empty() ? 0 : std::int64_t(extension.size()) + 1);
    if (std::int64_t(stem.size()) > stemRoom) stem = prefixFitting(stem, stemRoom);
    return extension.empty() ? stem + suffix : stem + suffix + "." + extension;
}

std::string clamped(const std::string& name) {
    if (std::int64_t(name.size()) <= ShareFileName::maxBytes) return name;
    auto [stem, extension] = split(name);
    const std::int64_t budget = extension.empty()
        ? ShareFileName::maxBytes
        : std::max<std::int64_t>(8, ShareFileName::maxBytes - std::int64_t(extension.size() + 1));
    stem = trimmingWhitespace(prefixFitting(stem, budget));
    if (stem.empty()) stem = ShareFileName::fallback;
    return joined(stem, {}, extension);
}

std::vector<std::string> nonEmptyLines(const std::string& text) {
    std::vector<std::string> lines;
    std::u32string current;
    const std::u32string u = kit_text::scalars(text);
    for (char32_t c : u) {
        if (isNewline(c)) {
            if (!current.empty()) lines.push_back(kit_text::utf8(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) lines.push_back(kit_text::utf8(current));
    return lines;
}
}

namespace ShareFileName {

std::string sanitized(const std::optional<std::string>& name) {
    if (!name) return std::string(fallback);
    std::string piece;
    std::size_t start = 0;
    while (start <= name->size()) {
        const std::size_t slash = name->find('/', start);
        const std::size_t end = slash == std::string::npos ? name->size() : slash;
        if (end > start) piece = name->substr(start, end - start);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    if (piece.empty()) return std::string(fallback);

    std::u32string cleaned;
    for (char32_t c : kit_text::scalars(piece)) {
        if (c == ':') cleaned.push_back('-');
        else if (!isControl(c) && !isIllegal(c) && !isNewline(c)) cleaned.push_back(c);
    }
    // Dots and white space alternate in names like ". .." or ".  .txt": strip both until neither is left.
    std::string result = kit_text::utf8(cleaned);
    for (std::string before; before != result;) {
        before = result;
        result = trimmingWhitespace(result);
        std::size_t dots = 0;
        while (dots < result.size() && result[dots] == '.') ++dots;
        result.erase(0, dots);
    }
    if (result.empty()) return std::string(fallback);
    return clamped(result);
}

std::string unique(const std::string& name, const std::set<std::string>& avoiding) {
    std::set<std::string> taken;
    for (const auto& n : avoiding) taken.insert(kit_text::lowercased(n));
    if (!taken.contains(kit_text::lowercased(name))) return name;
    const auto [stem, extension] = split(name);
    for (std::int64_t n = 2;; ++n) {
        const std::string candidate = joined(stem, " " + std::to_string(n), extension);
        if (!taken.contains(kit_text::lowercased(candidate))) return candidate;
    }
}

}

void fromJson(const JsonReader& r, ShareTransferHeader& h) {
    r.requireObject();
    json_detail::FieldReader f { r };
    ShareTransferHeader::jsonFields(h, f);
    // The sender's name is never trusted as a path piece.
    if (h.fileName) h.fileName = ShareFileName::sanitized(h.fileName);
}

namespace {
ShareTransferHeader header(ShareItemKind kind, Uuid id, std::optional<std::string> sourceName) {
    ShareTransferHeader h;
    h.id = id;
    h.kind = kind;
    h.sourceName = std::move(sourceName);
    return h;
}
}

ShareTransferHeader ShareTransferHeader::forURL(std::string link, Uuid id, std::optional<std::string> sourceName) {
    auto h = header(ShareItemKind::url, id, std::move(sourceName));
    h.url = std::move(link);
    return h;
}

ShareTransferHeader ShareTransferHeader::forText(std::string text, Uuid id, std::optional<std::string> sourceName) {
    auto h = header(ShareItemKind::text, id, std::move(sourceName));
    h.text = std::move(text);
    return h;
}

ShareTransferHeader ShareTransferHeader::forFile(const std::optional<std::string>& name,
                                                 std::optional<std::string> typeIdentifier, std::int64_t byteCount,
                                                 Uuid id, std::optional<std::string> sourceName) {
    auto h = header(ShareItemKind::file, id, std::move(sourceName));
    h.fileName = ShareFileName::sanitized(name);
    h.typeIdentifier = std::move(typeIdentifier);
    h.byteCount = byteCount;
    return h;
}

std::optional<std::string> ShareTransferHeader::rejectionReason() const {
    switch (kind) {
    case ShareItemKind::url:
        if (!url || url->empty()) return "The link was empty.";
        if (std::int64_t(url->size()) > ShareLimits::maxURLBytes) return "The link is too long to send.";
        return std::nullopt;
    case ShareItemKind::text:
        if (!text || text->empty()) return "The text was empty.";
        if (std::int64_t(text->size()) > ShareLimits::maxTextBytes) return "The text is too long to send.";
        return std::nullopt;
    case ShareItemKind::file:
        if (!fileName || fileName->empty()) return "The file has no name.";
        if (!byteCount || *byteCount < 0) return "The file’s size is unknown.";
        if (*byteCount > ShareLimits::maxFileBytes) return "Files over 512 MB can’t be sent.";
        return std::nullopt;
    }
    return std::nullopt;
}

std::string ShareTransferHeader::displayName() const {
    switch (kind) {
    case ShareItemKind::url: {
        if (!url) return "Link";
        if (const auto link = Url::parse(*url))
            if (auto host = link->host()) return *host;
        return *url;
    }
    case ShareItemKind::text: {
        if (!text) return "Text";
        const auto lines = nonEmptyLines(*text);
        if (lines.empty()) return "Text";
        std::string first = trimmingWhitespace(lines.front());
        return first.empty() ? "Text" : first;
    }
    case ShareItemKind::file: return fileName.value_or(std::string(ShareFileName::fallback));
    }
    return {};
}

}
