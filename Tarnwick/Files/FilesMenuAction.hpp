#pragma once
#include <functional>
#include <memory>

namespace tarnwick {

// The target of one item of the pane's menus: the item runs it when chosen.
class MenuAction {
public:
    explicit MenuAction(std::function<void()> perform) : m_perform(std::move(perform)) {}
    void run() const {
        if (m_perform) m_perform();
    }
    static std::function<void()> target(std::function<void()> perform) {
        auto action = std::make_shared<MenuAction>(std::move(perform));
        return [action] { action->run(); };
    }

private:
    std::function<void()> m_perform;
};

}
