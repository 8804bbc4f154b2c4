#pragma once
#include <string_view>

#include "Foundation/Bytes.hpp"
#include "Foundation/PlistValue.hpp"
#include "Foundation/Result.hpp"

namespace tarnwick {

enum class PropertyListFormat { xml, binary };

// Reads and writes XML and binary property lists. Input is untrusted: anything malformed (truncated,
// cyclic, wrong counts, absurd sizes, nesting past `maxDepth`) gives an error, and the memory a read may
// use is bounded by the input's size.
struct PropertyList {
    static constexpr int maxDepth = 512;
    static constexpr const char* errorDomain = "NSCocoaErrorDomain";
    static constexpr long readCorruptError = 3840;
    static constexpr long writeInvalidError = 3851;

    // Detects the format from the first bytes; `format`, when given, receives it.
    static Result<PlistValue> read(const Bytes& data, PropertyListFormat* format = nullptr);
    static Result<PlistValue> readXml(std::string_view text);
    static Result<PlistValue> readBinary(const Bytes& data);

    static Result<Bytes> write(const PlistValue& value, PropertyListFormat format);
    static Result<std::string> writeXml(const PlistValue& value);
    static Result<Bytes> writeBinary(const PlistValue& value);
};

}
