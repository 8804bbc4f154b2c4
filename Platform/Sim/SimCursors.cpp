/*
 * Remembers cursor shapes per panel, with one fallback for the rest. Setting the fallback leaves a
 * panel's own shape in force.
 */
#include "Platform/Sim/SimCursors.hpp"

namespace tarnwick::platform::sim {

void SimCursors::set(CursorShape shape, const std::shared_ptr<Panel>& window) {
    if (window) m_byWindow[window.get()] = shape;
    else m_everywhere = shape;
    m_history.push_back(shape);
}

CursorShape SimCursors::current(const std::shared_ptr<Panel>& window) const {
    if (window)
        if (auto it = m_byWindow.find(window.get()); it != m_byWindow.end()) return it->second;
    return m_everywhere;
}

}
