#pragma once
// The drag peer (DragPeer.cpp) as a child process of the test: another program's window on the private
// display, with its own X connection, that drags files onto ours or takes what ours drags out.
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <string>

#include "Foundation/Geometry.hpp"
#include "Tests/Support/BuildFolder.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"

namespace tarnwick::test {

class DragPeerProcess {
public:
    enum class Mode { source, target };

    // The window at `rect`, in the pixels of X screen `xScreen` of the private display; a source drags `uris`.
    DragPeerProcess(Mode mode, int xScreen, Rect rect, const QStringList& uris = {}) {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromStdString(privateDisplayName()) + "." + QString::number(xScreen));
        env.insert("QT_QPA_PLATFORM", "xcb");
        // Qt's own allocations that live to the exit are no concern of the test.
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList args { mode == Mode::source ? "source" : "target", QString::number(int(rect.minX())),
                           QString::number(int(rect.minY())), QString::number(int(rect.width())),
                           QString::number(int(rect.height())) };
        args << uris;
        m_process.start(QString::fromStdString((buildFolder() / "Tests/Support/Desktop/tarnwick-drag-peer").string()), args);
    }
    ~DragPeerProcess() {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    DragPeerProcess(const DragPeerProcess&) = delete;
    DragPeerProcess& operator=(const DragPeerProcess&) = delete;

    bool started() { return m_process.waitForStarted(10000); }
    // Every line it has said so far, each ending in a line feed.
    const std::string& said() {
        m_said += m_process.readAllStandardOutput().toStdString();
        return m_said;
    }
    bool hasSaid(const std::string& line) { return ("\n" + said()).find("\n" + line + "\n") != std::string::npos; }

private:
    QProcess m_process;
    std::string m_said;
};

}
