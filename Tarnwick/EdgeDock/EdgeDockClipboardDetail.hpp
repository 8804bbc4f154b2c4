#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Tarnwick/EdgeDock/EdgeDockDetailRecords.hpp"
#include "Tarnwick/EdgeDock/EdgeDockDragItem.hpp"
#include "Foundation/RunLoop.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The clipboard widget's detail: the newest clip as a large tile, the older ones in a three-column grid.
// Pressing a tile copies its clip again; the tile named by `copiedID` confirms the copy.
struct EdgeDockClipboardDetail {
    std::vector<EdgeDockClipItem> items;
    std::optional<Uuid> copiedID;
    std::function<void(const EdgeDockClipItem&)> copy;
    std::function<EdgeDockDragItem(const EdgeDockClipItem&)> drag;
    ui::State<bool> isExpanded { false };

    // The grid's height for `olderClips` tiles: two rows and a peek collapsed, four and a peek expanded.
    static double gridHeight(int olderClips, bool expanded);
    // A link preview's host without "www." and its path when two characters or longer; neither when the
    // preview is not an address.
    struct LinkParts {
        std::optional<std::string> host;
        std::optional<std::string> path;
    };
    static LinkParts linkParts(const std::string& preview);
    // Black text on a light swatch (luminance above 0.6), white text otherwise.
    static platform::Color contrastColor(const std::optional<platform::Color>& swatch);

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The copied mark of the clipboard detail: each copy names its clip and, 1.4 s later, clears the mark if it
// still names that clip. Its waits end with this object (the open detail), clearing nothing.
class EdgeDockCopiedMark {
public:
    static constexpr double duration = 1.4;
    explicit EdgeDockCopiedMark(MainQueue& main) : m_main(main) {}

    void mark(const Uuid& id);
    const std::optional<Uuid>& current() const { return m_current; }
    std::function<void()> changed;

private:
    MainQueue& m_main;
    std::optional<Uuid> m_current;
    std::vector<WorkItem> m_waits;
};

}
