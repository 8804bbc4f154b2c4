#include "Tarnwick/LockScreen/LockScreenWidgetService.hpp"

namespace tarnwick {

LockScreenWidgetService& LockScreenWidgetService::shared() {
    static LockScreenWidgetService service;
    return service;
}

void LockScreenWidgetService::showPreview() {
    if (m_previewShown) return;
    m_previewShown = true;
    showPracticePanel();
    m_previewEnd = MainQueue::shared().after(6, [this] {
        m_previewShown = false;
        hidePracticePanel();
    });
}

}
