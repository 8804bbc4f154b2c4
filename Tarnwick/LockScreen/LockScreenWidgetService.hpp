#pragma once
#include "Foundation/Published.hpp"
#include "Foundation/RunLoop.hpp"

namespace tarnwick {

// The lock-screen widgets, and their practice panel for the lessons.
class LockScreenWidgetService : public ObservableObject {
public:
    static LockScreenWidgetService& shared();
    Published<bool> isEnabled { this, false };
    Published<bool> showsBattery { this, true };
    Published<bool> showsFaceUnlockStatus { this, true };
    // The card on the desktop for 6 s; a call while it shows does nothing. The window that draws it
    // follows isPreviewShowing.
    void showPreview();
    bool isPreviewShown() const { return isPreviewShowing.get(); }
    Published<bool> isPreviewShowing { this, false };
    // The lessons' ordinary window showing the widgets; its content joins with the lock screen itself.
    void showPracticePanel() { m_practicePanelShown = true; }
    void hidePracticePanel() { m_practicePanelShown = false; }
    bool isPracticePanelShown() const { return m_practicePanelShown; }

private:
    bool m_practicePanelShown { false };
    WorkItem m_previewEnd;
};

}
