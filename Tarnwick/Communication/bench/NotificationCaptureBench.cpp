// Times the desktop's notification capture: one notification from a client's Notify on a private session bus
// (with a fake notification server) through the recorder, its write notice and the capture service's read to
// its card; and the reader's incremental read of one new row over a database of 1,000 rows, with and without
// the change stamp sparing the open. Medians of RUNS each. Not part of CI: scripts/bench-notification-capture
// builds it in the release preset.
//   tarnwick-notification-capture-bench [WORK_FOLDER] [RUNS]
#include <QDBusConnection>
#include <QDBusMessage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "Platform/Desktop/DesktopNotificationRecorder.hpp"
#include "Platform/Desktop/QtRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Communication/NativeNotificationBannerSuppressor.hpp"
#include "Tarnwick/Communication/NotificationCenterService.hpp"
#include "Tests/Support/Desktop/DBusFakes.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"
#include "Tests/Support/NotificationFixtures.hpp"

using namespace tarnwick;
namespace fs = std::filesystem;
using BenchClock = std::chrono::steady_clock;

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double microsSince(BenchClock::time_point t0) { return std::chrono::duration<double, std::micro>(BenchClock::now() - t0).count(); }

struct BenchDriver final : MacNotificationTestDriver {
    Task<std::optional<std::string>> schedule(std::string, std::string, std::string) override { co_return std::nullopt; }
    void remove(const std::string&) override {}
};

}

int main(int argc, char** argv) {
    const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "tarnwick-notification-bench";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
    fs::remove_all(work);
    fs::create_directories(work);

    // The reader over 1,000 rows: one new row since the cursor, read with a stale stamp (the open happens)
    // and with the current one (spared).
    {
        const fs::path db = work / "read" / "db";
        fs::create_directories(db.parent_path());
        test::NotificationDatabaseBuilder builder(db);
        const auto app = builder.addApp("org.example.Mail");
        const double now = Date::now().timeIntervalSinceReferenceDate();
        for (int i = 1; i <= 1000; ++i)
            builder.addRecord(i, app,
                              test::NotificationDatabaseBuilder::requestPayload(
                                  { { "iden", PlistValue("r" + std::to_string(i)) }, { "titl", PlistValue("Title") },
                                    { "body", PlistValue("Body") } }),
                              now - 1000 + i, 1);
        builder.close();
        auto baseline = readNotificationDatabase(std::nullopt, db);
        std::vector<double> opened, spared;
        for (int r = 0; r < runs; ++r) {
            auto cursor = baseline.cursor;
            cursor.rowID = 999;
            cursor.stamp.reset();
            auto t0 = BenchClock::now();
            const auto read = readNotificationDatabase(cursor, db);
            opened.push_back(microsSince(t0));
            if (read.records.size() != 1) std::fprintf(stderr, "unexpected read of %zu rows\n", read.records.size());
            t0 = BenchClock::now();
            readNotificationDatabase(read.cursor, db);
            spared.push_back(microsSince(t0));
        }
        std::printf("incremental read, 1 new of 1,000 rows: %.0f us median\n", median(opened));
        std::printf("unchanged stamp, no open:              %.0f us median\n", median(spared));
    }

    // One notification end to end on a private bus.
    test::PrivateBus bus;
    if (bus.address().empty()) {
        std::fprintf(stderr, "no private bus\n");
        return 1;
    }
    setenv("XDG_DATA_HOME", (work / "data").c_str(), 1);
    test::guiApplication();
    platform::desktop::QtRunLoop loop;
    test::FakeNotificationServer server(QString::fromStdString(bus.address()));
    QDBusConnection client = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "bench-client");
    auto recorder = std::make_shared<platform::desktop::DesktopNotificationRecorder>(
        platform::desktop::DesktopNotificationRecorder::Configuration { .busAddress = bus.address(), .folder = work / "recorded" });
    platform::sim::SimMachine machine { loop };
    NativeNotificationBannerSuppressor suppressor;
    MacNotificationTestService selfTest { { .driver = std::make_shared<BenchDriver>(),
                                            .ownBundleIdentifier = "com.tarnwick.Tarnwick",
                                            .bannerStatus = [] { return NativeNotificationBannerStatus::waiting(); },
                                            .center = [&]() -> platform::UserNotifications& { return machine.userNotifications; } } };
    NotificationCenterService service(selfTest, { .database = recorder, .suppressor = &suppressor, .warmsUpContacts = false });
    int cards = 0;
    bool ready = false;
    service.onNotification = [&](const AppNotificationState&) { ++cards; };
    service.onStatusChange = [&](const NotificationIntegrationStatus& s) { ready = s == NotificationIntegrationStatus(NotificationIntegrationStatus::ready); };
    service.start();
    if (!test::waitForEvents([&] { return ready && !recorder->monitorName().empty(); }, 20)) {
        std::fprintf(stderr, "the capture did not start\n");
        return 1;
    }
    std::vector<double> endToEnd;
    for (int r = 0; r < runs; ++r) {
        const int before = cards;
        auto m = QDBusMessage::createMethodCall(test::FakeNotificationServer::service, test::FakeNotificationServer::path,
                                                test::FakeNotificationServer::service, "Notify");
        m << QString("Bench") << uint(0) << QString() << QString("Title %1").arg(r) << QString("Body") << QStringList()
          << QVariantMap() << int(-1);
        const auto t0 = BenchClock::now();
        client.send(m);
        if (!test::waitForEvents([&] { return cards > before; }, 10)) {
            std::fprintf(stderr, "notification %d did not arrive\n", r);
            return 1;
        }
        endToEnd.push_back(microsSince(t0));
    }
    std::printf("one notification, Notify to card:      %.0f us median\n", median(endToEnd));
    service.stop();
    return 0;
}
