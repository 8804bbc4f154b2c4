/*
 * Small value types shared by the accessibility modifiers and nodes: a set of traits kept as bits,
 * where each named trait has a bit of its own and the operators return a new set, leaving their
 * operands unchanged.
 */
#pragma once
#include <cstdint>

namespace tarnwick::ui {

// What kind of element assistive technology is told a view is, as a set.
struct AccessibilityTraits {
    std::uint32_t bits { 0 };

    static constexpr AccessibilityTraits isButton() { return { 1u << 0 }; }
    static constexpr AccessibilityTraits isHeader() { return { 1u << 1 }; }
    static constexpr AccessibilityTraits isSelected() { return { 1u << 2 }; }
    static constexpr AccessibilityTraits isStaticText() { return { 1u << 3 }; }
    static constexpr AccessibilityTraits isImage() { return { 1u << 4 }; }
    static constexpr AccessibilityTraits isLink() { return { 1u << 5 }; }
    static constexpr AccessibilityTraits updatesFrequently() { return { 1u << 6 }; }
    static constexpr AccessibilityTraits isToggle() { return { 1u << 7 }; }
    static constexpr AccessibilityTraits isModal() { return { 1u << 8 }; }
    static constexpr AccessibilityTraits isAdjustable() { return { 1u << 9 }; }

    constexpr AccessibilityTraits operator|(AccessibilityTraits o) const { return { bits | o.bits }; }
    // Bits of `o` that are not set here make no difference: button and header (3) without header
    // (2) leaves button (1).
    constexpr AccessibilityTraits without(AccessibilityTraits o) const { return { bits & ~o.bits }; }
    // True when the whole of `o` is present, not just part: 1 does not contain 3, while the empty
    // set is contained in every set.
    constexpr bool contains(AccessibilityTraits o) const { return (bits & o.bits) == o.bits; }
    bool operator==(const AccessibilityTraits&) const = default;
};

// How a view that becomes one accessibility element treats the elements inside it.
enum class AccessibilityChildBehavior { ignore, contain, combine };
enum class AccessibilityAdjustmentDirection { increment, decrement };

}
