#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/JsonEnum.hpp"
#include "Foundation/Uuid.hpp"
#include "TarnwickKit/ShareTransfer.hpp"

namespace tarnwick {

enum class RemoteClipboardKind { text, link, color, file, image };

template <> struct RawCases<RemoteClipboardKind> {
    static constexpr std::string_view typeName = "RemoteClipboardKind";
    static constexpr std::array values {
        std::pair { RemoteClipboardKind::text, std::string_view("text") },
        std::pair { RemoteClipboardKind::link, std::string_view("link") },
        std::pair { RemoteClipboardKind::color, std::string_view("color") },
        std::pair { RemoteClipboardKind::file, std::string_view("file") },
        std::pair { RemoteClipboardKind::image, std::string_view("image") },
    };
};

// One entry of the Mac's clipboard history as the phone lists it.
struct RemoteClipboardItem {
    std::string id;
    RemoteClipboardKind kind {};
    std::string preview;
    std::optional<std::string> sourceName;
    Date date;
    std::optional<std::string> colorHex;
    std::optional<std::string> inlineText;
    std::optional<Bytes> thumbnail;
    std::optional<std::int64_t> byteCount;

    // The phone can copy the entry without asking for its content (an empty text counts).
    bool isCopiableInline() const { return inlineText.has_value(); }

    template <class S, class V> static void jsonFields(S& s, V& f) {
        f("id", s.id);
        f("kind", s.kind);
        f("preview", s.preview);
        f("sourceName", s.sourceName);
        f("date", s.date);
        f("colorHex", s.colorHex);
        f("inlineText", s.inlineText);
        f("thumbnail", s.thumbnail);
        f("byteCount", s.byteCount);
    }
    bool operator==(const RemoteClipboardItem&) const = default;
};

struct RemoteClipboardHistory {
    // Given for a history request that arrives over the relay: the history stays on the local network.
    static constexpr std::string_view relayReason = "Clipboard history stays on Wi‑Fi. Join your computer’s network to see it.";

    std::vector<RemoteClipboardItem> items;
    bool isAvailable { false };
    std::optional<std::string> unavailableReason;

    static RemoteClipboardHistory unavailable(std::string reason) { return { {}, false, std::move(reason) }; }

    template <class S, class V> static void jsonFields(S& s, V& f) {
        f("items", s.items);
        f("isAvailable", s.isAvailable);
        f("unavailableReason", s.unavailableReason);
    }
    bool operator==(const RemoteClipboardHistory&) const = default;
};

// The content of one entry, the answer to a request for it.
struct RemoteClipboardContent {
    std::string id;
    RemoteClipboardKind kind {};
    std::optional<std::string> text;
    std::optional<Bytes> imageData;
    std::optional<std::string> error;

    static RemoteClipboardContent failure(std::string id, RemoteClipboardKind kind, std::string error) {
        return { std::move(id), kind, std::nullopt, std::nullopt, std::move(error) };
    }

    template <class S, class V> static void jsonFields(S& s, V& f) {
        f("id", s.id);
        f("kind", s.kind);
        f("text", s.text);
        f("imageData", s.imageData);
        f("error", s.error);
    }
    bool operator==(const RemoteClipboardContent&) const = default;
};

namespace RemoteClipboardLimits {
inline constexpr std::int64_t inlineTextBytes = 2048;
inline constexpr std::int64_t maxContentBytes = 2'500'000;
inline constexpr std::int64_t thumbnailPixels = 240;
inline constexpr std::int64_t fallbackImagePixels = 2048;
}

// The manifest of one clipboard file transfer.
struct RemoteClipboardFiles {
    Uuid id;
    std::string clipID;
    std::vector<ShareTransferHeader> files;

    // Why the manifest is not acceptable: 1 to 32 files with distinct ids, each a valid file header, no more
    // than 512 MB in all. Absent when it is.
    std::optional<std::string> rejectionReason() const;

    template <class S, class V> static void jsonFields(S& s, V& f) {
        f("id", s.id);
        f("clipID", s.clipID);
        f("files", s.files);
    }
    bool operator==(const RemoteClipboardFiles&) const = default;
};

}
