// Times the artwork colours of one 3000 × 3000 JPEG as the colour queue computes them (the thumbnail through
// the desktop codec, then the accent and the palette), the median of RUNS, and a full colors(for:) awaited
// back on the main loop.
//   tarnwick-artwork-bench [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/DesktopImageCodec.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/SystemServices/NowPlayingService.hpp"

using namespace tarnwick;

namespace {

Bytes largeJpeg() {
    QImage image(3000, 3000, QImage::Format_RGB32);
    QPainter p(&image);
    for (int band = 0; band < 30; ++band)
        p.fillRect(QRect(0, band * 100, 3000, 100), QColor::fromHsv((band * 37) % 360, 200, 120 + band * 4));
    p.end();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return Bytes(out.begin(), out.end());
}

}

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    platform::desktop::QtTextShaper::ensureApplication();
    const Bytes jpeg = largeJpeg();
    platform::desktop::DesktopImageCodec codec;
    std::vector<double> ms;
    std::size_t paletteSize = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const auto thumbnail = codec.thumbnail(jpeg, NowPlayingService::thumbnailMaxPixelSize);
        const auto colors = thumbnail ? NowPlayingService::colorsOfThumbnail(*thumbnail) : ArtworkColors {};
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        paletteSize = colors.palette.size();
    }
    std::sort(ms.begin(), ms.end());
    std::printf("colours of a 3000x3000 JPEG (%zu bytes): median %.1f ms, min %.1f, max %.1f over %d runs; palette of %zu\n",
                jpeg.size(), ms[ms.size() / 2], ms.front(), ms.back(), runs, paletteSize);

    // The whole call, awaited back on the loop as the service does.
    VirtualRunLoop loop;
    platform::Services services;
    services.imageCodec = std::make_shared<platform::desktop::DesktopImageCodec>();
    platform::Services::install(&services);
    bool done = false;
    const auto start = std::chrono::steady_clock::now();
    [](bool& done, Bytes data) -> Task<void> {
        auto computing = NowPlayingService::colors(std::move(data));
        co_await computing;
        done = true;
    }(done, jpeg);
    loop.runUntil([&] { return done; }, 30);
    std::printf("colors(for:) awaited on the loop: %.1f ms\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    platform::Services::install(nullptr);
    return done ? 0 : 1;
}
