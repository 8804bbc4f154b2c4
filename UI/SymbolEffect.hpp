#pragma once

namespace tarnwick::ui {

// Motion a symbol view plays: a bounce up and back, a pulse of its opacity, or its layers lighting in turn.
enum class SymbolEffect { bounce, pulse, variableColor };

}
