#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "Platform/DragSource.hpp"

namespace tarnwick::platform::sim {

// Records each drag begun; the test ends it with the operation a destination would have taken.
class SimDragSource final : public DragSource {
public:
    struct Drag {
        std::vector<DraggedItem> items;
        ImageData image;
        std::weak_ptr<Panel> panel;
        std::function<void(DragOperation)> ended;
        bool isOver { false };
    };
    void beginDrag(std::vector<DraggedItem> items, ImageData image, const std::shared_ptr<Panel>& panel,
                   std::function<void(DragOperation)> ended) override {
        drags.push_back(std::make_shared<Drag>(Drag { std::move(items), std::move(image), panel, std::move(ended) }));
    }
    // Ends the last drag; nothing when it is over already.
    void end(DragOperation operation) {
        if (drags.empty() || drags.back()->isOver) return;
        drags.back()->isOver = true;
        if (auto ended = std::move(drags.back()->ended)) ended(operation);
    }
    std::vector<std::shared_ptr<Drag>> drags;
};

}
