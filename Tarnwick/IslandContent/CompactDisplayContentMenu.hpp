#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "Tarnwick/Island/CompactDisplayLayout.hpp"

namespace tarnwick {

namespace platform {
class Menu;
}

// The pop-up menu of the readouts a compact ear can show, with the current one checked. While it is open
// the island panels stay at level 100 and the dimming panels at 99 at most, so the menu shows above them.
struct CompactDisplayContentMenu {
    static constexpr int islandPanelLevelLimit = 100;
    static constexpr int dimmingPanelLevelLimit = 99;

    // Runs one item's choice; lives as long as the menu.
    class Target {
    public:
        explicit Target(std::function<void()> handler) : m_handler(std::move(handler)) {}
        void fire() const { m_handler(); }

    private:
        std::function<void()> m_handler;
    };

    // One showing of the menu, with the targets of its items. Main thread only.
    struct Session {
        std::shared_ptr<platform::Menu> menu;
        std::vector<std::shared_ptr<Target>> targets;
    };

    // The kinds in the menu's order; a separator stands before none.
    static const std::vector<EarSlot>& kinds();
    // The menu for the clicked side: choosing an item hands `choose` the layout with that ear changed.
    static Session makeSession(const CompactDisplayLayout& layout, EarPosition side,
                               std::function<void(CompactDisplayLayout)> choose);
    // Shows the menu at the pointer and returns once it has closed, after any choice ran.
    static void show(const CompactDisplayLayout& layout, EarPosition side, std::function<void(CompactDisplayLayout)> choose);
};

}
