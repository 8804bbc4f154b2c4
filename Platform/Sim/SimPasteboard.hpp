#pragma once
#include <functional>
#include <vector>

#include "Platform/Pasteboard.hpp"

namespace tarnwick::platform::sim {

// Empty, change count 0, until something is copied.
class SimPasteboard final : public Pasteboard {
public:
    std::int64_t changeCount() const override {
        ++m_changeCountReads;
        return m_changeCount;
    }
    bool announcesChanges() const override { return m_announces; }
    std::vector<PasteboardItem> pasteboardItems() const override { return m_items; }
    std::int64_t clearContents() override;
    bool writeObjects(const std::vector<PasteboardItem>& items) override;
    // Counted; answered on the next main-queue turn with what was there when asked, or held (below).
    void readTypes(std::function<void(std::vector<std::string>)> completion) const override;
    void readData(std::string_view type, std::uint64_t byteLimit, std::function<void(PasteboardRead)> completion) const override;

    // Another application copies: a clear and a write, as it would do them.
    void copyFromOtherApplication(const std::vector<PasteboardItem>& items);

    // Scripting: how many type lists and how many types' contents were read so far.
    int typeReads() const { return m_typeReads; }
    int dataReads() const { return m_dataReads; }
    int changeCountReads() const { return m_changeCountReads; }
    // A backend that cannot hear of changes and must be polled.
    void setAnnouncesChanges(bool announces) { m_announces = announces; }
    // While held, answers wait (an owner slow to send) until released, in the order they were asked.
    void holdReads(bool hold);
    std::size_t heldReads() const { return m_held.size(); }

private:
    void answer(std::function<void()> fn) const;

    std::int64_t m_changeCount { 0 };
    std::vector<PasteboardItem> m_items;
    mutable int m_typeReads { 0 };
    mutable int m_dataReads { 0 };
    mutable int m_changeCountReads { 0 };
    bool m_announces { true };
    bool m_holding { false };
    mutable std::vector<std::function<void()>> m_held;
};

}
