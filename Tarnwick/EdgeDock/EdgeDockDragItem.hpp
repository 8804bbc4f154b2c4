#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Foundation/Url.hpp"

namespace tarnwick {

struct Clip;

// What a face offers to other applications when its content is dragged out: a file, a link, the clip's
// stored pasteboard data, or text. It becomes MIME data when the drag starts.
struct EdgeDockDragItem {
    enum class Kind { empty, file, url, data, text };
    Kind kind { Kind::empty };
    std::filesystem::path file;
    std::optional<Url> url;
    // Pasteboard type identifier → bytes, in the clip's order.
    std::vector<std::pair<std::string, Bytes>> data;
    std::string text;

    // A file by its URL; the drag source hands its contents over when the destination asks.
    static EdgeDockDragItem forFile(const std::filesystem::path& path);
    // The newest clip: its first file, its link, its stored data per type, else its preview text.
    static EdgeDockDragItem forClip(const Clip& clip);

    // The MIME types and bytes of the drag: "text/uri-list" for a file, the URL as a URI list and plain text
    // for a link, each stored type under its MIME type (types without one are left out), plain text for text.
    std::vector<std::pair<std::string, Bytes>> mimeData() const;
};

}
