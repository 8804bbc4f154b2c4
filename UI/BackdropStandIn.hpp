#pragma once
#include "UI/View.hpp"

namespace tarnwick::ui {

// Draws `shown`; glass that blurs what lies behind it sees `standIn`, laid out in the same place, instead. A
// change of `shown` alone (its opacity animating) then leaves the glass's blur, and the kept layers that hold
// the glass, as they were: only `shown` is drawn again.
View withBackdropStandIn(View shown, View standIn);

}
