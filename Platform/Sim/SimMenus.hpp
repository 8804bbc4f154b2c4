#pragma once
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Menus.hpp"
#include "Platform/Sim/SimSupport.hpp"

namespace tarnwick::platform::sim {

// What the user does with the next menu: choose the item at a path of titles after tracking it for a
// while (submenus along the path open on the way), or dismiss it (an empty path).
struct MenuAnswer {
    std::vector<std::string> choose;
    double trackingSeconds { 0 };
};

// A menu the Sim showed, and what became of it.
struct MenuPopUpRecord {
    std::shared_ptr<Menu> menu;
    Point location;
    std::vector<std::string> chosen;  // empty when dismissed or when the path named no enabled item
};

// Menus answered by script; with nothing scripted every menu is dismissed and every alert gets its default
// button. Tracking time passes on a VirtualRunLoop in the tracking state, so default-mode timers pause.
class SimMenus final : public Menus {
public:
    explicit SimMenus(RunLoop& loop) : m_loop(loop) {}

    std::optional<MenuItem> popUp(const std::shared_ptr<Menu>& menu, Point screenLocation,
                                  const std::shared_ptr<Panel>& inWindow = nullptr) override;
    int runModal(const Alert& alert) override;

    void answerNextPopUp(MenuAnswer answer) { m_menuAnswers.push_back(std::move(answer)); }
    void answerNextAlert(int buttonIndex) { m_alertAnswers.push_back(buttonIndex); }

    const std::vector<MenuPopUpRecord>& popUps() const { return m_popUps; }
    const std::vector<Alert>& alerts() const { return m_alerts; }

private:
    RunLoop& m_loop;
    std::deque<MenuAnswer> m_menuAnswers;
    std::deque<int> m_alertAnswers;
    std::vector<MenuPopUpRecord> m_popUps;
    std::vector<Alert> m_alerts;
};

}
