#include "Platform/Sim/SimPasteboard.hpp"

#include "Foundation/RunLoop.hpp"

namespace tarnwick::platform::sim {

std::int64_t SimPasteboard::clearContents() {
    m_items.clear();
    ++m_changeCount;
    changeCountDidChange.emit();
    return m_changeCount;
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

void SimPasteboard::answer(std::function<void()> fn) const {
    if (m_holding) m_held.push_back(std::move(fn));
    else MainQueue::shared().async(std::move(fn));
}

void SimPasteboard::readTypes(std::function<void(std::vector<std::string>)> completion) const {
    ++m_typeReads;
    // The answer is what was there when asked.
    answer([completion = std::move(completion), types = types()]() mutable { completion(std::move(types)); });
}

void SimPasteboard::readData(std::string_view type, std::uint64_t byteLimit, std::function<void(PasteboardRead)> completion) const {
    ++m_dataReads;
    answer([completion = std::move(completion), read = limitedRead(dataOfItems(m_items, type), byteLimit)]() mutable {
        completion(std::move(read));
    });
}

void SimPasteboard::holdReads(bool hold) {
    m_holding = hold;
    if (hold) return;
    for (auto& fn : std::exchange(m_held, {})) MainQueue::shared().async(std::move(fn));
}

}
