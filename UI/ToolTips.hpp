#pragma once
// The tip of a root's help texts, in a small panel beside the pointer. Internal to UI.
#include <memory>
#include <optional>

#include "Foundation/RunLoop.hpp"
#include "UI/Environment.hpp"
#include "UI/HitTesting.hpp"

namespace tarnwick::platform {
class Panel;
}

namespace tarnwick::ui {
class Root;
}

namespace tarnwick::ui::detail {

// How long the pointer rests on a view before its tip shows.
constexpr double toolTipDelay = 1.0;

class ToolTipPresenter {
public:
    ToolTipPresenter() = default;
    ToolTipPresenter(const ToolTipPresenter&) = delete;
    ToolTipPresenter& operator=(const ToolTipPresenter&) = delete;
    ~ToolTipPresenter() { hide(); }

    // `env` is the host root's, with its presentation host; none hides the tip and forgets the wait.
    void update(const std::optional<HelpTarget>& target, const Environment& env);
    bool isShown() const { return m_panel != nullptr; }

private:
    void show();
    void hide();

    std::optional<HelpTarget> m_target;
    Environment m_env;
    WorkItem m_wait;
    std::shared_ptr<platform::Panel> m_panel;
    std::shared_ptr<Root> m_root;
};

}
