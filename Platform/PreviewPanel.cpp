#include "Platform/PreviewPanel.hpp"

#include <algorithm>

namespace tarnwick::platform {

namespace {
constexpr std::uint16_t space = 49, escape = 53, left = 123, right = 124, down = 125, up = 126;
}

std::shared_ptr<PreviewPanel>& PreviewPanel::installed() {
    static std::shared_ptr<PreviewPanel> panel;
    return panel;
}

void PreviewPanel::setController(const std::shared_ptr<PreviewPanelController>& controller) {
    const auto old = m_controller.lock();
    if (old == controller) return;
    m_controller = controller;
    if (old) old->endPreviewPanelControl(*this);
    if (controller) controller->beginPreviewPanelControl(*this);
}

void PreviewPanel::updateController(const std::shared_ptr<PreviewPanelController>& candidate) {
    if (!candidate || m_controller.lock() == candidate) return;
    if (candidate->acceptsPreviewPanelControl(*this)) setController(candidate);
}

int PreviewPanel::itemCount() {
    const auto source = dataSource.lock();
    return source ? std::max(0, source->numberOfPreviewItems(*this)) : 0;
}

std::optional<std::filesystem::path> PreviewPanel::currentItem() {
    const auto source = dataSource.lock();
    return source ? source->previewItem(*this, m_index) : std::nullopt;
}

void PreviewPanel::setCurrentItemIndex(int index) {
    if (index == m_index) return;
    m_index = index;
    currentItemChanged();
}

void PreviewPanel::reloadData() {
    const int count = itemCount();
    if (m_index >= count) m_index = std::max(0, count - 1);
    currentItemChanged();
}

bool PreviewPanel::keyDown(std::uint16_t keyCode, std::uint64_t modifiers) {
    if (const auto d = delegate.lock(); d && d->handlesKey(*this, keyCode, modifiers)) return true;
    switch (keyCode) {
    case escape:
    case space: close(); return true;
    case left:
    case up:
    case right:
    case down: {
        const int count = itemCount();
        if (count == 0) return false;
        const int step = keyCode == left || keyCode == up ? -1 : 1;
        setCurrentItemIndex(std::clamp(m_index + step, 0, count - 1));
        return true;
    }
    default: return false;
    }
}

void PreviewPanel::close() {
    if (!isVisible()) return;
    willClose.emit();
    orderOut();
}

}
