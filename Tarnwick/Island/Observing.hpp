#pragma once
#include <functional>
#include <memory>
#include <type_traits>

#include "Foundation/Published.hpp"
#include "UI/View.hpp"

namespace tarnwick {

// Wraps content with the service it shows, so the content is drawn again whenever the service announces
// a change, without the enclosing view observing the service. Adds nothing to the content's layout.
template <class Service, class Content = ui::View>
    requires std::derived_from<Service, ObservableObject>
struct Observing {
    std::shared_ptr<Service> service;
    std::function<Content()> content;

    Observing(std::shared_ptr<Service> service, std::function<Content()> content)
        : service(std::move(service)), content(std::move(content)) {}

    ui::View body(const ui::Environment&) const {
        ui::View view = content();
        return service ? view.observe(*service) : view;
    }
    TARNWICK_VIEW_MODIFIERS
};

}
