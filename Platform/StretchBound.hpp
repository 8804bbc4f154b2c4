#pragma once

namespace tarnwick::platform {

// How far a kept layer may be put back enlarged (more would show its pixels), and a blur or shadow kept from an
// earlier frame of an animation stretched or shrunk to a new size: within a quarter of the size it was made at.
constexpr double mostStretch = 1.25;

constexpr bool withinStretch(double now, double made) { return now <= made * mostStretch && now * mostStretch >= made; }

}
