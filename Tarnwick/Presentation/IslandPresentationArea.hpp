#pragma once

namespace tarnwick {

class ObservableObject;

// The base of each per-area state of a presentation: its published members announce through the presentation.
class IslandPresentationArea {
protected:
    explicit IslandPresentationArea(ObservableObject* owner) : m_owner(owner) {}
    ObservableObject* const m_owner;
};

}
