/*
 * Supplies the file URL, record and output steps of the Files records' JSON coding; reading
 * reports bad data through the reader's fail(), writing through a Result.
 */
#include "Tarnwick/Files/FilesJson.hpp"

#include <cerrno>

#include "Foundation/Url.hpp"

namespace tarnwick::filesjson {

Result<std::string> dumpDocument(const nlohmann::json& j) {
    try {
        // dump() throws on a string that isn't valid UTF-8, which becomes EILSEQ here.
        return j.dump();
    } catch (const std::exception&) {
        return Error::posix(EILSEQ);
    }
}

void requireRecordObject(const JsonReader& r) {
    if (!r.isObject()) r.fail(DecodingError::Kind::dataCorrupted, "Expected a record object.");
}

std::filesystem::path fileURL(const JsonReader& r) {
    const auto p = pathFromFileURL(r.string());
    // fail() must not return, as `p` is dereferenced next.
    if (!p) r.fail(DecodingError::Kind::dataCorrupted, "Expected a file URL.");
    return *p;
}

std::optional<std::filesystem::path> optionalFileURL(const JsonReader& r, std::string_view key) {
    const auto member = r.ifPresent(key);
    if (!member) return std::nullopt;
    return fileURL(*member);
}

}
