#pragma once

namespace tarnwick {

class ObservableObject;

// The base of each per-area state of the view model: its published members announce through the model.
class IslandViewModelArea {
protected:
    explicit IslandViewModelArea(ObservableObject* model) : m_model(model) {}
    ObservableObject* const m_model;
};

}
