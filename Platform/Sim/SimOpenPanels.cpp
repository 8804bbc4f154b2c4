#include "Platform/Sim/SimOpenPanels.hpp"

#include "Foundation/RunLoop.hpp"

namespace tarnwick::platform::sim {

std::shared_ptr<OpenPanel> SimOpenPanels::makeOpenPanel() {
    auto panel = std::make_shared<SimOpenPanel>(*this);
    m_panels.push_back(panel);
    return panel;
}

void SimOpenPanel::begin(std::function<void(int)> completion) {
    hasBegun = true;
    m_completion = std::move(completion);
    if (m_owner.m_answers.empty()) return;
    auto scripted = std::move(m_owner.m_answers.front());
    m_owner.m_answers.pop_front();
    if (scripted.kind == OpenPanelAnswer::Kind::none) return;
    std::weak_ptr<SimOpenPanel> weak;
    for (const auto& p : m_owner.m_panels)
        if (p.get() == this) weak = p;
    m_owner.m_loop.post([weak, scripted] {
        if (auto self = weak.lock()) self->answer(scripted);
    });
}

void SimOpenPanel::answer(const OpenPanelAnswer& answer) {
    if (!m_completion || answer.kind == OpenPanelAnswer::Kind::none) return;
    auto completion = std::move(m_completion);
    m_completion = nullptr;
    if (answer.kind == OpenPanelAnswer::Kind::ok) urls = answer.urls;
    completion(answer.kind == OpenPanelAnswer::Kind::ok ? okResponse : cancelResponse);
}

void SimOpenPanel::cancel() {
    ++cancels;
    answer(OpenPanelAnswer::cancel());
}

}
