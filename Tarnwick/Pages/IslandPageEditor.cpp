#include "Tarnwick/Pages/IslandPageEditor.hpp"

#include "Tarnwick/IslandContent/PlainPane.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

ui::View IslandPageEditor::body(const ui::Environment&) const {
    std::string line = "New Page";
    if (const auto& edited = presentation->editingPage.get())
        if (const auto page = model->page(edited->rawValue)) line = page->name;
    return plainPane("square.grid.2x2", "Edit Page", { line });
}

}
