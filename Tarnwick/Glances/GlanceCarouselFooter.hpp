#pragma once
#include <functional>

#include "UI/UI.hpp"

namespace tarnwick {

// The row below the widget ledger: a dot per widget page in the carousel, and a toggle between the carousel
// and all rows. It only reports taps; the ledger decides what they do.
struct GlanceCarouselFooter {
    int pageCount { 0 };
    int selectedPage { 0 };
    bool isExpanded { false };
    bool showsToggle { true };
    std::function<void(int)> onSelectPage;
    std::function<void()> onToggleExpanded;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
