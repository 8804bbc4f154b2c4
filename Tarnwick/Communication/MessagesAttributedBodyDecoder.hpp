#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// The plain text of a message's attributed body: a legacy typed-stream archive of an attributed string
// whose first component is a plain string. Anything else, or anything cut short, gives nothing; reads
// never pass the end of the blob, and the tables are bounded (32 shared strings, 8 classes in a chain).
class MessagesAttributedBodyDecoder {
public:
    struct ArchivedClass {
        std::string name;
        std::int64_t version { 0 };
        bool operator==(const ArchivedClass&) const = default;
    };
    using ClassChain = std::vector<ArchivedClass>;
    static constexpr std::size_t maximumSharedStrings = 32;
    static constexpr int maximumChainDepth = 7;

    explicit MessagesAttributedBodyDecoder(std::string_view data) : m_data(data) {}
    std::optional<std::string> decode();

private:
    std::optional<std::int8_t> readByte();
    std::optional<std::int8_t> peekByte() const;
    std::optional<std::string_view> readBytes(std::int64_t count);
    std::optional<std::int64_t> readInteger();
    std::optional<std::string> readSharedString();
    std::optional<ClassChain> readClassChain(int depth);
    std::optional<ClassChain> readObjectClass();

    std::string_view m_data;
    std::size_t m_offset { 0 };
    std::vector<std::string> m_sharedStrings;
    std::int64_t m_referenceCount { 0 };
    std::map<std::int64_t, ClassChain> m_classes;
};

}
