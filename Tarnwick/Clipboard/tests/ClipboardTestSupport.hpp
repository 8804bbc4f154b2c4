#pragma once
#include <gtest/gtest.h>

#include "Foundation/SerialQueue.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Clipboard/ClipboardHistoryService.hpp"

namespace tarnwick::test {

// The service on the virtual loop and the simulated machine, in the test's own home.
class ClipboardServiceTest : public ::testing::Test {
protected:
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    std::unique_ptr<ClipboardHistoryService> service = std::make_unique<ClipboardHistoryService>();

    void TearDown() override { settle(); }

    // Lets answers, decodes, loads and writes finish: each queue is drained between turns of the loop.
    void settle() {
        for (int i = 0; i < 6; ++i) {
            loop.runUntilIdle();
            ClipboardHistoryService::decodeQueue().drain();
            ClipboardHistoryService::thumbnailsQueue().drain();
            ClipboardHistoryService::workQueue().drain();
        }
        loop.runUntilIdle();
    }
    void startService() {
        service->start();
        settle();
    }
    // Another application copies; the next tick and its reads run.
    void copy(const std::vector<platform::PasteboardItem>& items) {
        sim.pasteboard.copyFromOtherApplication(items);
        tick();
    }
    void tick() {
        loop.advance(ClipboardHistoryService::pollInterval + ClipboardHistoryService::pollTolerance);
        settle();
    }
    std::vector<std::string> previews() const {
        std::vector<std::string> out;
        for (const auto& c : service->clips.get()) out.push_back(c.preview);
        return out;
    }
    // A picture the Sim codec reads: its plain form, `w` by `h`.
    static Bytes picture(int w, int h, std::uint8_t shade = 0x80) {
        return platform::sim::SimImageCodec::plainEncoding(platform::Bitmap::filled(w, h, { shade / 255.0, 1, 0, 1 }));
    }
    static platform::PasteboardItem imageItem(std::string_view type, const Bytes& bytes) {
        platform::PasteboardItem item;
        item.setData(type, bytes);
        return item;
    }
};

}
