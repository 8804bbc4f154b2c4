/*
 * Tests service discovery against the Avahi daemon of the machine, and skips the round trip when
 * browsing reports a failure. Otherwise one object both browses and advertises, and the test
 * follows the service as it appears and disappears.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/LinuxServiceDiscovery.hpp"

using namespace tarnwick;
using namespace tarnwick::platform;

TEST(LinuxServiceDiscovery, FindsWhatItAdvertisesWhereADaemonAnswers) {
    VirtualRunLoop loop;
    LinuxServiceDiscovery discovery;
    const std::string type = "_tarnwick-test._tcp";
    // The process id keeps this service apart from one advertised by another run.
    const std::string name = "Tarnwick test " + std::to_string(getpid());
    auto browser = discovery.browse(loop, type);
    std::optional<Error> failed;
    std::vector<ServiceBrowseResult> results;
    browser->onFailed = [&](const Error& e) { failed = e; };
    browser->onResults = [&](const std::vector<ServiceBrowseResult>& r) { results = r; };
    browser->start();
    // Only a failure ends this wait early; with a working daemon it runs its full half second.
    loop.runUntil([&] { return failed.has_value(); }, 0.5);
    if (failed) GTEST_SKIP() << "no avahi daemon answers here (" << failed->message << "); browsing reports failure";

    auto advertisement = discovery.advertise(loop, name, type, 45871);
    // Reads results by reference, so each check sees the latest list delivered.
    const auto found = [&] {
        for (const auto& r : results)
            if (r.name == name) return true;
        return false;
    };
    ASSERT_TRUE(loop.runUntil(found, 10.0));
    for (const auto& r : results) {
        if (r.name == name) {
            EXPECT_EQ(r.endpoint.port, 45871);
        }
    }
    // Dropping the handle is what withdraws the service.
    advertisement.reset();
    EXPECT_TRUE(loop.runUntil([&] { return !found(); }, 10.0));
    browser->cancel();
}

TEST(LinuxServiceDiscovery, AdvertisingWithoutADaemonDoesNothing) {
    VirtualRunLoop loop;
    LinuxServiceDiscovery discovery;
    auto advertisement = discovery.advertise(loop, "Nobody", "_tarnwick-test._tcp", 1);
    loop.runUntil([] { return false; }, 0.05);
    EXPECT_NE(advertisement, nullptr);
}
