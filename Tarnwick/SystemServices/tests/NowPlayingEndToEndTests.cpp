// The service and its helper source against the built helper tool on a private session bus, with the fake
// MPRIS player of the tool's own tests: what a player shows reaches onChange, and commands reach the player.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "Foundation/Bytes.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Platform/Sim/SimImageCodec.hpp"
#include "Tarnwick/SystemServices/NowPlayingService.hpp"
#include "TarnwickNowPlaying/testsupport/FakeMprisPlayer.hpp"
#include "TarnwickNowPlaying/testsupport/TestSupport.hpp"
#include "Tests/Support/BuildFolder.hpp"
#include "Tests/Support/Platform/SimFixture.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick {
namespace {

using platform::Bitmap;
using platform::Color;

// Members are built top to bottom and depend on it: the bus needs the loop of the base class, and
// the player needs the bus address and the clock.
class NowPlayingEndToEnd : public platform::test::SimFixture {
protected:
    void SetUp() override {
        // Skipping here leaves out the test body, but TearDown still runs, with service still
        // null.
        if (bus.address().empty()) GTEST_SKIP() << "no dbus-daemon";
        // The player must own its bus name before a test starts the service, or the first lookup
        // could find no player.
        ASSERT_TRUE(loop.runUntil([&] { return player.hasName(); }));
        const char* previous = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        // Copied into a string, because the setenv below may invalidate the pointer that getenv
        // returned. It stays empty if the variable was unset, which tells TearDown to remove it
        // rather than restore it.
        if (previous) savedAddress = previous;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
        service = std::make_unique<NowPlayingService>();
        // Must be set before start(), which launches the tool found at this path.
        service->mediaRemote.helperPath = test::buildFolder() / "TarnwickNowPlaying" / "TarnwickNowPlaying";
        service->onChange = [this](const std::optional<NowPlayingState>& s) { changes.push_back(s); };
    }
    void TearDown() override {
        // The reset also has to come before the members go: changes is declared after service and
        // is destroyed first, while onChange still writes to it.
        service.reset();  // closes the helper's input, so it ends
        // Work already queued may outlive the service, so both queues are emptied first and the
        // loop then runs what they posted back.
        NowPlayingService::scriptQueue().drain();
        NowPlayingService::artworkColorQueue().drain();
        loop.runUntilIdle();
        if (savedAddress) ::setenv("DBUS_SESSION_BUS_ADDRESS", savedAddress->c_str(), 1);
        else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    // Writes a 12 × 12 picture of one colour and returns its file URL. The stream is a temporary
    // that closes at the end of its statement, so the file is complete before a player names it.
    std::string artFile(const std::string& name, Color c) {
        const auto path = home.path() / name;
        const Bytes bytes = platform::sim::SimImageCodec::plainEncoding(Bitmap::filled(12, 12, c));
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return "file://" + path.string();
    }
    // Waits for title, picture and accent together, since the colours are worked out on another
    // queue. After a true result the tests may dereference artworkAccent; a track without artwork
    // makes this time out.
    bool shows(const std::string& title) {
        return loop.runUntil([&] {
            const auto& s = service->state.get();
            return s && s->title == title && s->artwork && s->artworkAccent;
        }, 15);
    }
    // Looks through all calls so far, which are not cleared between commands, so a prefix must be
    // one that no earlier command produced.
    bool playerGot(const std::string& prefix) {
        return loop.runUntil([&] {
            for (const auto& c : player.calls)
                if (c.starts_with(prefix)) return true;
            return false;
        }, 10);
    }

    test::TemporaryHome home;
    test::PrivateBus bus { loop };
    std::function<double()> clock = [this] { return loop.uptime(); };
    test::FakeMprisPlayer player { loop, bus.address(), "e2e", "e2e-player", clock };
    std::optional<std::string> savedAddress;
    std::unique_ptr<NowPlayingService> service;
    std::vector<std::optional<NowPlayingState>> changes;
};

TEST_F(NowPlayingEndToEnd, ATrackChangeArrivesWithItsColoursAndCommandsReachThePlayer) {
    player.setTrack({ "/track/1", "Alpha", { "Artist" }, "Album", 240, artFile("red.img", Color::rgb(0.8, 0.1, 0.1)) });
    player.setStatus("Playing");
    service->start();
    ASSERT_TRUE(shows("Alpha"));
    EXPECT_TRUE(service->mediaRemote.isLive());
    EXPECT_TRUE(service->state.get()->isPlaying);
    EXPECT_EQ(service->state.get()->duration, 240);
    // Keeps the first track's colour alive after the state has moved on to the next track.
    const ArtworkColor red = service->state.get()->artworkAccent;
    EXPECT_GT(red->red, red->blue);

    // The second cover is mainly blue, so an accent left over from the red one would fail the
    // comparison below.
    player.setTrack({ "/track/2", "Beta", { "Artist" }, "Album", 180, artFile("blue.img", Color::rgb(0.1, 0.2, 0.8)) });
    ASSERT_TRUE(shows("Beta"));
    const ArtworkColor blue = service->state.get()->artworkAccent;
    EXPECT_GT(blue->blue, blue->red);
    ASSERT_FALSE(changes.empty());
    // States compare pictures by identity, so this also shows that the callback received the very
    // image held in state.
    EXPECT_EQ(changes.back(), service->state.get());

    service->togglePlayPause();
    ASSERT_TRUE(playerGot("PlayPause"));
    // The pause is seen only once the player has changed its status and the helper has reported it
    // back.
    EXPECT_TRUE(loop.runUntil([&] { return service->state.get() && !service->state.get()->isPlaying; }, 10));
    service->seek(42);
    // The track path shows that the seek is aimed at the current track and not at the first one.
    EXPECT_TRUE(playerGot("SetPosition /track/2 42.000000"));
    // Drained first, so that a script queued as a fallback would have run and be counted in the
    // next check.
    ASSERT_TRUE(NowPlayingService::scriptQueue().drain());
    EXPECT_TRUE(sim.scriptRunner.executed().empty()) << "the helper took every command";
}

TEST_F(NowPlayingEndToEnd, AnEmbeddedAndALinkedCoverShowAndAnOversizedOneIsRefused) {
    const auto embedded = [](Color c, std::size_t side) {
        return "data:image/png;base64," + base64::encode(platform::sim::SimImageCodec::plainEncoding(Bitmap::filled(int(side), int(side), c)));
    };
    player.setTrack({ "/track/e", "Embedded", { "Artist" }, "Album", 100, embedded(Color::rgb(0.1, 0.2, 0.9), 12) });
    player.setStatus("Playing");
    service->start();
    ASSERT_TRUE(shows("Embedded"));
    EXPECT_GT(service->state.get()->artworkAccent->blue, service->state.get()->artworkAccent->red);

    platform::HttpResponse cover;
    cover.statusCode = 200;
    cover.body = platform::sim::SimImageCodec::plainEncoding(Bitmap::filled(16, 16, Color::rgb(0.1, 0.8, 0.2)));
    sim.http.respond("https://covers.test/linked.png", cover);
    player.setTrack({ "/track/l", "Linked", { "Artist" }, "Album", 100, "https://covers.test/linked.png" });
    ASSERT_TRUE(shows("Linked"));
    EXPECT_GT(service->state.get()->artworkAccent->green, service->state.get()->artworkAccent->red);

    // Past the cap in bytes: 727 × 727 pixels of plain form are a little over 2 MiB.
    player.setTrack({ "/track/o", "Oversized", { "Artist" }, "Album", 100, embedded(Color::rgb(0.9, 0.1, 0.1), 727) });
    // shows() cannot be used here, as it waits for artwork. The track itself must still appear,
    // only without its picture.
    ASSERT_TRUE(loop.runUntil([&] { return service->state.get() && service->state.get()->title == "Oversized"; }, 15));
    EXPECT_FALSE(service->state.get()->artwork);
}

}
}
