#pragma once
#include <QDrag>
#include <QMimeData>
#include <QRasterWindow>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

namespace tarnwick::test {

// A plain window of this process that starts a drag of `urls` when pressed and, while the drag runs,
// plays `steps` one every 80 ms (the drag's own loop runs them): another application's drag, as X sees it.
class DragSourceWindow final : public QRasterWindow {
public:
    QList<QUrl> urls;
    std::vector<std::function<void()>> steps;
    std::optional<Qt::DropAction> result;

protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* data = new QMimeData;
        data->setUrls(urls);
        QDrag drag(this);
        drag.setMimeData(data);
        QTimer player;
        std::size_t next = 0;
        QObject::connect(&player, &QTimer::timeout, [&] {
            if (next < steps.size()) steps[next++]();
        });
        player.start(80);
        result = drag.exec(Qt::CopyAction | Qt::MoveAction);
    }
};

}
