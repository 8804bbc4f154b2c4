#pragma once
#include <string>

#include "UI/View.hpp"

namespace tarnwick {

// The plain card the call card draws until its own view joins: a title and a line of detail below the hidden
// top inset, in the island's unscaled points. Defined beside the card pieces (CommunicationPreviewRow.cpp).
ui::View communicationStandInCard(const std::string& title, const std::string& detail, double hiddenTopInset);

}
