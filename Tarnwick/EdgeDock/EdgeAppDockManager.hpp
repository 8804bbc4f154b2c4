#pragma once
#include "Foundation/Published.hpp"

namespace tarnwick {

struct EdgeAppDockConfiguration {
    enum class Edge { left, right, bottom };
    bool leftEnabled { false };
    bool rightEnabled { false };
    bool bottomEnabled { true };
    bool leftWidgetsOnly { false };
    bool rightWidgetsOnly { false };
    bool bottomWidgetsOnly { false };

    // The first enabled edge (left, right, bottom) that shows more than widgets, else the first enabled one.
    Edge primaryEdge() const;
    bool operator==(const EdgeAppDockConfiguration&) const = default;
};

const char* edgeName(EdgeAppDockConfiguration::Edge edge);

// The docks at the screen edges, as the lessons switch them.
class EdgeAppDockManager : public ObservableObject {
public:
    static EdgeAppDockManager& shared();

    bool practiceActive { false };
    bool practiceShowsDock { false };
    bool practiceIsDemo { false };
    Published<EdgeAppDockConfiguration> configuration { this, {} };
    Published<bool> isRevealed { this, false };

    // Enables or disables each edge's dock; the edge controllers join with the edge dock itself.
    void applyConfiguration() { ++m_applied; }
    void endScalePreview() {}
    int applyCount() const { return m_applied; }

private:
    int m_applied { 0 };
};

}
