// The desktop's notifications recorded off a private session bus with a fake notification server, read back
// by the capture service as the notice of each write arrives.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <sqlite3.h>

#include <cstdlib>

#include "Platform/Desktop/DesktopNotificationRecorder.hpp"
#include "Platform/Desktop/QtRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Communication/NativeNotificationBannerSuppressor.hpp"
#include "Tarnwick/Communication/NotificationCenterService.hpp"
#include "Tests/Support/Desktop/DBusFakes.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"
#include "Tests/Support/FileModes.hpp"

namespace tarnwick {
namespace {

using Recorder = platform::desktop::DesktopNotificationRecorder;
using Server = test::FakeNotificationServer;

struct RecorderTestDriver final : MacNotificationTestDriver {
    Task<std::optional<std::string>> schedule(std::string, std::string, std::string) override { co_return std::nullopt; }
    void remove(const std::string&) override {}
};

std::int64_t countRows(const std::filesystem::path& db, const char* sql = "SELECT COUNT(*) FROM record") {
    sqlite3* h = nullptr;
    std::int64_t n = -1;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // The recorder may be closing its connection (a checkpoint) as this reads.
        sqlite3_busy_timeout(h, 5000);
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(h, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) n = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
    }
    sqlite3_close(h);
    return n;
}

class NotificationRecorderOnTheDesktop : public ::testing::Test {
protected:
    NotificationRecorderOnTheDesktop() { test::guiApplication(); }
    ~NotificationRecorderOnTheDesktop() override {
        if (recorder) recorder->stop();
        QDBusConnection::disconnectFromBus("recorder-test-client");
    }
    QString address() const { return QString::fromStdString(bus.address()); }
    // A client's Notify; true once the server has answered it.
    bool notify(const QString& app, const QString& summary, const QString& body, uint replaces = 0, QVariantMap hints = {}) {
        auto m = QDBusMessage::createMethodCall(Server::service, Server::path, Server::service, "Notify");
        m << app << replaces << QString() << summary << body << QStringList() << hints << int(-1);
        QDBusPendingCall call = client.asyncCall(m);
        return test::waitForEvents([&] { return call.isFinished(); }, 20);
    }
    bool rows(std::int64_t n) {
        return test::waitForEvents([&] { return countRows(recorder->databasePath()) == n; }, 20);
    }
    std::vector<NotificationDatabaseRecord> stored() {
        return readNotificationDatabase(std::nullopt, recorder->databasePath()).records;
    }
    bool startRecording() {
        recorder->start();
        return test::waitForEvents([&] { return !recorder->monitorName().empty(); }, 20);
    }

    test::PrivateBus bus;
    platform::desktop::QtRunLoop loop;
    std::unique_ptr<Server> server { bus.address().empty() ? nullptr : std::make_unique<Server>(address()) };
    QDBusConnection client = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "recorder-test-client");
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>(Recorder::Configuration { .busAddress = bus.address() });
};

TEST_F(NotificationRecorderOnTheDesktop, EachAnsweredNotifyIsOneRowAndAReplacementRewritesIt) {
    ASSERT_TRUE(server);
    ASSERT_TRUE(startRecording());
    ASSERT_TRUE(notify("Mail", "Invoice", "Due Friday", 0, { { "desktop-entry", "org.example.Mail" } }));
    ASSERT_TRUE(rows(1));
    EXPECT_EQ(test::modeOf(recorder->databasePath().parent_path()), 0700u);
    EXPECT_EQ(test::modeOf(recorder->databasePath()), 0600u);
    ASSERT_TRUE(notify("Chat", "Anna", "Lunch?"));
    ASSERT_TRUE(notify("Chat", "Bo", "Hi", 0, { { "x-tarnwick-request-identifier", "tarnwick.notification-test.X" },
                                                { "image-data", QByteArray(64, 'x') } }));
    // The third still arrives: the bus kept the monitor.
    ASSERT_TRUE(rows(3));
    auto records = stored();
    ASSERT_EQ(records.size(), 3u);
    std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.rowID < b.rowID; });
    EXPECT_EQ(records[0].bundleIdentifier, "org.example.Mail");
    EXPECT_EQ(records[0].title, "Invoice");
    EXPECT_EQ(records[0].identifier, std::to_string(server->notifications[0].id));
    EXPECT_EQ(records[1].bundleIdentifier, "Chat");
    EXPECT_EQ(records[2].identifier, "tarnwick.notification-test.X");

    // A replacement of the second rewrites its row.
    ASSERT_TRUE(notify("Chat", "Anna", "Lunch at one?", server->notifications[1].id));
    ASSERT_TRUE(test::waitForEvents([&] {
        const auto now = stored();
        return std::any_of(now.begin(), now.end(), [](const auto& r) { return r.body == "Lunch at one?"; });
    }, 20));
    EXPECT_EQ(countRows(recorder->databasePath()), 3);
    // An error answer records nothing.
    server->failWith = "refused";
    ASSERT_TRUE(notify("Chat", "Refused", "x"));
    server->failWith.clear();
    ASSERT_TRUE(notify("Chat", "After", "x"));
    ASSERT_TRUE(rows(4));
    for (const auto& r : stored()) EXPECT_NE(r.title, "Refused");

    // Stopping ends the monitor's connection on the bus.
    const std::string monitor = recorder->monitorName();
    recorder->stop();
    const QString name = QString::fromStdString(monitor);
    EXPECT_TRUE(test::waitForEvents([&] { return !client.interface()->isServiceRegistered(name).value(); }, 20));
    ASSERT_TRUE(notify("Chat", "Unseen", "x"));
    EXPECT_EQ(countRows(recorder->databasePath()), 4);
}

