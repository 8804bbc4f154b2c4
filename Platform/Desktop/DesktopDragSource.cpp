#include "Platform/Desktop/DesktopDragSource.hpp"

#include <QDrag>
#include <QGuiApplication>
#include <QList>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>
#include <QUrl>

#include "Foundation/RunLoop.hpp"
#include "Platform/Desktop/DesktopPanels.hpp"

namespace tarnwick::platform::desktop {

void DesktopDragSource::beginDrag(std::vector<DraggedItem> items, ImageData image, const std::shared_ptr<Panel>&,
                                  std::function<void(DragOperation)> ended) {
    auto finish = [this, ended](DragOperation operation) {
        if (ended) m_loop.post([ended, operation] { ended(operation); });
    };
    if (items.empty() || !qGuiApp) return finish(DragOperation::none);
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const auto& item : items) {
        for (const auto& [type, bytes] : item.mimeData)
            mime->setData(QString::fromStdString(type), QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
        if (item.mimeData.empty()) urls << QUrl(QString::fromStdString(item.fileURL));
    }
    if (!urls.isEmpty()) mime->setUrls(urls);
    // On the heap: a program that takes the drop reads the URLs after the drag's loop has returned, and Qt
    // keeps the drag to answer it until that program says it is finished (or gives up on it).
    auto* drag = new QDrag(qGuiApp);
    const QPointer<QDrag> held(drag);
    drag->setMimeData(mime);
    QPixmap picture;
    if (!image.data.empty() && picture.loadFromData(image.data.data(), uint(image.data.size()), "PNG")) {
        picture.setDevicePixelRatio(image.size.width > 0 ? picture.width() / image.size.width : 1);
        drag->setPixmap(picture);
        drag->setHotSpot(QPoint(int(image.size.width / 2), int(image.size.height / 2)));
    }
    const std::uint64_t dropsBefore = droppedOnPanels();
    const Qt::DropAction taken = drag->exec(Qt::CopyAction, Qt::CopyAction);
    // A drop on one of our own windows read the URLs while the drag ran, and Qt lets such a drag go only when
    // the next one finishes: it goes now, with its data. Qt's own references to it are guarded and clear.
    if (held && droppedOnPanels() != dropsBefore) delete held.data();
    finish(taken == Qt::CopyAction ? DragOperation::copy : DragOperation::none);
}

}
