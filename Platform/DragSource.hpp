#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Geometry.hpp"
#include "Platform/DragDestination.hpp"
#include "Platform/ImageData.hpp"

namespace tarnwick::platform {

class Panel;

// One dragged item: a file URL, and where its image starts in the panel's content coordinates. With
// `mimeData` the item offers those MIME types and bytes instead of the file URL.
struct DraggedItem {
    std::string fileURL;
    Rect frame;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> mimeData {};
};

// Drags of files out of the application's panels, copy the only operation inside and outside it.
class DragSource {
public:
    virtual ~DragSource() = default;
    // Starts a drag from the panel, with the image under the pointer; `ended` runs once on the main queue
    // when it is over, with the operation the destination took (none for a cancel or a refusal).
    virtual void beginDrag(std::vector<DraggedItem> items, ImageData image, const std::shared_ptr<Panel>& panel,
                           std::function<void(DragOperation)> ended) = 0;

    // The process's drag source, installed by the backend; null when none is.
    static std::shared_ptr<DragSource>& installed();
};

}
