/*
 * Turns an IslandCommand into its JSON text and back. The byte overload of decode only views the
 * buffer as characters and forwards to the text overload, so both follow the same rules.
 */
#include "TarnwickKit/IslandCommand.hpp"

namespace tarnwick {

Result<std::string> IslandCommand::encoded() const {
    JsonWriter w;
    writeJsonCase(w, value);
    return w.finish();
}

Result<IslandCommand, DecodingError> IslandCommand::decode(std::string_view document) {
    return decodeJsonWith<IslandCommand>(document, [](const JsonReader& r) {
        return IslandCommand::Value(readJsonCase<Value>(r));
    });
}

Result<IslandCommand, DecodingError> IslandCommand::decode(const Bytes& document) {
    return decode(std::string_view(reinterpret_cast<const char*>(document.data()), document.size()));
}

}
