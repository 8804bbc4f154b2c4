#pragma once
#include <string>
#include <vector>

#include "UI/View.hpp"

namespace tarnwick {

// The face of a pane whose own views are still to come: its symbol and title, and one line for each thing
// it was given, over the whole space it gets. It shows only what it is handed.
ui::View plainPane(const std::string& symbol, const std::string& title, const std::vector<std::string>& lines,
                   ui::Views extra = {});

}
