#include "Platform/Desktop/PixelBlocks.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

#include <QCoreApplication>
#include <QImage>
#include <QThread>

#include "Platform/Desktop/DesktopApplication.hpp"

namespace tarnwick::platform::desktop {

bool keepsImages() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

namespace {

// Blocks from the size that is a mapping of its own on are kept.
constexpr std::size_t keptFrom = DesktopApplication::largeBlockBytes;

// Each block's size is kept in front of its bytes, as far ahead as keeps them aligned for any pixel format.
constexpr std::size_t header = 64;

std::uint8_t* allocate(std::size_t capacity) {
    auto* base = static_cast<std::uint8_t*>(std::malloc(header + capacity));
    if (!base) throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(base) = capacity;
    return base + header;
}
std::size_t capacityOf(const std::uint8_t* bytes) { return *reinterpret_cast<const std::size_t*>(bytes - header); }
void deallocate(std::uint8_t* bytes) { std::free(bytes - header); }

class Pool {
public:
    ~Pool() {
        release();
        gone() = true;
    }
    // Set once the thread's pool is destroyed: a block given back after that (an image a later destructor frees) is freed.
    static bool& gone() {
        thread_local bool g = false;
        return g;
    }

    std::uint8_t* take(std::size_t bytes) {
        auto best = m_free.end();
        for (auto it = m_free.begin(); it != m_free.end(); ++it) {
            // One at most twice the size: the rest of a larger one would be held for nothing.
            if (it->capacity < bytes || it->capacity / 2 > bytes) continue;
            if (best == m_free.end() || it->capacity < best->capacity) best = it;
        }
        if (best != m_free.end()) {
            std::uint8_t* bytesAt = best->bytes;
            m_bytes -= best->capacity;
            m_free.erase(best);
            return bytesAt;
        }
        ++m_made;
        // What outgrew a free block (an animation's next frame) gets a quarter more room, and the block it outgrew goes.
        std::size_t capacity = bytes;
        const auto outgrown = std::find_if(m_free.begin(), m_free.end(), [&](const Free& f) { return f.capacity < bytes && 4 * f.capacity >= 3 * bytes; });
        if (outgrown != m_free.end()) {
            capacity = bytes + bytes / 4;
            m_bytes -= outgrown->capacity;
            deallocate(outgrown->bytes);
            m_free.erase(outgrown);
        }
        constexpr std::size_t page = 4096;
        return allocate((capacity + page - 1) / page * page);
    }
    void give(std::uint8_t* bytes) {
        const std::size_t capacity = capacityOf(bytes);
        m_free.push_back({ bytes, capacity, unstamped });
        m_bytes += capacity;
        while (m_bytes > kept && !m_free.empty()) {
            m_bytes -= m_free.front().capacity;
            deallocate(m_free.front().bytes);
            m_free.erase(m_free.begin());
        }
    }
    void frameEnded(double wall) {
        m_clock.frameEnded(wall);
        const double now = m_clock.now(wall);
        std::erase_if(m_free, [&](Free& f) {
            if (std::isnan(f.freedAt)) f.freedAt = now;
            if (f.freedAt >= now - recentSeconds) return false;
            m_bytes -= f.capacity;
            deallocate(f.bytes);
            return true;
        });
    }
    void release() {
        for (const Free& f : m_free) deallocate(f.bytes);
        m_free.clear();
        m_free.shrink_to_fit();
        m_bytes = 0;
    }
    std::size_t bytes() const { return m_bytes; }
    long made() const { return m_made; }

private:
    static constexpr double unstamped = std::numeric_limits<double>::quiet_NaN();
    struct Free {
        std::uint8_t* bytes;
        std::size_t capacity;
        double freedAt;  // the end of the frame it was given back in, on the drawing clock
    };
    DrawingClock m_clock;
    // A frame's blurs and shadows of the open island at 2× on a large display, a few frames' worth.
    static constexpr std::size_t kept = std::size_t(64) << 20;
    static constexpr double recentSeconds = 1;
    std::vector<Free> m_free;
    std::size_t m_bytes { 0 };
    long m_made { 0 };
};

Pool& pool() {
    thread_local Pool p;
    return p;
}

}

void PixelBlocks::Give::operator()(std::uint8_t* bytes) const {
    if (!bytes) return;
    if (Pool::gone() || capacityOf(bytes) < keptFrom || !keepsImages()) return deallocate(bytes);
    pool().give(bytes);
}

PixelBlocks::Block PixelBlocks::take(std::size_t bytes) {
    if (bytes < keptFrom || !keepsImages() || Pool::gone()) return Block(allocate(bytes));
    return Block(pool().take(bytes));
}

namespace {

// `format` rows `line` bytes apart, in a block for `bytes` (at least what they take).
QImage imageInBlock(QSize size, std::size_t line, QImage::Format format, std::size_t bytes) {
    if (bytes < keptFrom) return QImage(size, format);
    PixelBlocks::Block block = PixelBlocks::take(bytes);
    std::uint8_t* at = block.release();
    return QImage(at, size.width(), size.height(), qsizetype(line), format, [](void* b) { PixelBlocks::Give {}(static_cast<std::uint8_t*>(b)); }, at);
}

std::size_t pixelBytes(QSize size) { return std::size_t(std::max(0, size.width())) * 4 * std::size_t(std::max(0, size.height())); }

}

QImage PixelBlocks::image(QSize size) {
    return imageInBlock(size, std::size_t(std::max(0, size.width())) * 4, QImage::Format_ARGB32_Premultiplied, pixelBytes(size));
}

// Its rows a whole number of words long, as QImage makes its own, in a block taken as for the pixels it stands for:
// the blocks stay those the frames' other images find, and only the pages its bytes are written in are mapped.
QImage PixelBlocks::alphaImage(QSize size) {
    return imageInBlock(size, (std::size_t(std::max(0, size.width())) + 3) & ~std::size_t(3), QImage::Format_Alpha8, pixelBytes(size));
}

void PixelBlocks::frameEnded(double now) {
    if (keepsImages() && !Pool::gone()) pool().frameEnded(now);
}

void PixelBlocks::release() {
    if (!Pool::gone()) pool().release();
}

std::size_t PixelBlocks::freeBytes() { return Pool::gone() ? 0 : pool().bytes(); }

long PixelBlocks::made() { return Pool::gone() ? 0 : pool().made(); }

}
