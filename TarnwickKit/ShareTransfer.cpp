#include "TarnwickKit/ShareTransfer.hpp"

#include <vector>

#include <unicode/uchar.h>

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
    const std::string extension = pathExtension(name);
    if (extension.empty()) return { name, {} };
    auto characters = kit_text::characters(name);
    const std::size_t drop = text::graphemeCount(extension) + 1;
    characters.resize(characters.size() > drop ? characters.size() - drop : 0);
    std::string stem;
    for (const auto& c : characters) stem += c;
    return { stem, extension };
}

std::string clamped(const std::string& name) {
    if (std::int64_t(name.size()) <= ShareFileName::maxBytes) return name;
    auto [stem, extension] = split(name);
    const std::int64_t budget = extension.empty()
        ? ShareFileName::maxBytes
        : std::max<std::int64_t>(8, ShareFileName::maxBytes - std::int64_t(extension.size() + 1));
    auto characters = kit_text::characters(stem);
    std::size_t bytes = stem.size();
    while (std::int64_t(bytes) > budget && !characters.empty()) {
        bytes -= characters.back().size();
        characters.pop_back();
    }
    stem.clear();
    for (const auto& c : characters) stem += c;
    stem = trimmingWhitespace(stem);
    if (stem.empty()) stem = ShareFileName::fallback;
    return extension.empty() ? stem : stem + "." + extension;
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
    std::string result = trimmingWhitespace(kit_text::utf8(cleaned));
    std::size_t dots = 0;
    while (dots < result.size() && result[dots] == '.') ++dots;
    result = trimmingWhitespace(result.substr(dots));
    if (result.empty()) return std::string(fallback);
    return clamped(result);
}

std::string unique(const std::string& name, const std::set<std::string>& avoiding) {
    std::set<std::string> taken;
    for (const auto& n : avoiding) taken.insert(kit_text::lowercased(n));
    if (!taken.contains(kit_text::lowercased(name))) return name;
    const auto [stem, extension] = split(name);
    for (std::int64_t n = 2;; ++n) {
        std::string candidate = stem + " " + std::to_string(n);
        if (!extension.empty()) candidate += "." + extension;
        if (!taken.contains(kit_text::lowercased(candidate))) return candidate;
    }
}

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
