// Our updater on the desktop's HTTP client, against a feed served over HTTPS on 127.0.0.1 with a
// certificate made here: one that nobody trusts fails the check.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "Platform/Desktop/DesktopHttpClient.hpp"
#include "Platform/Desktop/QtRunLoop.hpp"
#include "Platform/Desktop/UpdateArchiveOnFirstUse.hpp"
#include "Platform/FeedSoftwareUpdates.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"
#include "Tests/Support/TemporaryHome.hpp"

// The tests take an update down two paths, fetching a feed over HTTPS and unpacking an archive,
// with real programs as child processes. The first makes a certificate with openssl, serves a
// folder holding the feed on a port from freePort, and has curl fetch the feed before the updater
// asks for it. That order matters: once curl has the feed, a failed check can't be put down to a
// server that isn't up. The second packs a small release with tar and hands it to
// unpackUpdateOnFirstUse.
extern char** environ;

using namespace tarnwick;
using namespace tarnwick::platform;

namespace {

namespace fs = std::filesystem;

bool waitFor(const std::function<bool()>& done, double limit = 10) { return test::waitForEvents(done, limit); }

// Runs a program found through PATH inside `folder` and returns its exit code, or -1 when it can't
// be spawned or a signal ends it. With `background` it returns 0 as soon as the program has
// started, and the caller must then end and reap the process.
int run(std::vector<std::string> args, const fs::path& folder, pid_t* background = nullptr) {
    std::vector<char*> argv;
    // The pointers lead into the strings of `args`, which is taken by value, so they stay writable
    // and valid until the spawn returns.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only the child changes folder: names such as key.pem resolve there while the test's own
    // working directory stays as it was.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    if (background) {
        *background = pid;
        return 0;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The address leaves the port at 0, so the kernel picks an unused one at bind and getsockname
// reads it back. Closing the socket lets the server bind that port next.
int freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    close(fd);
    return ntohs(a.sin_port);
}

// Keeps the delegate's calls as lines in their order, so one comparison covers the whole course of
// a check: an accepted feed would add "found 9.0" and no longer equal a lone "failed".
struct Reports final : SoftwareUpdaterDelegate {
    void didFindValidUpdate(const UpdateItem& item) override { lines.push_back("found " + item.displayVersion); }
    void updaterDidNotFindUpdate() override { lines.push_back("not found"); }
    void didFinishUpdateCycle(UpdateCheck, const std::optional<Error>& error) override {
        lines.push_back(error ? "failed" : "finished");
    }
    std::vector<std::string> lines;
};

TEST(FeedUpdatesOnTheDesktop, AFeedWhoseCertificateNobodyTrustsFailsTheCheck) {
    test::guiApplication();
    desktop::QtRunLoop loop;
    const fs::path folder = tarnwick::test::TemporaryHome::current()->path() / "feed";
    fs::create_directories(folder);
    std::ofstream(folder / "feed.json")
        << R"({"version":"9.0","build":90,"url":"https://127.0.0.1/a.tar.xz","length":10,"signature":")" << std::string(86, 'A') << "==\"}";
    // The certificate names the very address the client connects to, which leaves its missing
    // trust as the reason to turn it down. -nodes keeps the key unencrypted, so the server starts
    // without asking for a passphrase.
    ASSERT_EQ(run({ "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                    "key.pem", "-out", "cert.pem", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1" },
                  folder),
              0);
    const int port = freePort();
    pid_t server = 0;
    // -WWW serves files relative to the working directory, so /feed.json is the file written
    // above.
    ASSERT_EQ(run({ "openssl", "s_server", "-quiet", "-key", "key.pem", "-cert", "cert.pem", "-accept", "127.0.0.1:" + std::to_string(port), "-WWW" },
                  folder, &server),
              0);
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/feed.json";
    // The server serves the feed to a client told to trust anything: it is up, and the feed is there.
    bool served = false;
    for (int i = 0; i < 50 && !served; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a real server starting
        // -k skips the certificate check and -f turns an HTTP error status into a nonzero exit
        // code. Fifty tries, each after 100 ms, give the server at least 5 seconds.
        served = run({ "curl", "-skf", "-o", "got.json", url }, folder) == 0;
    }
    ASSERT_TRUE(served);

    FeedSoftwareUpdates::Setup setup;
    setup.http = std::make_shared<desktop::DesktopHttpClient>();
    setup.staging = folder / "staging";
    setup.installation = folder / "installation";
    FeedSoftwareUpdates updates(setup);
    auto reports = std::make_shared<Reports>();
    auto controller = updates.makeStandardController({ url, std::string(44, 'A'), "1.0" }, reports);
    controller->updater()->checkForUpdateInformation();
    EXPECT_TRUE(waitFor([&] { return !reports->lines.empty(); }));
    EXPECT_EQ(reports->lines, (std::vector<std::string> { "failed" })) << "verification stays on";
    // The test never makes this folder, so it would exist only if the updater had.
    EXPECT_FALSE(fs::exists(folder / "installation"));
    // run left the server going in the background; it is ended and then reaped here.
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
}

// The app unpacks an update through the module beside it, which a missing archive fails.
TEST(FeedUpdatesOnTheDesktop, UnpacksAnUpdateThroughTheModule) {
    const fs::path folder = tarnwick::test::TemporaryHome::current()->path() / "unpack";
    fs::create_directories(folder / "release" / "share");
    std::ofstream(folder / "release" / "tarnwick") << "#!/bin/sh\n";
    std::ofstream(folder / "release" / "share" / "readme.txt") << "hello";
    // -C packs from inside release, so the names start at tarnwick and share and land directly in
    // `into`.
    ASSERT_EQ(run({ "tar", "-cJf", "update.tar.xz", "-C", "release", "tarnwick", "share" }, folder), 0);
    fs::create_directories(folder / "into");
    const auto unpacked = desktop::unpackUpdateOnFirstUse(folder / "update.tar.xz", folder / "into");
    ASSERT_TRUE(unpacked) << unpacked.error().message;
    std::ifstream readme(folder / "into" / "share" / "readme.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(readme), {}), "hello");
    EXPECT_TRUE(fs::exists(folder / "into" / "tarnwick"));

    const auto missing = desktop::unpackUpdateOnFirstUse(folder / "none.tar.xz", folder / "into");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "The update could not be unpacked.");
}

}
