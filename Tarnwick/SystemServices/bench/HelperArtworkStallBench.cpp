// The main thread's longest stall when the now-playing helper hands over a new 3000 × 3000 JPEG cover, the
// medians of RUNS: the source's line on the main loop, then its hand-back once the picture was decoded on
// the colour queue ("now"), against the same line with the picture decoded at full size on the main
// thread as the source did before ("full-size decode on the main thread").
//   tarnwick-helper-artwork-bench [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include "Foundation/SerialQueue.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/DesktopImageCodec.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/SystemServices/NowPlayingHelperSource.hpp"
#include "Tarnwick/SystemServices/NowPlayingService.hpp"

using namespace tarnwick;

namespace {

using BenchClock = std::chrono::steady_clock;

double msSince(BenchClock::time_point start) { return std::chrono::duration<double, std::milli>(BenchClock::now() - start).count(); }

// Gradients over bands with a little grain, so each run's bytes differ and the JPEG stays under the helper's cap.
Bytes coverJpeg(int seed) {
    QImage image(3000, 3000, QImage::Format_RGB32);
    std::uint32_t state = 2654435761u * std::uint32_t(seed + 1);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            const int band = (y / 100 * 37 + seed) % 360;
            row[x] = QColor::fromHsv(band, 150 + int(state >> 27), 100 + (x / 50) % 64 + int(state >> 28)).rgb();
        }
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return Bytes(out.begin(), out.end());
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    platform::desktop::QtTextShaper::ensureApplication();
    VirtualRunLoop loop;
    platform::Services services;
    auto codec = std::make_shared<platform::desktop::DesktopImageCodec>();
    services.imageCodec = codec;
    platform::Services::install(&services);

    std::vector<double> now, before, lineHandling, handBacks;
    std::size_t jpegBytes = 0, shownPixels = 0;
    for (int i = 0; i < runs; ++i) {
        const Bytes jpeg = coverJpeg(i);
        jpegBytes = jpeg.size();
        if (jpeg.size() > 2 * 1024 * 1024) {
            std::fprintf(stderr, "the cover is over the helper's cap: %zu bytes\n", jpeg.size());
            return 1;
        }
        const std::string line = R"({"title":"Cover )" + std::to_string(i) + R"(","artwork":")" + base64::encode(jpeg) + "\"}\n";

        MediaRemoteNowPlayingSource source(loop);
        source.beginRunForTesting();
        bool shown = false;
        source.onState = [&](const std::optional<NowPlayingState>& s) {
            shown = s && s->artwork;
            if (shown) shownPixels = std::size_t(s->artwork->width()) * std::size_t(s->artwork->height());
        };
        auto start = BenchClock::now();
        source.consumeOutput(line, source.generation());
        const double handling = msSince(start);
        // The decode starts on the next turn, runs on the queue and is handed back on a later turn.
        start = BenchClock::now();
        loop.runUntilIdle();
        const double starting = msSince(start);
        NowPlayingService::artworkColorQueue().drain();
        start = BenchClock::now();
        loop.runUntilIdle();
        const double handBack = std::max(starting, msSince(start));
        if (!shown) {
            std::fprintf(stderr, "the cover was not shown\n");
            return 1;
        }
        now.push_back(std::max(handling, handBack));

        // Before, the line's handling decoded the whole picture where it arrived; the hand-back was the same.
        start = BenchClock::now();
        const auto full = codec->decode(jpeg);
        const double fullDecode = msSince(start);
        if (!full) return 1;
        before.push_back(std::max(handling + fullDecode, handBack));
        lineHandling.push_back(handling);
        handBacks.push_back(handBack);
    }
    std::printf("a new 3000x3000 JPEG cover (%zu bytes), the main thread's longest stall, median of %d runs:\n", jpegBytes, runs);
    std::printf("  full-size decode on the main thread: %.1f ms (min %.1f, max %.1f), 36000000 bytes of pixels kept\n",
                median(before), *std::min_element(before.begin(), before.end()), *std::max_element(before.begin(), before.end()));
    std::printf("  decoded on the colour queue, scaled: %.1f ms (min %.1f, max %.1f), %zu bytes of pixels kept\n", median(now),
                *std::min_element(now.begin(), now.end()), *std::max_element(now.begin(), now.end()), shownPixels * 4);
    std::printf("  of which the line's handling %.1f ms and the hand-back %.1f ms (medians)\n", median(lineHandling), median(handBacks));
    platform::Services::install(nullptr);
    return 0;
}
