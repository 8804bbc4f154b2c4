#pragma once
#include <map>
#include <memory>
#include <vector>

#include "Platform/Cursors.hpp"

namespace tarnwick::platform::sim {

// Keeps the shape asked for each panel, so tests read what the pointer would show.
class SimCursors final : public Cursors {
public:
    void set(CursorShape shape, const std::shared_ptr<Panel>& window = nullptr) override;

    // The shape over `window`: its own, else the one set for every panel, else the arrow.
    CursorShape current(const std::shared_ptr<Panel>& window = nullptr) const;
    // Every shape set, in order, for tests that look for a change that was undone.
    const std::vector<CursorShape>& history() const { return m_history; }

private:
    std::map<const Panel*, CursorShape> m_byWindow;
    CursorShape m_everywhere { CursorShape::arrow };
    std::vector<CursorShape> m_history;
};

}
