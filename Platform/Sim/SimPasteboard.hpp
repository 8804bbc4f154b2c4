#pragma once
#include <vector>

#include "Platform/Pasteboard.hpp"

namespace tarnwick::platform::sim {

// Empty, change count 0, until something is copied.
class SimPasteboard final : public Pasteboard {
public:
    std::int64_t changeCount() const override { return m_changeCount; }
    std::vector<PasteboardItem> pasteboardItems() const override { return m_items; }
    std::int64_t clearContents() override;
    bool writeObjects(const std::vector<PasteboardItem>& items) override;

    // Another application copies: a clear and a write, as it would do them.
    void copyFromOtherApplication(const std::vector<PasteboardItem>& items);

private:
    std::int64_t m_changeCount { 0 };
    std::vector<PasteboardItem> m_items;
};

}
