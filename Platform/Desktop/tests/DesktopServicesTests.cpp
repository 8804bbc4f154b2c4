#include "Platform/Desktop/tests/DesktopFixture.hpp"

#include <QTcpServer>
#include <QTcpSocket>

#include "Platform/Desktop/DesktopHttpClient.hpp"
#include "Platform/Desktop/DesktopSystem.hpp"

using namespace tarnwick;
using namespace tarnwick::platform;

using DesktopServicesTest = test::DesktopFixture;

namespace {

// Answers every request on the loopback with `response`, recording what it was sent.
class OneShotServer {
public:
    explicit OneShotServer(QByteArray response) : m_response(std::move(response)) {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            QTcpSocket* s = m_server.nextPendingConnection();
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                requests.push_back(s->readAll().toStdString());
                s->write(m_response);
                s->disconnectFromHost();
            });
        });
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_server.serverPort()) + "/path"; }
    std::vector<std::string> requests;

private:
    QTcpServer m_server;
    QByteArray m_response;
};

}

TEST_F(DesktopServicesTest, HttpKeepsNoCookiesAndStopsBodiesPastTheirLimit) {
    OneShotServer server("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nSet-Cookie: session=abc\r\nConnection: close\r\n\r\n0123456789");
    desktop::DesktopHttpClient http;
    std::vector<Result<HttpResponse>> results;
    auto first = http.send({ "GET", server.url() }, [&](auto r) { results.push_back(std::move(r)); });
    ASSERT_TRUE(waitFor([&] { return results.size() == 1; }));
    ASSERT_TRUE(results[0].ok());
    EXPECT_EQ(results[0].value().statusCode, 200);
    EXPECT_EQ(stringOf(results[0].value().body), "0123456789");
    EXPECT_EQ(results[0].value().header("set-cookie"), "session=abc");

    HttpRequest small { "GET", server.url() };
    small.allowsCookies = true;
    small.maxBodyBytes = 4;
    auto second = http.send(small, [&](auto r) { results.push_back(std::move(r)); });
    ASSERT_TRUE(waitFor([&] { return results.size() == 2; }));
    ASSERT_FALSE(results[1].ok());
    EXPECT_TRUE(isHttpError(results[1].error(), HttpErrorCode::bodyTooLarge));
    ASSERT_EQ(server.requests.size(), 2u);
    EXPECT_EQ(server.requests[1].find("Cookie:"), std::string::npos) << "the first answer's cookie was not kept";

    auto bad = http.send({ "GET", "file:///etc/passwd" }, [&](auto r) { results.push_back(std::move(r)); });
    ASSERT_TRUE(waitFor([&] { return results.size() == 3; }));
    EXPECT_TRUE(isHttpError(results[2].error(), HttpErrorCode::badURL));
}

TEST_F(DesktopServicesTest, HttpCancelledRequestsNeverComplete) {
    OneShotServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    desktop::DesktopHttpClient http;
    bool completed = false;
    auto token = http.send({ "GET", server.url() }, [&](auto) { completed = true; });
    token.cancel();
    waitFor([] { return false; }, 0.3);
    EXPECT_FALSE(completed);
}

TEST_F(DesktopServicesTest, ThePasteboardIsTheX11Clipboard) {
    desktop::DesktopPasteboard pasteboard;
    const auto before = pasteboard.changeCount();
    PasteboardItem item = PasteboardItem::text("secret");
    item.setString(pasteboardType::concealed, "secret");
    const auto cleared = pasteboard.clearContents();
    EXPECT_EQ(cleared, before + 1);
    ASSERT_TRUE(pasteboard.writeObjects({ item }));
    EXPECT_EQ(pasteboard.string(), "secret");
    auto types = pasteboard.types();
    EXPECT_NE(std::find(types.begin(), types.end(), std::string(pasteboardType::concealed)), types.end());
    EXPECT_EQ(pasteboard.changeCount(), cleared) << "our own write is not a change by another application";
}

TEST_F(DesktopServicesTest, PermissionsAndSystemStateFollowWhatThisMachineHas) {
    desktop::DesktopPermissions permissions(events);
    EXPECT_TRUE(permissions.preflightScreenCaptureAccess()) << "granted on X11";
    EXPECT_TRUE(permissions.preflightListenEventAccess()) << "Xvfb has XInput2";
    EXPECT_EQ(permissions.status(AppService::mainApp()), AppServiceStatus::notRegistered);
    ASSERT_TRUE(permissions.registerService(AppService::mainApp()).ok());
    EXPECT_EQ(permissions.status(AppService::mainApp()), AppServiceStatus::enabled);
    ASSERT_TRUE(permissions.unregisterService(AppService::mainApp()).ok());
    EXPECT_EQ(permissions.status(AppService::daemon("x.plist")), AppServiceStatus::notFound);

    // Without the desktop's services on the bus: light, unlocked, no batteries, on mains power.
    desktop::DesktopPower power;
    desktop::DesktopSession session;
    desktop::DesktopAppearance appearance;
    EXPECT_EQ(power.providingPowerSourceType(), acPower);
    EXPECT_FALSE(session.sessionScreenIsLocked());
    EXPECT_EQ(appearance.controlAccentColor().alpha, 1);
}
