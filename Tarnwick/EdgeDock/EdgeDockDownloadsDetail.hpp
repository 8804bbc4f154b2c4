#pragma once
#include <functional>
#include <vector>

#include "Tarnwick/EdgeDock/EdgeDockDetailRecords.hpp"
#include "Tarnwick/EdgeDock/EdgeDockDragItem.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The downloads widget's detail: the first file as a large card, the rest in a short list that scrolls past
// five rows. Files still arriving show a download glyph, are revealed rather than opened and cannot be dragged.
struct EdgeDockDownloadsDetail {
    std::vector<EdgeDockDownloadItem> items;
    std::function<void(const EdgeDockDownloadItem&)> open;
    std::function<void(const EdgeDockDownloadItem&)> reveal;
    std::function<EdgeDockDragItem(const EdgeDockDownloadItem&)> drag;

    static platform::Color ink(bool dark);
    // The list's height for `rows` rows: up to five whole rows, then half of a sixth under the fade.
    static double listHeight(int rows);
    // The hero's press: reveal while in progress, else open.
    static void pressHero(const EdgeDockDownloadItem& item, const std::function<void(const EdgeDockDownloadItem&)>& open,
                          const std::function<void(const EdgeDockDownloadItem&)>& reveal);
    // Help texts and the hero's accessibility label.
    static std::string heroHelp(const EdgeDockDownloadItem& item);
    static std::string heroAccessibilityLabel(const EdgeDockDownloadItem& item);
    static std::string rowHelp(const EdgeDockDownloadItem& item);

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
