#include "Tarnwick/Communication/MessagesAttributedBodyDecoder.hpp"

#include "Foundation/Text.hpp"

namespace tarnwick {

namespace {
constexpr std::int8_t typedStreamInteger2 = -127;
constexpr std::int8_t typedStreamInteger4 = -126;
constexpr std::int8_t typedStreamNew = -124;
constexpr std::int8_t typedStreamNil = -123;
constexpr std::int8_t typedStreamEndOfObject = -122;
constexpr std::int64_t typedStreamReferenceBase = 110;  // a reference to item i is written as i - 110
}

std::optional<std::int8_t> MessagesAttributedBodyDecoder::peekByte() const {
    if (m_offset >= m_data.size()) return std::nullopt;
    return std::int8_t(static_cast<unsigned char>(m_data[m_offset]));
}

std::optional<std::int8_t> MessagesAttributedBodyDecoder::readByte() {
    const auto b = peekByte();
    if (b) ++m_offset;
    return b;
}

std::optional<std::string_view> MessagesAttributedBodyDecoder::readBytes(std::int64_t count) {
    if (count < 0 || std::uint64_t(count) > m_data.size() - m_offset) return std::nullopt;
    const auto bytes = m_data.substr(m_offset, std::size_t(count));
    m_offset += std::size_t(count);
    return bytes;
}

std::optional<std::int64_t> MessagesAttributedBodyDecoder::readInteger() {
    const auto b = readByte();
    if (!b) return std::nullopt;
    if (*b > -111) return *b;
    if (*b == typedStreamInteger2) {
        const auto bytes = readBytes(2);
        if (!bytes) return std::nullopt;
        const auto u = std::uint16_t(static_cast<unsigned char>((*bytes)[0]) | (static_cast<unsigned char>((*bytes)[1]) << 8));
        return std::int16_t(u);
    }
    if (*b == typedStreamInteger4) {
        const auto bytes = readBytes(4);
        if (!bytes) return std::nullopt;
        std::uint32_t u = 0;
        for (int i = 3; i >= 0; --i) u = (u << 8) | static_cast<unsigned char>((*bytes)[std::size_t(i)]);
        return std::int32_t(u);
    }
    return std::nullopt;
}

std::optional<std::string> MessagesAttributedBodyDecoder::readSharedString() {
    const auto next = peekByte();
    if (!next) return std::nullopt;
    if (*next == typedStreamNew) {
        ++m_offset;
        if (m_sharedStrings.size() >= maximumSharedStrings) return std::nullopt;
        const auto length = readInteger();
        if (!length || *length < 0) return std::nullopt;
        const auto bytes = readBytes(*length);
        if (!bytes) return std::nullopt;
        m_sharedStrings.emplace_back(*bytes);
        return m_sharedStrings.back();
    }
    const auto value = readInteger();
    if (!value) return std::nullopt;
    const std::int64_t index = *value + typedStreamReferenceBase;
    if (index < 0 || std::uint64_t(index) >= m_sharedStrings.size()) return std::nullopt;
    return m_sharedStrings[std::size_t(index)];
}

std::optional<MessagesAttributedBodyDecoder::ClassChain> MessagesAttributedBodyDecoder::readClassChain(int depth) {
    if (depth > maximumChainDepth) return std::nullopt;
    const auto next = peekByte();
    if (!next) return std::nullopt;
    if (*next == typedStreamNew) {
        ++m_offset;
        const auto name = readSharedString();
        if (!name || !text::isValidUtf8(*name)) return std::nullopt;
        const auto version = readInteger();
        if (!version || *version < 0) return std::nullopt;
        const std::int64_t reference = m_referenceCount++;
        auto super = readClassChain(depth + 1);
        if (!super) return std::nullopt;
        ClassChain chain { ArchivedClass { *name, *version } };
        chain.insert(chain.end(), super->begin(), super->end());
        m_classes[reference] = chain;
        return chain;
    }
    if (*next == typedStreamNil) {
        ++m_offset;
        return ClassChain {};
    }
    const auto value = readInteger();
    if (!value) return std::nullopt;
    const auto it = m_classes.find(*value + typedStreamReferenceBase);
    if (it == m_classes.end()) return std::nullopt;
    return it->second;
}

std::optional<MessagesAttributedBodyDecoder::ClassChain> MessagesAttributedBodyDecoder::readObjectClass() {
    const auto type = readSharedString();
    if (!type || *type != "@") return std::nullopt;
    const auto b = readByte();
    if (!b || *b != typedStreamNew) return std::nullopt;
    ++m_referenceCount;
    return readClassChain(0);
}

std::optional<std::string> MessagesAttributedBodyDecoder::decode() {
    const auto version = readByte();
    if (!version || *version != 4) return std::nullopt;
    const auto signatureLength = readByte();
    if (!signatureLength || *signatureLength != 11) return std::nullopt;
    const auto signature = readBytes(11);
    if (!signature || *signature != "streamtyped") return std::nullopt;
    const auto systemVersion = readInteger();
    if (!systemVersion || *systemVersion != 1000) return std::nullopt;

    const ClassChain attributed { { "NSAttributedString", 0 }, { "NSObject", 0 } };
    const ClassChain mutableAttributed { { "NSMutableAttributedString", 0 }, { "NSAttributedString", 0 }, { "NSObject", 0 } };
    const auto outer = readObjectClass();
    if (!outer || (*outer != attributed && *outer != mutableAttributed)) return std::nullopt;
    const ClassChain string { { "NSString", 1 }, { "NSObject", 0 } };
    const ClassChain mutableString { { "NSMutableString", 1 }, { "NSString", 1 }, { "NSObject", 0 } };
    const auto inner = readObjectClass();
    if (!inner || (*inner != string && *inner != mutableString)) return std::nullopt;

    const auto type = readSharedString();
    if (!type || *type != "+") return std::nullopt;
    const auto length = readInteger();
    if (!length || *length < 0) return std::nullopt;
    const auto bytes = readBytes(*length);
    if (!bytes) return std::nullopt;
    const auto end = readByte();
    if (!end || *end != typedStreamEndOfObject) return std::nullopt;
    if (!text::isValidUtf8(*bytes)) return std::nullopt;
    return std::string(*bytes);
}

}
