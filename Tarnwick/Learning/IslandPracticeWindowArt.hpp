#pragma once
#include <string_view>

#include "Foundation/Geometry.hpp"
#include "UI/View.hpp"

namespace tarnwick::platform {
class Canvas;
class TextShaper;
}

namespace tarnwick {

// The pictures of the practice's sample windows: Notes, Mail and Calendar in fixed light colours, vector
// drawings made each time they are shown, so no bitmap is kept.
namespace IslandPracticeWindowArt {

struct Window {
    enum class Kind { notes, mail, calendar };
    Kind kind { Kind::calendar };
    // Notes and Mail: the highlighted list row and the open note or message.
    int selected { 0 };

    static Window notes(int selected) { return { Kind::notes, selected }; }
    static Window mail(int selected) { return { Kind::mail, selected }; }
    static Window calendar() { return { Kind::calendar, 0 }; }
    bool operator==(const Window&) const = default;
};

// The space every sample window is drawn in, top left origin.
inline constexpr Size canvasSize { 1040, 800 };

// Draws the picture within `rect` (flipped: origin top left, y down) and answers true.
bool draw(const Window& window, platform::Canvas& canvas, const platform::TextShaper& shaper, const Rect& rect);

// The picture as a view: drawn each time it is rendered, stretched to the space it is offered, ideally
// 1040 by 800.
ui::View image(const Window& window);

// The height of a paragraph's box in the brunch mail: one line under 61 characters, else two.
double mailParagraphHeight(std::string_view paragraph);

}

}
