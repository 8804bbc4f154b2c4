#pragma once
#include <string>

#include "UI/View.hpp"

namespace tarnwick {

// The plain card the stand-in card views draw until the communication views join: a title and a line of
// detail below the hidden top inset, in the island's unscaled points.
ui::View communicationStandInCard(const std::string& title, const std::string& detail, double hiddenTopInset);

}
