#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

class QImage;
class QSize;

namespace tarnwick::platform::desktop {

// Whether this thread keeps images and blocks between frames: only the main thread, where panels draw and where
// what is kept is freed once drawing pauses. A worker's canvas frees its own.
bool keepsImages();

// The large blocks a frame's blurs and shadows are made in, kept on the main thread between frames. Each such
// block is a mapping of its own (see DesktopApplication's allocator thresholds), and one made afresh each frame
// faults its pages in again; an animation's frames ask for blocks a little larger each, so one is made with room
// to grow on. A free block goes once no frame took it for a second; all of them go with the idle layers and on a release.
class PixelBlocks {
public:
    struct Give {
        void operator()(std::uint8_t* bytes) const;
    };
    using Block = std::unique_ptr<std::uint8_t[], Give>;
    // At least `bytes` bytes, uninitialised.
    static Block take(std::size_t bytes);
    // An uninitialised ARGB32 premultiplied image of `size` in such a block: pixels to be written before read.
    static QImage image(QSize size);

    // A panel's frame was drawn at `now` (seconds): blocks none of the frames of the last second took go.
    static void frameEnded(double now);
    static void release();
    // What the free blocks hold, and how many blocks were made rather than found free on this thread so far.
    static std::size_t freeBytes();
    static long made();
};

}
