#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Bytes.hpp"

namespace tarnwick::platform {

// Type identifiers of pasteboard data.
namespace pasteboardType {
inline constexpr std::string_view string = "public.utf8-plain-text";
inline constexpr std::string_view url = "public.url";
inline constexpr std::string_view fileURL = "public.file-url";
inline constexpr std::string_view png = "public.png";
inline constexpr std::string_view tiff = "public.tiff";
// Marks data a password manager put there: clipboard history leaves it alone.
inline constexpr std::string_view concealed = "org.nspasteboard.ConcealedType";
}

// One item, holding the same content in several types.
struct PasteboardItem {
    std::map<std::string, Bytes, std::less<>> data;

    std::vector<std::string> types() const;
    std::optional<Bytes> dataForType(std::string_view type) const;
    std::optional<std::string> stringForType(std::string_view type) const;
    void setData(std::string_view type, Bytes bytes) { data[std::string(type)] = std::move(bytes); }
    void setString(std::string_view type, std::string_view text) { setData(type, bytesOf(text)); }

    static PasteboardItem text(std::string_view text);
    bool operator==(const PasteboardItem&) const = default;
};

// The general pasteboard.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // Goes up by one with every clear, by any application.
    virtual std::int64_t changeCount() const = 0;
    virtual std::vector<PasteboardItem> pasteboardItems() const = 0;
    // Empties the pasteboard and takes ownership; returns the new change count.
    virtual std::int64_t clearContents() = 0;
    // Adds items after a clear; false when nothing could be written.
    virtual bool writeObjects(const std::vector<PasteboardItem>& items) = 0;

    // The first item's text of a type. A backend that fetches each type from another application
    // overrides these two so that a read fetches only what it names.
    virtual std::optional<std::string> string(std::string_view type = pasteboardType::string) const;
    virtual std::vector<std::string> types() const;
    // Clears and writes one text item.
    bool setString(std::string_view text, std::string_view type = pasteboardType::string);
};

}
