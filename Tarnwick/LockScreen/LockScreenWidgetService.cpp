#include "Tarnwick/LockScreen/LockScreenWidgetService.hpp"

namespace tarnwick {

LockScreenWidgetService& LockScreenWidgetService::shared() {
    static LockScreenWidgetService service;
    return service;
}

void LockScreenWidgetService::showPreview() {
    if (isPreviewShowing.get()) return;
    isPreviewShowing = true;
    m_previewEnd = MainQueue::shared().after(6, [this] { isPreviewShowing = false; });
}

}
