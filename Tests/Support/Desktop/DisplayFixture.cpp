#include "Tests/Support/Desktop/DisplayFixture.hpp"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include <gtest/gtest.h>

#include "Platform/Desktop/QtPasses.hpp"

namespace tarnwick::test {

namespace {

pid_t xvfbPid = 0;

// Queues held by the app's stores to the end may still be decoding when the process exits, and exit
// destroys Qt's process-wide state: the passes close once the last test is done, before exit begins.
class QtPassesCloseAfterTheLastTest : public testing::Environment {
    void TearDown() override { platform::desktop::closeQtPasses(); }
};
[[maybe_unused]] testing::Environment* const closingQtPasses = testing::AddGlobalTestEnvironment(new QtPassesCloseAfterTheLastTest);

void stopXvfb() {
    if (xvfbPid <= 0) return;
    kill(xvfbPid, SIGTERM);
    waitpid(xvfbPid, nullptr, 0);
    xvfbPid = 0;
}

std::string startXvfb() {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    const pid_t parent = getpid();
    xvfbPid = fork();
    if (xvfbPid == 0) {
        // Ends with a test that crashed: a server left behind would hold the test runner's output open.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(0);
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1512x982x24",
               "-screen", "1", "1920x1080x24", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd p { fds[0], POLLIN, 0 };
    char c = 0;
    // A loaded machine may take long: the server tries each display number that is taken before a free one.
    while (poll(&p, 1, 60000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    close(fds[0]);
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    return ":" + number;
}

}

const std::string& privateDisplayName() {
    static const std::string name = [] {
        std::string n = startXvfb();
        std::atexit(stopXvfb);
        return n;
    }();
    return name;
}

QGuiApplication& guiApplication() {
    static QGuiApplication* app = [] {
        setenv("DISPLAY", privateDisplayName().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        static int argc = 1;
        static char name[] = "TarnwickDesktopTests";
        static char* argv[] = { name, nullptr };
        // Made once and never destroyed: Qt's platform plugin outlives the last test.
        return new QGuiApplication(argc, argv);
    }();
    return *app;
}

bool waitForEvents(const std::function<bool()>& done, double limit) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit * 1000) return false;
        runEventsOnce();
    }
    return true;
}

void runEventsOnce(double wait) {
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(int(wait * 1000));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

}
