#pragma once
#include "Foundation/Published.hpp"

namespace tarnwick {

// The lock-screen widgets, and their practice panel for the lessons.
class LockScreenWidgetService : public ObservableObject {
public:
    static LockScreenWidgetService& shared();
    Published<bool> isEnabled { this, false };
    // The lessons' ordinary window showing the widgets; its content joins with the lock screen itself.
    void showPracticePanel() { m_practicePanelShown = true; }
    void hidePracticePanel() { m_practicePanelShown = false; }
    bool isPracticePanelShown() const { return m_practicePanelShown; }

private:
    bool m_practicePanelShown { false };
};

}
