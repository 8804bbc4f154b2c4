#include "Tarnwick/Model/IslandKeyCombo.hpp"

#include "Foundation/Json.hpp"
#include "Platform/HotKeys.hpp"
#include "Platform/Services.hpp"

namespace tarnwick {

const std::map<std::uint16_t, std::string>& IslandKeyCombo::functionKeyNames() {
    static const std::map<std::uint16_t, std::string> names {
        { 122, "F1" }, { 120, "F2" }, { 99, "F3" }, { 118, "F4" }, { 96, "F5" }, { 97, "F6" }, { 98, "F7" },
        { 100, "F8" }, { 101, "F9" }, { 109, "F10" }, { 103, "F11" }, { 111, "F12" }, { 105, "F13" },
        { 107, "F14" }, { 113, "F15" }, { 106, "F16" }, { 64, "F17" }, { 79, "F18" }, { 80, "F19" }, { 90, "F20" },
    };
    return names;
}

const std::map<std::uint16_t, std::string>& IslandKeyCombo::namedKeyNames() {
    static const std::map<std::uint16_t, std::string> names {
        { 49, "Space" }, { 36, "\u21A9" }, { 76, "\u2324" }, { 48, "\u21E5" }, { 53, "\u238B" }, { 51, "\u232B" },
        { 117, "\u2326" }, { 115, "\u2196" }, { 119, "\u2198" }, { 116, "\u21DE" }, { 121, "\u21DF" },
        { 123, "\u2190" }, { 124, "\u2192" }, { 126, "\u2191" }, { 125, "\u2193" }, { 114, "?\u20DD" },
        { 71, "\u2327" },
    };
    return names;
}

const std::set<std::uint16_t>& IslandKeyCombo::clearingKeyCodes() {
    static const std::set<std::uint16_t> codes { 51, 117 };
    return codes;
}

std::string IslandKeyCombo::modifierSymbols() const {
    std::string out;
    if (has(controlFlag)) out += "\u2303";
    if (has(optionFlag)) out += "\u2325";
    if (has(shiftFlag)) out += "\u21E7";
    if (has(commandFlag)) out += "\u2318";
    return out;
}

std::uint32_t IslandKeyCombo::carbonModifiers() const {
    std::uint32_t out = 0;
    if (has(commandFlag)) out |= platform::hotKeyModifier::command;
    if (has(shiftFlag)) out |= platform::hotKeyModifier::shift;
    if (has(optionFlag)) out |= platform::hotKeyModifier::option;
    if (has(controlFlag)) out |= platform::hotKeyModifier::control;
    return out;
}

std::optional<std::string> IslandKeyCombo::layoutCharacter(std::uint16_t keyCode) {
    if (!platform::Services::isInstalled() || !platform::Services::current().hotKeys) return std::nullopt;
    return platform::Services::current().hotKeys->layoutCharacter(keyCode);
}

std::string IslandKeyCombo::keyName() const {
    if (const auto it = functionKeyNames().find(keyCode); it != functionKeyNames().end()) return it->second;
    if (const auto it = namedKeyNames().find(keyCode); it != namedKeyNames().end()) return it->second;
    if (auto text = layoutCharacter(keyCode); text && !text->empty()) return *text;
    return "Key " + std::to_string(keyCode);
}

std::string IslandKeyCombo::spokenDescription() const {
    std::string out;
    for (const auto& [flag, word] : { std::pair { controlFlag, "Control" }, std::pair { optionFlag, "Option" },
                                      std::pair { shiftFlag, "Shift" }, std::pair { commandFlag, "Command" } })
        if (has(flag)) out += std::string(word) + " ";
    return out + keyName();
}

void toJson(JsonWriter& w, const IslandKeyCombo& combo) {
    w.beginObject();
    w.member("keyCode", combo.keyCode);
    w.member("modifierRawValue", combo.modifierRawValue);
    w.endObject();
}

void fromJson(const JsonReader& r, IslandKeyCombo& combo) {
    r.requireObject();
    combo.keyCode = r.get<std::uint16_t>("keyCode");
    combo.modifierRawValue = r.get<std::uint64_t>("modifierRawValue");
}

}
