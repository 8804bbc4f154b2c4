#pragma once
// Drop destinations of the view tree: kept out of UI.hpp so its users alone see it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/DragDestination.hpp"
#include "UI/View.hpp"

namespace tarnwick::ui {

class Root;

// The types a destination takes: any item of a drag, or file URLs.
namespace dropType {
inline constexpr const char* item = "public.item";
inline constexpr const char* fileURL = "public.file-url";
}

// What a destination is told of a drag over it, in the window system's order: validate, entered, updated as
// the pointer moves, then exited or perform.
struct DropDelegate {
    std::function<bool(const platform::DraggingInfo&)> validateDrop;
    std::function<void(const platform::DraggingInfo&)> dropEntered;
    std::function<platform::DragOperation(const platform::DraggingInfo&)> dropUpdated;
    std::function<void(const platform::DraggingInfo&)> dropExited;
    std::function<bool(const platform::DraggingInfo&)> performDrop;
};

// Makes `content` a destination for drags carrying one of `types`.
View dropDestination(const View& content, std::vector<std::string> types, DropDelegate delegate);

// Whether a drag carries an item of the type.
bool dragCarries(const platform::DraggingInfo& drag, const std::string& type);

// Hands drags over a root's tree to the deepest destination under the point that takes the drag's types;
// moving from one destination to another exits the first and enters the next. The root outlives it.
class DropDestinations final : public platform::DragDestination {
public:
    explicit DropDestinations(const Root& root) : m_root(root) {}

    platform::DragOperation draggingEntered(const platform::DraggingInfo& drag) override;
    platform::DragOperation draggingUpdated(const platform::DraggingInfo& drag) override;
    void draggingExited(const platform::DraggingInfo& drag) override;
    bool prepareForDragOperation(const platform::DraggingInfo& drag) override;
    bool performDragOperation(const platform::DraggingInfo& drag) override;
    void concludeDragOperation(const platform::DraggingInfo& drag) override;

    // The destination now under the drag, if any.
    bool hasDestination() const { return m_current != nullptr; }

private:
    struct Current;
    void moveTo(const platform::DraggingInfo& drag);
    const Root& m_root;
    std::shared_ptr<Current> m_current;
};

}
