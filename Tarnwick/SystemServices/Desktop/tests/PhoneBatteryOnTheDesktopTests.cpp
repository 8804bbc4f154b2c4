// The phone battery monitor on libimobiledevice with usbmuxd's socket at a private path where nothing
// listens: the binding loads, the subscription returns at once, no device is ever reported, and once
// something listens there the subscription reaches it and, refused, hangs up.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Logger.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/DesktopMobileDevice.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Island/SystemActivity.hpp"
#include "Tarnwick/SystemServices/PhoneBatteryMonitor.hpp"
#include "Tarnwick/SystemServices/PhoneBatteryWorker.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick {
namespace {

using State = PhoneBatteryMonitor::State;

double cpuSeconds() {
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

TEST(PhoneBatteryOnTheDesktop, WithNobodyAtUsbmuxdsSocketTheMonitorKeepsSearching) {
    test::TemporaryHome home;
    const auto socket = home.path() / "usbmuxd-nobody";
    // Left as set when the run asks to measure against the system's own usbmuxd.
    if (!std::getenv("TARNWICK_USE_SYSTEM_USBMUXD")) setenv("USBMUXD_SOCKET_ADDRESS", ("UNIX:" + socket.string()).c_str(), 1);
    // Closed even when an assertion returns early.
    struct Fds {
        int listener = -1, peer = -1;
        ~Fds() {
            if (peer >= 0) ::close(peer);
            if (listener >= 0) ::close(listener);
        }
    } fds;
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    SystemActivity activity { sim.workspace, sim.session };
    auto library = std::make_shared<platform::desktop::DesktopMobileDevice>();
    ASSERT_TRUE(MobileDeviceAPI::load(library)) << "linked at build time, so it always binds";

    PhoneBatteryMonitor monitor;
    std::vector<PhoneBatteryMonitor::Reading> seen;
    monitor.onReading = [&](const PhoneBatteryMonitor::Reading& r) { seen.push_back(r); };
    const auto before = std::chrono::steady_clock::now();
    monitor.start(activity, library);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    EXPECT_LT(took, 0.5) << "the subscription does not wait for usbmuxd";

    // Only when asked to measure: real time for the library's own thread at rest, with the main thread
    // asleep so that what is counted is the library's thread and the worker's queue.
    if (const char* measure = std::getenv("TARNWICK_PHONE_IDLE_SECONDS")) {
        const double cpuBefore = cpuSeconds();
        const double idle = std::atof(measure);
        std::this_thread::sleep_for(std::chrono::duration<double>(idle));
        const double cpu = cpuSeconds() - cpuBefore;
        std::printf("CPU of the started monitor over %.0f s at rest: %.3f s (%.3f %% of one core)\n", idle, cpu, cpu / idle * 100);
    }
    // The empty-list check, on the virtual clock.
    loop.advance(8);
    monitor.worker().queue().drain();
    loop.runUntilIdle();
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(monitor.stateFor(PhoneBatteryMonitor::Kind::iphone), State::searching());
    EXPECT_EQ(monitor.stateFor(PhoneBatteryMonitor::Kind::ipad), State::searching());
    EXPECT_TRUE(monitor.readings.get().empty());

    // Once something listens at the socket, the subscription reaches it.
    if (std::getenv("TARNWICK_USE_SYSTEM_USBMUXD")) return;
    fds.listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int listener = fds.listener;
    ASSERT_GE(listener, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    pollfd fd { listener, POLLIN, 0 };
    // The library retries on a timer of its own, which a loaded machine stretches; without a connection the
    // accept below would wait for ever.
    ASSERT_EQ(::poll(&fd, 1, 20000), 1) << "the library connects to the new socket";
    fds.peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(fds.peer, 0);
    ::close(fds.listener);
    fds.listener = -1;
    // The whole request: a 16-byte header (length, version, message, tag), then its property list.
    std::vector<char> request;
    std::uint32_t header[4] { 16, 0, 0, 0 };
    while (request.size() < header[0]) {
        pollfd in { fds.peer, POLLIN, 0 };
        ASSERT_EQ(::poll(&in, 1, 20000), 1) << "the library sends its request";
        char chunk[512];
        const ssize_t n = ::read(fds.peer, chunk, sizeof chunk);
        ASSERT_GT(n, 0);
        request.insert(request.end(), chunk, chunk + n);
        if (request.size() >= sizeof header) std::memcpy(header, request.data(), sizeof header);
    }
    EXPECT_NE(std::string(request.begin(), request.end()).find("Listen"), std::string::npos);

    // Refused, the library hangs up and goes back to waiting for a daemon. Its hanging up shows that its
    // thread is past the request: cancelled inside that send, it would leave the request behind.
    const std::string refusal = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                                "<key>MessageType</key><string>Result</string><key>Number</key><integer>1</integer>"
                                "</dict></plist>";
    const std::uint32_t reply[4] { std::uint32_t(16 + refusal.size()), header[1], 8, header[3] };
    ASSERT_EQ(::write(fds.peer, reply, sizeof reply), ssize_t(sizeof reply));
    ASSERT_EQ(::write(fds.peer, refusal.data(), refusal.size()), ssize_t(refusal.size()));
    pollfd hangUp { fds.peer, POLLIN, 0 };
    ASSERT_EQ(::poll(&hangUp, 1, 20000), 1);
    char rest;
    EXPECT_EQ(::read(fds.peer, &rest, 1), 0) << "the library closes its connection";
    EXPECT_EQ(monitor.stateFor(PhoneBatteryMonitor::Kind::iphone), State::searching());
}

// The waiter subscribes once usbmuxd listens, not as soon as its socket's name appears: a connection between
// the daemon's bind and its listen is refused, and the library would then wait for a creation that never comes.
TEST(PhoneBatteryOnTheDesktop, ASocketCountsAsListeningOnlyOnceItListens) {
    test::TemporaryHome home;
    const std::string path = (home.path() / "usbmuxd-listens").string();
    EXPECT_FALSE(platform::desktop::DesktopMobileDevice::listensAt(path)) << "no socket yet";
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(s, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_FALSE(platform::desktop::DesktopMobileDevice::listensAt(path)) << "bound, not listening";
    ASSERT_EQ(::listen(s, 1), 0);
    EXPECT_TRUE(platform::desktop::DesktopMobileDevice::listensAt(path));
    EXPECT_FALSE(platform::desktop::DesktopMobileDevice::listensAt(path + "-other"));
    ::close(s);
    EXPECT_FALSE(platform::desktop::DesktopMobileDevice::listensAt(path)) << "a stale name of a socket that is gone";
}

TEST(PhoneBatteryOnTheDesktop, PropertyListsCrossToLibplistAndBack) {
    using Dict = PlistValue::Dictionary;
    const PlistValue value(Dict { { "Request", "IORegistry" },
                                  { "Nested", Dict { { "CycleCount", 312 }, { "Negative", -1 }, { "Flag", true }, { "Real", 0.5 } } },
                                  { "List", PlistValue::Array { "a", 2 } } });
    void* node = platform::desktop::plistNodeOf(value);
    EXPECT_EQ(platform::desktop::plistValueOf(node), value);
    platform::desktop::freePlistNode(node);
}


// libimobiledevice is a module that the first connection loads. Without it a device still arrives from the
// subscription, each connection fails with a status, what needs one answers nothing, and the log says why once.
TEST(PhoneBatteryOnTheDesktop, WithoutItsModuleAConnectionFailsAndTheLogSaysWhyOnce) {
    test::TemporaryHome home;
    setenv("USBMUXD_SOCKET_ADDRESS", ("UNIX:" + (home.path() / "usbmuxd-nobody").string()).c_str(), 1);
    LogCapture log;
    platform::desktop::DesktopMobileDevice library("/nonexistent/tarnwick-mobiledevice.so");
    // The record's device lives through the callback; a receiver keeps it by retaining it there.
    struct Arrivals {
        platform::MobileDevice& library;
        std::vector<platform::MobileDevice::Device> devices;
    } arrived { library, {} };
    const auto collect = [](const platform::MobileDevice::NotificationRecord* record, void* context) {
        auto& a = *static_cast<Arrivals*>(context);
        a.library.retain(record->device);
        a.devices.push_back(record->device);
    };
    platform::MobileDevice::Notification notification = nullptr;
    library.subscribe(collect, 0, 0, &arrived, &notification);
    library.deliver("00008101-TEST", 1, 1);
    ASSERT_EQ(arrived.devices.size(), 1u);
    platform::MobileDevice::Device device = arrived.devices.front();
    EXPECT_NE(library.connect(device), 0);
    EXPECT_NE(library.connect(device), 0);
    EXPECT_NE(library.validatePairing(device), 0);
    EXPECT_NE(library.startSession(device), 0);
    EXPECT_EQ(library.copyValue(device, std::nullopt, "BatteryCurrentCapacity"), std::nullopt);
    platform::MobileDevice::ServiceConnection service = nullptr;
    EXPECT_NE(library.secureStartService(device, "com.apple.mobile.diagnostics_relay", &service), 0);
    EXPECT_EQ(service, nullptr);
    EXPECT_EQ(library.copyIdentifier(device), "00008101-TEST");
    library.release(device);
    std::size_t reports = 0;
    for (const auto& message : log.messages()) reports += message.find("tarnwick-mobiledevice.so") != std::string::npos;
    EXPECT_EQ(reports, 1u);
}

}
}
