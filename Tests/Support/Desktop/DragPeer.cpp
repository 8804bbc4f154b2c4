// Another program on the test's display, its own X client: a plain window that either starts a drag of files
// when pressed or takes drops and tells what it was given. It speaks on stdout, one line a fact:
//   tarnwick-drag-peer source X Y W H URI...   "ready", "dragging" once pressed, then "ended copy" (or move,
//                                               none) when the drag is over
//   tarnwick-drag-peer target X Y W H          "ready", then "entered", and on a drop one "uri URI" a line of the
//                                               "text/uri-list" it read, then "dropped"
// X Y W H place the window on the display's default X screen, in that screen's pixels.
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QRasterWindow>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

namespace {

void say(const QByteArray& line) {
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class PeerWindow final : public QRasterWindow {
public:
    explicit PeerWindow(bool source) : m_source(source) {}
    QList<QUrl> urls;

protected:
    void exposeEvent(QExposeEvent* e) override {
        QRasterWindow::exposeEvent(e);
        if (isExposed() && !m_ready) {
            m_ready = true;
            say("ready");
        }
    }
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(0, 0), size()), QColor(90, 120, 160)); }
    void mousePressEvent(QMouseEvent*) override {
        if (!m_source || m_dragging) return;
        m_dragging = true;
        say("dragging");
        auto* data = new QMimeData;
        data->setUrls(urls);
        // On the heap: the target reads the data after exec has returned, and Qt frees the drag once it is done.
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        const Qt::DropAction taken = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
        // Stays: the target reads the dropped data from this program after the drag's own loop is over.
        say(taken == Qt::CopyAction ? "ended copy" : taken == Qt::MoveAction ? "ended move" : "ended none");
    }
    bool event(QEvent* e) override {
        if (m_source) return QRasterWindow::event(e);
        switch (e->type()) {
        case QEvent::DragEnter:
            say("entered");
            [[fallthrough]];
        case QEvent::DragMove: {
            auto* move = static_cast<QDragMoveEvent*>(e);
            if (move->mimeData()->hasFormat("text/uri-list") && (move->possibleActions() & Qt::CopyAction)) {
                move->setDropAction(Qt::CopyAction);
                move->accept();
            } else {
                move->ignore();
            }
            return true;
        }
        case QEvent::DragLeave: return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(e);
            // The list as it came, line by line: what another program would read.
            const QByteArray list = drop->mimeData()->data("text/uri-list");
            for (QByteArray line : list.split('\n')) {
                line = line.trimmed();
                if (!line.isEmpty() && !line.startsWith('#')) say("uri " + line);
            }
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            say("dropped");
            return true;
        }
        default: return QRasterWindow::event(e);
        }
    }

private:
    bool m_source;
    bool m_ready { false };
    bool m_dragging { false };
};

}

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 6 || (args[1] != "source" && args[1] != "target")) {
        std::fprintf(stderr, "usage: %s source|target X Y W H [URI...]\n", argv[0]);
        return 2;
    }
    PeerWindow window(args[1] == "source");
    for (qsizetype i = 6; i < args.size(); ++i) window.urls << QUrl(args[i]);
    window.setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    window.setGeometry(args[2].toInt(), args[3].toInt(), args[4].toInt(), args[5].toInt());
    window.show();
    // Ended by the test; never outlives one that forgot it.
    QTimer::singleShot(120000, &app, &QGuiApplication::quit);
    return app.exec();
}
