/*
 * Reads numbers, Booleans and dictionary members out of a property list value, answering nullopt
 * or null when the stored value does not fit.
 */
#include "Foundation/PlistValue.hpp"

namespace tarnwick {

std::optional<double> PlistValue::numberValue() const {
    if (const auto* i = integer()) return i->toDouble();
    if (const auto* d = real()) return *d;
    return std::nullopt;
}

std::optional<bool> PlistValue::bridgedBoolean() const {
    if (const auto* b = boolean()) return *b;
    if (const auto* i = integer()) {
        // Such a value is above INT64_MAX, so it is neither 0 nor 1.
        if (i->isUnsignedLarge) return std::nullopt;
        if (i->bits == 0 || i->bits == 1) return i->bits == 1;
        return std::nullopt;
    }
    if (const auto* d = real()) {
        // 1.0 gives true, while 0.5 falls through to nullopt.
        if (*d == 0.0 || *d == 1.0) return *d == 1.0;
    }
    return std::nullopt;
}

const PlistValue* PlistValue::find(const std::string& key) const {
    const auto* dict = dictionary();
    if (!dict) return nullptr;
    auto it = dict->find(key);
    return it == dict->end() ? nullptr : &it->second;
}

}
