#pragma once
#include "Platform/DragSource.hpp"

namespace tarnwick {
class RunLoop;
}

namespace tarnwick::platform::desktop {

// An XDND drag through Qt's drag, offering the files as "text/uri-list"; its nested loop runs as the menus'
// does, and the end is told on a later turn.
class DesktopDragSource final : public DragSource {
public:
    explicit DesktopDragSource(RunLoop& loop) : m_loop(loop) {}
    void beginDrag(std::vector<DraggedItem> items, ImageData image, const std::shared_ptr<Panel>& panel,
                   std::function<void(DragOperation)> ended) override;

private:
    RunLoop& m_loop;
};

}
