/*
 * Gives the three icon styles their text names through a RawCases specialisation. The table is a
 * list separate from the enum, so a style added to one needs its entry in the other.
 */
#pragma once
#include <array>
#include <string_view>
#include <utility>

#include "Foundation/JsonEnum.hpp"

namespace tarnwick {

// How action tiles draw their symbols.
enum class ActionIconStyle { current, layeredGraphite, quietAccent };

template <> struct RawCases<ActionIconStyle> {
    static constexpr std::string_view typeName = "ActionIconStyle";
    static constexpr std::array values {
        std::pair { ActionIconStyle::current, std::string_view("current") },
        std::pair { ActionIconStyle::layeredGraphite, std::string_view("layeredGraphite") },
        std::pair { ActionIconStyle::quietAccent, std::string_view("quietAccent") },
    };
};

}
