#include "Platform/Desktop/DesktopDragSource.hpp"

#include <QDrag>
#include <QGuiApplication>
#include <QList>
#include <QMimeData>
#include <QPixmap>
#include <QUrl>

#include "Foundation/RunLoop.hpp"

namespace tarnwick::platform::desktop {

void DesktopDragSource::beginDrag(std::vector<DraggedItem> items, ImageData image, const std::shared_ptr<Panel>&,
                                  std::function<void(DragOperation)> ended) {
    auto finish = [this, ended](DragOperation operation) {
        if (ended) m_loop.post([ended, operation] { ended(operation); });
    };
    if (items.empty() || !qGuiApp) return finish(DragOperation::none);
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const auto& item : items) urls << QUrl(QString::fromStdString(item.fileURL));
    mime->setUrls(urls);
    // On the heap, and never deleted here: a program that takes the drop reads the URLs after the drag's loop
    // has returned, and Qt keeps the drag to answer it until that program says it is finished.
    auto* drag = new QDrag(qGuiApp);
    drag->setMimeData(mime);
    QPixmap picture;
    if (!image.data.empty() && picture.loadFromData(image.data.data(), uint(image.data.size()), "PNG")) {
        picture.setDevicePixelRatio(image.size.width > 0 ? picture.width() / image.size.width : 1);
        drag->setPixmap(picture);
        drag->setHotSpot(QPoint(int(image.size.width / 2), int(image.size.height / 2)));
    }
    const Qt::DropAction taken = drag->exec(Qt::CopyAction, Qt::CopyAction);
    finish(taken == Qt::CopyAction ? DragOperation::copy : DragOperation::none);
}

}
