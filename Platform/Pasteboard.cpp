#include "Platform/Pasteboard.hpp"

#include <algorithm>

namespace tarnwick::platform {

std::vector<std::string> PasteboardItem::types() const {
    std::vector<std::string> out;
    for (const auto& [type, bytes] : data) out.push_back(type);
    return out;
}

std::optional<Bytes> PasteboardItem::dataForType(std::string_view type) const {
    auto it = data.find(type);
    if (it == data.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> PasteboardItem::stringForType(std::string_view type) const {
    auto bytes = dataForType(type);
    if (!bytes) return std::nullopt;
    return stringOf(*bytes);
}

PasteboardItem PasteboardItem::text(std::string_view text) {
    PasteboardItem item;
    item.setString(pasteboardType::string, text);
    return item;
}

std::optional<std::string> Pasteboard::string(std::string_view type) const {
    auto items = pasteboardItems();
    if (items.empty()) return std::nullopt;
    return items.front().stringForType(type);
}

std::vector<std::string> Pasteboard::types() const {
    std::vector<std::string> out;
    for (const auto& item : pasteboardItems())
        for (auto& t : item.types())
            if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
    return out;
}

bool Pasteboard::setString(std::string_view text, std::string_view type) {
    clearContents();
    PasteboardItem item;
    item.setString(type, text);
    return writeObjects({ item });
}

}
