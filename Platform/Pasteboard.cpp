/*
 * Reads and writes pasteboard items on top of a backend's pasteboardItems, clearContents and
 * writeObjects. Single reads go through dataForType, while dataOfItems looks across all items and
 * merges file URLs into one URI list. The read calls with a completion take their snapshot at once
 * and only hand over the result through the main queue.
 */
#include "Platform/Pasteboard.hpp"

#include <algorithm>

#include "Foundation/RunLoop.hpp"

namespace tarnwick::platform {

// Types come out in the map's sorted order, not the order they were set.
std::vector<std::string> PasteboardItem::types() const {
    std::vector<std::string> out;
    for (const auto& [type, bytes] : data) out.push_back(type);
    return out;
}

// Returns a copy. A type that is present with no bytes gives an empty value, while a missing type
// gives nullopt.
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
    // Only the first item is asked; a later item that has the type is not searched.
    return items.front().stringForType(type);
}

std::vector<std::string> Pasteboard::types() const {
    std::vector<std::string> out;
    // Keeps the order of first appearance, so the first item's types lead and duplicates are
    // dropped.
    for (const auto& item : pasteboardItems())
        for (auto& t : item.types())
            if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
    return out;
}

bool Pasteboard::setString(std::string_view text, std::string_view type) {
    // The clear must precede the write, so the earlier contents are gone even when the write
    // returns false.
    clearContents();
    PasteboardItem item;
    item.setString(type, text);
    return writeObjects({ item });
}

std::optional<Bytes> dataOfItems(const std::vector<PasteboardItem>& items, std::string_view type) {
    // Several copied files are several items with one URL each, so their entries are joined; for
    // other types the first item that has the type wins.
    if (type == pasteboardType::fileURL) {
        std::vector<std::string> uris;
        for (const auto& item : items)
            if (auto text = item.stringForType(type))
                for (auto& uri : uriListEntries(*text)) uris.push_back(std::move(uri));
        if (uris.empty()) return std::nullopt;
        return bytesOf(uriList(uris));
    }
    for (const auto& item : items)
        if (auto bytes = item.dataForType(type)) return bytes;
    return std::nullopt;
}

void Pasteboard::readTypes(std::function<void(std::vector<std::string>)> completion) const {
    // types() runs while the closure is built, so the completion sees the types as of this call
    // and the closure holds no pointer to the pasteboard.
    MainQueue::shared().async([types = types(), completion = std::move(completion)]() mutable { completion(std::move(types)); });
}

PasteboardRead limitedRead(std::optional<Bytes> bytes, std::uint64_t byteLimit) {
    // A size equal to the limit still passes: with a limit of 10, 10 bytes are returned and 11
    // give no data and true. Absent data gives false, which tells the two apart.
    if (bytes && bytes->size() > byteLimit) return { std::nullopt, true };
    return { std::move(bytes), false };
}

void Pasteboard::readData(std::string_view type, std::uint64_t byteLimit, std::function<void(PasteboardRead)> completion) const {
    // The limit is applied before queueing, so oversized data is not carried in the closure.
    MainQueue::shared().async([read = limitedRead(dataOfItems(pasteboardItems(), type), byteLimit), completion = std::move(completion)]() mutable {
        completion(std::move(read));
    });
}

std::vector<std::string> uriListEntries(std::string_view list) {
    std::vector<std::string> out;
    std::size_t at = 0;
    // After the last line `at` becomes size + 1, which ends the loop; an empty list makes one pass
    // and yields nothing.
    while (at <= list.size()) {
        std::size_t end = list.find('\n', at);
        if (end == std::string_view::npos) end = list.size();
        std::string_view line = list.substr(at, end - at);
        // Splitting at the line feed leaves the carriage return of a CRLF ending behind.
        // "a\r\n#b\r\nc" yields "a" and "c", as lines starting with # are comments.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty() && line.front() != '#') out.emplace_back(line);
        at = end + 1;
    }
    return out;
}

std::string uriList(const std::vector<std::string>& uris) {
    std::string out;
    for (const auto& uri : uris) out += uri + "\r\n";
    return out;
}

}
