#pragma once
#include "UI/Transition.hpp"
#include "UI/View.hpp"

namespace tarnwick::ui {

// Draws `shown`; glass that blurs what lies behind it sees `standIn`, laid out in the same place, instead. A
// change of `shown` alone (its opacity animating) then leaves the glass's blur, and the kept layers that hold
// the glass, as they were: only `shown` is drawn again.
View withBackdropStandIn(View shown, View standIn);

// `content` entering and leaving with `transition` as one image: glass outside it sees nothing of it, and glass
// inside it sees what lies behind as the image shows at rest, whatever the transition does to it. Two such images
// cross-faded keep their blurs, and the kept layers that hold them, through the fade.
View fadingAsOneImage(View content, const AnyTransition& transition);

// `images` (images fading as one, in a stack that animates their change) composed as one group. While one fades
// into another and nothing else changes, a layer around the group that holds nothing else that changes is
// composed from what it draws with either image alone, each drawn once and kept: its frames draw nothing again
// and blur no shadow again.
View crossFadingImages(View images);

}
