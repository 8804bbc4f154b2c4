#pragma once
// A view known by a key of its own rather than by its place in the tree.
#include <cstdint>

#include "UI/View.hpp"

namespace tarnwick::ui {

// Builds `view` under an identity made from `key` alone, wherever in its root's tree it is built: its state,
// its platform views, its life cycle and its gestures stay with it while the containers and modifiers around
// it change (a tile whose row moves as a grid reflows or scrolls, a modifier above it that comes and goes).
// The key must be unique in the root.
View keyedIdentity(const View& view, std::uint64_t key);

}
