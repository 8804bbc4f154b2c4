// The platform contract against the Desktop bundle on the private display.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <unistd.h>

#include <cstdlib>
#include <map>

#include "Platform/Desktop/DesktopApplication.hpp"
#include "Platform/Desktop/DesktopCamera.hpp"
#include "Platform/Desktop/DesktopMenus.hpp"
#include "Platform/Desktop/QtRunLoop.hpp"
#include "Platform/Desktop/X11.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"
#include "Tests/Support/Platform/PlatformContract.hpp"

#include "Tests/Support/Desktop/Xlib.hpp"

namespace tarnwick::platform {

class DesktopBackend {
public:
    // Animations and replies come on the wall clock, so a busy machine delays them.
    static constexpr bool runsInRealTime = true;
    DesktopBackend() : m_services(desktop::makeServices(loop)), m_previous(Services::install(&m_services)) {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            QTcpSocket* s = m_server.nextPendingConnection();
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                const QByteArray request = s->readAll();
                const auto path = request.split(' ').value(1).toStdString();
                const auto it = m_routes.find(path);
                const auto [status, body] = it != m_routes.end() ? it->second : std::pair<int, std::string> { 404, "" };
                s->write(QByteArray::fromStdString("HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: "
                                                   + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body));
                s->disconnectFromHost();
            });
        });
    }
    ~DesktopBackend() {
        Services::install(m_previous);
        m_services = {};
    }

    Services& services() { return m_services; }
    void advance(double seconds) { runUntil([] { return false; }, seconds); }
    // The X server and the loop answer in real time.
    bool runUntil(const std::function<bool()>& done, double limit) {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > limit * 1000) return false;
            if (auto* d = desktop::x11::display()) XSync(d, False);
            test::runEventsOnce();
        }
        return true;
    }
    std::string serveHttp(std::string path, int status, std::string body) {
        m_routes[path] = { status, std::move(body) };
        return "http://127.0.0.1:" + std::to_string(m_server.serverPort()) + path;
    }
    void provideCommand(std::filesystem::path, std::vector<std::string>, int, std::string) {}
    // Drives the next menu as a person would: the pointer rests on each submenu's item in turn, then clicks
    // the last item of the path; a click on the empty screen dismisses the menu (an empty path, or an item
    // that took no click).
    void chooseNextMenuItem(std::vector<std::string> path) {
        auto& menus = dynamic_cast<desktop::DesktopMenus&>(*m_services.menus);
        m_menuSteps.clear();
        m_menuTracking.clear();
        m_menuTracking += menus.didBeginTracking.connect([this, &menus, path](const std::shared_ptr<Menu>& menu) {
            m_menuOpen = true;
            std::size_t depth = 0;
            for (auto m = menu->supermenu(); m; m = m->supermenu()) ++depth;
            // The X server maps the window in its own time.
            m_menuSteps.push_back(loop.main().after(0.3, [this, &menus, menu, path, depth] {
                const auto& items = menu->items();
                const auto it = depth < path.size()
                    ? std::find_if(items.begin(), items.end(), [&](const MenuItem& i) { return i.title == path[depth]; })
                    : items.end();
                const auto frame = menus.frameOf(*menu);
                if (it == items.end() || !frame) {
                    dismiss();
                    return;
                }
                const auto row = desktop::DesktopMenus::row(*menu, std::size_t(it - items.begin()));
                const Point at { frame->midX(), frame->maxY() - row->top - row->height / 2.0 };
                m_services.events->post(Event::mouse(EventType::mouseMoved, at));
                if (it->submenu) return;
                click(at);
                m_menuSteps.push_back(loop.main().after(0.3, [this] { dismiss(); }));
            }));
        });
        m_menuTracking += menus.didEndTracking.connect([this](const std::shared_ptr<Menu>& menu) {
            if (menu->supermenu()) return;
            m_menuOpen = false;
            m_menuSteps.clear();
            m_menuTracking.clear();
        });
    }

private:
    struct Application {
        Application() {
            // No session bus here: Qt's accessibility bridge asks for one when a window is first activated, and
            // with none given libdbus starts one through the display, which a loaded X server can leave waiting.
            // Only before Qt starts its threads, which read the environment.
            if (!QCoreApplication::instance()) ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
            test::guiApplication();
        }
    } m_application;

public:
    desktop::QtRunLoop loop;

private:
    void click(Point p) {
        m_services.events->post(Event::mouse(EventType::mouseMoved, p));
        m_services.events->post(Event::mouse(EventType::leftMouseDown, p));
        m_services.events->post(Event::mouse(EventType::leftMouseUp, p));
    }
    // A click on the empty screen, again every 0.3 s until the menu's tracking ends: a loaded X server may take the
    // menu's grab after the first click, which is then lost and leaves the menu waiting for ever.
    void dismiss() {
        click({ 1400, 40 });
        if (m_menuOpen) m_menuSteps.push_back(loop.main().after(0.3, [this] { dismiss(); }));
    }

    Services m_services;
    Services* m_previous;
    CancellableSet m_menuTracking;
    std::vector<WorkItem> m_menuSteps;
    bool m_menuOpen { false };
    QTcpServer m_server;
    std::map<std::string, std::pair<int, std::string>> m_routes;
};

namespace contract {
using DesktopBackends = testing::Types<DesktopBackend>;
INSTANTIATE_TYPED_TEST_SUITE_P(Desktop, ScreensContract, DesktopBackends);
INSTANTIATE_TYPED_TEST_SUITE_P(Desktop, PanelsContract, DesktopBackends);
INSTANTIATE_TYPED_TEST_SUITE_P(Desktop, EventsContract, DesktopBackends);
INSTANTIATE_TYPED_TEST_SUITE_P(Desktop, MenusContract, DesktopBackends);
INSTANTIATE_TYPED_TEST_SUITE_P(Desktop, WorkspaceContract, DesktopBackends);
INSTANTIATE_TYPED_TEST_SUITE_P(Desktop, SystemContract, DesktopBackends);
INSTANTIATE_TYPED_TEST_SUITE_P(Desktop, PasteboardContract, DesktopBackends);
INSTANTIATE_TYPED_TEST_SUITE_P(Desktop, HttpContract, DesktopBackends);
INSTANTIATE_TYPED_TEST_SUITE_P(Desktop, ProcessContract, DesktopBackends);
}

// The services' threads read the environment as they start: a variable added meanwhile moves the array they
// read and frees the old one.
TEST(DesktopServicesMade, AddNothingToTheEnvironmentOnceTheyStart) {
    test::guiApplication();
    desktop::DesktopCamera::chooseBackend();
    char** const before = environ;
    DesktopBackend backend;
    EXPECT_EQ(environ, before);
    EXPECT_TRUE(std::getenv("QT_MEDIA_BACKEND"));
}

}