TEST_F(NotificationRecorderOnTheDesktop, ADatabaseLeftByAnEarlierRunIsPrunedAtStart) {
    ASSERT_TRUE(server);
    ASSERT_TRUE(startRecording());
    ASSERT_TRUE(notify("Chat", "Old", "x"));
    ASSERT_TRUE(notify("Chat", "Recent", "x"));
    ASSERT_TRUE(rows(2));
    recorder->stop();
    // The first one was delivered long before the kept window.
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open_v2(recorder->databasePath().c_str(), &h, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(h, 5000);
    EXPECT_EQ(sqlite3_exec(h, "UPDATE record SET delivered_date = 0 WHERE rec_id = 1", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(h);

    recorder = std::make_shared<Recorder>(Recorder::Configuration { .busAddress = bus.address() });
    ASSERT_TRUE(startRecording());
    ASSERT_TRUE(rows(1));
    EXPECT_EQ(countRows(recorder->databasePath(), "SELECT MIN(rec_id) FROM record"), 2);
}

// A bus that takes connections and never answers: a monitor's thread stays in its handshake until it closes.
struct SilentBus {
    std::string path = (std::filesystem::temp_directory_path() / ("tarnwick-silent-bus-" + std::to_string(::getpid()))).string();
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    SilentBus() {
        sockaddr_un at {};
        at.sun_family = AF_UNIX;
        path.copy(at.sun_path, sizeof at.sun_path - 1);
        ::unlink(path.c_str());
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 || ::listen(fd, 4) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~SilentBus() {
        if (fd >= 0) ::close(fd);
        ::unlink(path.c_str());
    }
    std::string address() const { return "unix:path=" + path; }
};

// The monitor's thread outlives a recorder that goes while it connects: the notice of the database opened at
// start, posted after, must not reach the recorder that is gone.
TEST_F(NotificationRecorderOnTheDesktop, ANoticeAfterTheRecorderWentReachesNothing) {
    ASSERT_TRUE(server);
    ASSERT_TRUE(startRecording());
    ASSERT_TRUE(notify("Chat", "Kept", "x"));
    ASSERT_TRUE(rows(1));
    const auto folder = recorder->databasePath().parent_path();
    const std::string monitor = recorder->monitorName();
    recorder.reset();
    ASSERT_TRUE(test::waitForEvents([&] { return !client.interface()->isServiceRegistered(QString::fromStdString(monitor)).value(); }, 20));

    SilentBus silent;
    ASSERT_GE(silent.fd, 0);
    auto opened = std::make_shared<std::atomic<bool>>(false);
    auto gone = std::make_shared<Recorder>(Recorder::Configuration {
        .busAddress = silent.address(), .folder = folder, .now = [opened] { *opened = true; return Date::now(); } });
    int notices = 0;
    auto heard = gone->didWrite.connect([&] { ++notices; });
    gone->start();
    gone.reset();
    ASSERT_TRUE(test::waitForEvents([&] { return opened->load(); }, 20)) << "the database left there is opened";
    test::waitForEvents([] { return false; }, 0.3);
    EXPECT_EQ(notices, 0);
}

TEST_F(NotificationRecorderOnTheDesktop, TheMonitorFollowsANewServer) {
    ASSERT_TRUE(server);
    ASSERT_TRUE(startRecording());
    EXPECT_EQ(recorder->watchedOwner(), server->bus.baseService().toStdString());
    server->leave();
    auto second = std::make_unique<Server>(address(), "second-notifications");
    const std::string next = second->bus.baseService().toStdString();
    ASSERT_TRUE(test::waitForEvents([&] { return recorder->watchedOwner() == next; }, 20));
    EXPECT_GE(recorder->monitorConnections(), 2);
    ASSERT_TRUE(notify("Chat", "To the second", "x"));
    ASSERT_TRUE(rows(1));
    EXPECT_EQ(second->notifications.size(), 1u);
}

TEST_F(NotificationRecorderOnTheDesktop, LongTextsAreCutAndTheNewest2000Stay) {
    ASSERT_TRUE(server);
    ASSERT_TRUE(startRecording());
    // 10 KiB of two-byte characters: cut at 4 KiB, between characters.
    ASSERT_TRUE(notify("Chat", QString(5120, QChar(0x00E9)), "b"));
    ASSERT_TRUE(rows(1));
    const auto first = stored();
    ASSERT_EQ(first.size(), 1u);
    std::string cut;
    for (int i = 0; i < 2048; ++i) cut += "\u00e9";
    EXPECT_EQ(first[0].title, cut);
    // In rounds of 200, as a busy desktop might send them.
    for (int round = 0; round < 10; ++round) {
        for (int i = 0; i < 200; ++i) {
            auto m = QDBusMessage::createMethodCall(Server::service, Server::path, Server::service, "Notify");
            m << QString("Bulk") << uint(0) << QString() << QString("n%1").arg(i) << QString() << QStringList() << QVariantMap()
              << int(-1);
            client.send(m);
        }
        const std::int64_t last = 1 + 200 * (round + 1);
        ASSERT_TRUE(test::waitForEvents(
            [&] { return countRows(recorder->databasePath(), "SELECT MAX(rec_id) FROM record") == last; }, 60)) << round;
    }
    EXPECT_EQ(countRows(recorder->databasePath()), 2000);
    EXPECT_EQ(countRows(recorder->databasePath(), "SELECT MIN(rec_id) FROM record"), 2);
}

TEST_F(NotificationRecorderOnTheDesktop, TheServiceReadsEachWriteAndRaisesACard) {
    ASSERT_TRUE(server);
    platform::sim::SimMachine machine { loop };
    NativeNotificationBannerSuppressor suppressor;
    MacNotificationTestService selfTest { { .driver = std::make_shared<RecorderTestDriver>(),
                                            .ownBundleIdentifier = "com.tarnwick.Tarnwick",
                                            .bannerStatus = [] { return NativeNotificationBannerStatus::waiting(); },
                                            .center = [&]() -> platform::UserNotifications& { return machine.userNotifications; } } };
    NotificationCenterService service(selfTest, { .database = recorder, .suppressor = &suppressor, .warmsUpContacts = false });
    std::vector<AppNotificationState> cards;
    std::optional<NotificationIntegrationStatus> status;
    service.onNotification = [&](const AppNotificationState& n) { cards.push_back(n); };
    service.onStatusChange = [&](const NotificationIntegrationStatus& s) { status = s; };
    service.start();
    EXPECT_FALSE(service.hasTimer());
    EXPECT_FALSE(service.hasLiveObserver());
    ASSERT_TRUE(test::waitForEvents([&] { return status == NotificationIntegrationStatus(NotificationIntegrationStatus::ready); }, 20));
    ASSERT_TRUE(test::waitForEvents([&] { return !recorder->monitorName().empty(); }, 20));
    // Ready on an empty record that no database holds yet: the first notification makes it.
    EXPECT_FALSE(std::filesystem::exists(recorder->databasePath()));
    ASSERT_TRUE(notify("Mail", "Invoice", "Due Friday", 0, { { "desktop-entry", "org.example.Mail" } }));
    ASSERT_TRUE(test::waitForEvents([&] { return cards.size() == 1; }, 20));
    EXPECT_EQ(cards[0].title, "Invoice");
    EXPECT_EQ(cards[0].bundleIdentifier, "org.example.Mail");
    // A replacement raises no second card.
    ASSERT_TRUE(notify("Mail", "Invoice", "Due Monday", server->notifications[0].id));
    ASSERT_TRUE(notify("Mail", "Receipt", "Paid"));
    ASSERT_TRUE(test::waitForEvents([&] { return cards.size() == 2; }, 20))
        << "rows recorded: " << countRows(recorder->databasePath()) << ", cards: " << cards.size();
    EXPECT_EQ(cards[1].title, "Receipt");
    service.stop();
    EXPECT_FALSE(recorder->isRecording());
}

}
}
