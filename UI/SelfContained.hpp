#pragma once
// A view whose content is made only from what it is given.
#include "UI/View.hpp"

namespace tarnwick::ui {

// Builds `view` as self-contained: what it builds depends on nothing but its own views, the environment, and
// the state and observed objects of the views in it and of the view whose body made it; never on a value read
// while it is built that none of those announces (a binding to a state further out, a clock). Views in it
// without equality are then built again only when what holds them is, so an unchanged view with equality
// around it (a tile of a gallery that scrolls) keeps its elements whole.
View selfContained(const View& view);

}
