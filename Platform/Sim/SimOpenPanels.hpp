#pragma once
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/OpenPanels.hpp"

namespace tarnwick {
class RunLoop;
}

namespace tarnwick::platform::sim {

// What the user does with the next panel that begins: confirm with these URLs, cancel, or nothing yet
// (the test answers later through `answer`).
struct OpenPanelAnswer {
    enum class Kind { ok, cancel, none };
    Kind kind { Kind::none };
    std::vector<std::filesystem::path> urls;
    static OpenPanelAnswer ok(std::vector<std::filesystem::path> urls) { return { Kind::ok, std::move(urls) }; }
    static OpenPanelAnswer cancel() { return { Kind::cancel, {} }; }
};

class SimOpenPanels;

// A panel as the Sim shows it: it records what it was asked and answers on the next turn as scripted.
class SimOpenPanel final : public OpenPanel {
public:
    explicit SimOpenPanel(SimOpenPanels& owner) : m_owner(owner) {}
    void begin(std::function<void(int)> completion) override;
    void makeKeyAndOrderFront() override { ++broughtForward; }
    void cancel() override;
    // Answers a begun panel now; nothing when it has answered already.
    void answer(const OpenPanelAnswer& answer);

    bool hasBegun { false };
    int broughtForward { 0 };
    int cancels { 0 };
    bool isOpen() const { return static_cast<bool>(m_completion); }

private:
    SimOpenPanels& m_owner;
    std::function<void(int)> m_completion;
};

class SimOpenPanels final : public OpenPanels {
public:
    explicit SimOpenPanels(RunLoop& loop) : m_loop(loop) {}
    std::shared_ptr<OpenPanel> makeOpenPanel() override;

    void answerNextPanel(OpenPanelAnswer answer) { m_answers.push_back(std::move(answer)); }
    // Every panel made, in order.
    const std::vector<std::shared_ptr<SimOpenPanel>>& panels() const { return m_panels; }
    std::shared_ptr<SimOpenPanel> last() const { return m_panels.empty() ? nullptr : m_panels.back(); }

private:
    friend class SimOpenPanel;
    RunLoop& m_loop;
    std::deque<OpenPanelAnswer> m_answers;
    std::vector<std::shared_ptr<SimOpenPanel>> m_panels;
};

}
