#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Bytes.hpp"

struct sqlite3;

namespace tarnwick::testing {

// Typed-stream blobs of an attributed string holding a plain string, the subset the body decoder reads.
struct TypedStreamOptions {
    // NSMutableAttributedString and NSMutableString chains instead of the immutable ones.
    bool mutableClasses { false };
    // The string object's NSObject class written as a reference to the one read before.
    bool classByReference { false };
    // Attribute runs after the string, which readers ignore.
    bool trailingAttributes { true };
};
std::string typedStreamAttributedString(std::string_view text, const TypedStreamOptions& options = {});

// A Messages database with the tables and columns the reader's statements use.
class MessagesDatabaseBuilder {
public:
    struct Message {
        std::string guid;
        std::optional<std::string> text;
        std::optional<std::string> attributedBody;
        std::string service { "iMessage" };
        std::int64_t handle { 0 };
        std::int64_t date { 0 };
        bool isFromMe { false };
        int itemType { 0 };
        bool isSystemMessage { false };
        bool isEmpty { false };
        std::int64_t dateRetracted { 0 };
        bool isSent { false };
        bool isDelivered { false };
        int error { 0 };
    };

    explicit MessagesDatabaseBuilder(const std::filesystem::path& file);
    ~MessagesDatabaseBuilder();
    MessagesDatabaseBuilder(const MessagesDatabaseBuilder&) = delete;
    MessagesDatabaseBuilder& operator=(const MessagesDatabaseBuilder&) = delete;

    std::int64_t addHandle(const std::string& id);
    std::int64_t addChat(const std::string& guid, const std::string& displayName = "", const std::string& serviceName = "iMessage");
    // With `rowID` the row takes that identifier.
    std::int64_t addMessage(const Message& message, std::optional<std::int64_t> rowID = std::nullopt);
    void join(std::int64_t chat, std::int64_t message);
    void addAttachment(std::int64_t message, const std::string& mimeType, bool isSticker = false);
    void deleteAllMessages();
    void execute(const std::string& sql);

private:
    sqlite3* m_db { nullptr };
};

}
