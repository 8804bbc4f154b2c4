#include "Platform/Sim/SimPasteboard.hpp"

namespace tarnwick::platform::sim {

std::int64_t SimPasteboard::clearContents() {
    m_items.clear();
    return ++m_changeCount;
}

bool SimPasteboard::writeObjects(const std::vector<PasteboardItem>& items) {
    if (items.empty()) return false;
    for (auto& item : items)
        if (item.data.empty()) return false;
    m_items.insert(m_items.end(), items.begin(), items.end());
    return true;
}

void SimPasteboard::copyFromOtherApplication(const std::vector<PasteboardItem>& items) {
    clearContents();
    writeObjects(items);
}

}
