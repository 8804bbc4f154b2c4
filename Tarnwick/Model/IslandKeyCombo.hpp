#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace tarnwick {

class JsonWriter;
class JsonReader;

// One recorded key combination: a US keyboard's key position and the event modifier bits as recorded
// (only shift, control, option and command are kept).
struct IslandKeyCombo {
    static constexpr std::uint64_t shiftFlag = 0x20000;
    static constexpr std::uint64_t controlFlag = 0x40000;
    static constexpr std::uint64_t optionFlag = 0x80000;
    static constexpr std::uint64_t commandFlag = 0x100000;
    // What the recorder keeps of the flags it reads.
    static constexpr std::uint64_t recordedFlagsMask = 0x1E0000;

    std::uint16_t keyCode { 0 };
    std::uint64_t modifierRawValue { 0 };

    static const std::map<std::uint16_t, std::string>& functionKeyNames();
    static const std::map<std::uint16_t, std::string>& namedKeyNames();
    // Delete and Forward Delete: pressed alone while recording, they clear the row instead.
    static const std::set<std::uint16_t>& clearingKeyCodes();

    bool has(std::uint64_t flag) const { return (modifierRawValue & flag) != 0; }
    // Whether it may be held as a global hot key: F1 to F20 with or without Shift, any other key only with
    // Control, Option or Command (Shift alone would take a capital letter or symbol from every application).
    bool isGlobalShortcut() const {
        return functionKeyNames().contains(keyCode) || has(controlFlag) || has(optionFlag) || has(commandFlag);
    }
    // Control, option, shift, command, in that order.
    std::string modifierSymbols() const;
    std::uint32_t carbonModifiers() const;
    std::string keyName() const;
    // What the current keyboard layout prints for the key, upper-cased; none without a layout or text.
    static std::optional<std::string> layoutCharacter(std::uint16_t keyCode);
    std::string spokenDescription() const;
    // The symbols followed by the key name, as logs and the recorder show a combo.
    std::string displayText() const { return modifierSymbols() + keyName(); }

    bool operator==(const IslandKeyCombo&) const = default;
    auto operator<=>(const IslandKeyCombo&) const = default;
};

void toJson(JsonWriter& w, const IslandKeyCombo& combo);
void fromJson(const JsonReader& r, IslandKeyCombo& combo);

}
