/*
 * Plays the user's part for menus and alerts from two queues of scripted answers. popUp takes one
 * answer, signals the menus along its path as opening, lets tracking time pass, signals them
 * closed, then records the outcome and runs the chosen action. An answer is used up even if its
 * path leads nowhere.
 */
#include "Platform/Sim/SimMenus.hpp"

#include "Foundation/VirtualRunLoop.hpp"

namespace tarnwick::platform::sim {

std::optional<MenuItem> SimMenus::popUp(const std::shared_ptr<Menu>& menu, Point screenLocation,
                                        const std::shared_ptr<Panel>&) {
    if (!menu) return std::nullopt;
    MenuAnswer answer;
    if (!m_menuAnswers.empty()) {
        answer = std::move(m_menuAnswers.front());
        m_menuAnswers.pop_front();
    }

    // The menus that open on the way to the chosen item, outermost first.
    std::vector<std::shared_ptr<Menu>> open { menu };
    // Opens a submenu for every title but the last: {"A", "B", "C"} tries {"A"} and then {"A",
    // "B"}. Writing i + 1 keeps an empty path from underflowing.
    for (std::size_t i = 0; i + 1 < answer.choose.size(); ++i) {
        const std::vector<std::string> prefix(answer.choose.begin(), answer.choose.begin() + i + 1);
        const MenuItem* item = menu->item(prefix);
        if (!item || !item->submenu || !item->isEnabled) break;
        open.push_back(item->submenu);
    }

    for (auto& m : open) didBeginTracking.emit(m);
    if (answer.trackingSeconds > 0) {
        // On any other loop the tracking time is skipped.
        if (auto* virtualLoop = dynamic_cast<VirtualRunLoop*>(&m_loop)) {
            const RunLoopState saved = virtualLoop->state();
            virtualLoop->setState(RunLoopState::eventTracking);
            virtualLoop->advance(answer.trackingSeconds);
            virtualLoop->setState(saved);
        }
    }
    for (auto it = open.rbegin(); it != open.rend(); ++it) didEndTracking.emit(*it);

    // Looked up after tracking, so changes made meanwhile count.
    const MenuItem* chosen = answer.choose.empty() ? nullptr : menu->item(answer.choose);
    if (chosen && (!chosen->isEnabled || chosen->isSeparator || chosen->submenu)) chosen = nullptr;
    m_popUps.push_back({ menu, screenLocation, chosen ? answer.choose : std::vector<std::string> {} });
    if (!chosen) return std::nullopt;
    // Copied first, so the action may alter the menu.
    MenuItem result = *chosen;
    // The action runs once tracking has ended, as the system sends it.
    if (result.action) result.action();
    return result;
}

int SimMenus::runModal(const Alert& alert) {
    m_alerts.push_back(alert);
    if (m_alertAnswers.empty()) return 0;
    const int answer = m_alertAnswers.front();
    m_alertAnswers.pop_front();
    return answer;
}

}
