#pragma once
// Numeric text rolling from one content to the next. Internal to the view layer.
#include <string_view>

#include "Platform/Canvas.hpp"
#include "Platform/TextShaper.hpp"
#include "UI/Text.hpp"

namespace tarnwick::ui::detail {

// True when the numbers in `after` are not smaller than those in `before`: the first pair of digit runs that
// differ decides; texts without a differing number count as growing.
bool numbersGrow(std::string_view before, std::string_view after);

struct RollingText {
    const platform::TextLayout& from;
    const platform::TextLayout& to;
    Rect frame;
    TextAlignment alignment;
    double fraction;  // 0 shows `from`, 1 shows `to`
    bool up;          // changed digits leave upwards and enter from below
};

// Draws the texts part way: digits that differ (matched from the right within each run of digits) roll out and
// in with fading, the rest stay and slide to their new places. Lines whose words differ roll as a whole.
void drawRollingText(platform::Canvas& canvas, const platform::TextShaper& shaper, const RollingText& text, const platform::Paint& paint);

}
