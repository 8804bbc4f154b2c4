#pragma once
// Where the view tests write the PNGs they draw, and filmstrips of views in motion.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Tests/Support/BuildFolder.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"

namespace tarnwick::ui::testing {

// The build folder, where the drawn pictures can be looked at after a run.
inline std::filesystem::path pngFolder() { return test::buildFolder(); }

// Draws `view` at `frames` moments `step` seconds apart on `loop`'s clock, side by side, into one PNG.
inline bool filmstrip(LaidOutView& view, VirtualRunLoop& loop, int frames, double step, const std::string& file) {
    const Size cell = view.size();
    platform::desktop::QPainterCanvas canvas({ cell.width * frames, cell.height }, 2, { 0, 0, 0, 1 });
    for (int i = 0; i < frames; ++i) {
        if (i > 0) loop.advance(step);
        canvas.save();
        canvas.translate(cell.width * i, 0);
        view.draw(canvas);
        canvas.restore();
    }
    return canvas.writePng(pngFolder() / file);
}

}
