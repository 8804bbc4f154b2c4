#pragma once
// Which events fall on a wrapped platform view; kept out of UI.hpp so its users alone see it.
#include "UI/PlatformViewHost.hpp"

namespace tarnwick::platform {
class Event;
}

namespace tarnwick::ui {

// The event is in the view's window, which shows, the view is not hidden, and the event's location lies
// inside its bounds and its visible part.
bool platformViewContainsEvent(const PlatformView& view, const platform::Event& event);

}
