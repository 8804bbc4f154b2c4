#include "Platform/Sim/SimSharing.hpp"

#include "Foundation/RunLoop.hpp"

namespace tarnwick::platform::sim {

void SimSharingPicker::show(const Rect& relativeTo, const std::shared_ptr<Panel>&, int preferredEdge) {
    shown = true;
    shownRelativeTo = relativeTo;
    shownEdge = preferredEdge;
    if (m_owner.holdsPickers) return;
    std::weak_ptr<SimSharingPicker> weak = weak_from_this();
    m_owner.m_loop.post([weak] {
        if (auto self = weak.lock()) self->choose(nullptr);
    });
}

void SimSharingPicker::choose(std::shared_ptr<SharingService> service) {
    if (ended) return;
    ended = true;
    if (auto report = std::exchange(didChooseService, nullptr)) report(std::move(service));
}

std::shared_ptr<SharingServicePicker> SimSharing::makePicker(std::vector<std::filesystem::path> items) {
    auto picker = std::make_shared<SimSharingPicker>(*this, std::move(items));
    pickers.push_back(picker);
    return picker;
}

}
