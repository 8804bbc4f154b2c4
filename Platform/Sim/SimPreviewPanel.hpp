#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "Platform/PreviewPanel.hpp"

namespace tarnwick::platform::sim {

// Keeps what it was told: every level, the items it showed, whether it is up. The test scripts the rest:
// hiding it (`setShown(false)` as when another window covers it), keys, closing.
class SimPreviewPanel final : public PreviewPanel {
public:
    int level() const override { return m_level; }
    void setLevel(int level) override {
        m_level = level;
        levels.push_back(level);
    }
    std::uint64_t collectionBehavior() const override { return m_behavior; }
    void setCollectionBehavior(std::uint64_t behavior) override { m_behavior = behavior; }
    void makeKeyAndOrderFront() override {
        ++orderFronts;
        if (!visibleWhenOrderedFront) return;
        setShown(true);
    }
    void orderOut() override {
        ++orderOuts;
        setShown(false);
    }
    bool isVisible() const override { return m_visible; }
    // Shown or hidden without being asked; tells visibility-changed on a change.
    void setShown(bool shown) {
        if (m_visible == shown) return;
        m_visible = shown;
        visibilityChanged.emit();
    }

    // False: the panel stays hidden when ordered front (its first showing is late).
    bool visibleWhenOrderedFront { true };
    std::vector<int> levels;
    int orderFronts { 0 };
    int orderOuts { 0 };
    // The item shown after each change of the current item or reload.
    std::vector<std::optional<std::filesystem::path>> shownItems;

protected:
    void currentItemChanged() override { shownItems.push_back(currentItem()); }

private:
    int m_level { 0 };
    std::uint64_t m_behavior { 0 };
    bool m_visible { false };
};

}
