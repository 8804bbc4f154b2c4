#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

class QImage;
class QSize;

namespace tarnwick::platform::desktop {

// Whether this thread keeps images and blocks between frames: only the main thread, where panels draw and where
// what is kept is freed once drawing pauses. A worker's canvas frees its own.
bool keepsImages();

// Seconds that pass while frames are drawn, by which what a frame gave back ages: a pause between frames counts as
// one short gap. What the pointer passing over the island again and away asks for is what the last opening and
// closing gave back; a longer pause frees it all (the panels' release once drawing pauses).
class DrawingClock {
public:
    // At `wall` seconds (the clock frames are stamped with).
    double now(double wall) const { return m_drawn + std::clamp(wall - m_last, 0.0, maxGap); }
    void frameEnded(double wall) {
        m_drawn = now(wall);
        m_last = wall;
    }

private:
    static constexpr double maxGap = 0.1;
    double m_drawn { 0 };
    double m_last { -1e300 };
};

// The large blocks a frame's blurs and shadows are made in, kept on the main thread between frames. Each such
// block is a mapping of its own (see DesktopApplication's allocator thresholds), and one made afresh each frame
// faults its pages in again; an animation's frames ask for blocks a little larger each, so one is made with room
// to grow on. A free block goes once no frame took it for a second of drawing; all of them go with the idle layers and on a release.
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
    // The same of an 8-bit alpha image, for what holds nothing but alpha (a black shadow): a quarter of the bytes
    // written, in a block of the size `image` would take.
    static QImage alphaImage(QSize size);

    // A panel's frame was drawn at `now` (seconds): blocks none of the frames of the last second of drawing took go.
    static void frameEnded(double now);
    static void release();
    // What the free blocks hold, and how many blocks were made rather than found free on this thread so far.
    static std::size_t freeBytes();
    static long made();
};

}
