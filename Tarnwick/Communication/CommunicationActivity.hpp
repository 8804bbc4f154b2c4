#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "Foundation/Bytes.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/Result.hpp"

namespace tarnwick {

class JsonReader;
class JsonWriter;
struct DecodingError;

// All records compare field by field, bytes by content.

struct MessageCommunicationState {
    std::int64_t rowID { 0 };
    std::string messageGUID;
    // Non-empty when the message can be answered.
    std::string chatGUID;
    std::string sender;
    std::optional<Bytes> contactImageData;
    std::string body;
    std::string service;
    Date receivedAt;
    bool isPreview { false };
    bool operator==(const MessageCommunicationState&) const = default;
};

// Where a notification came from when that is not this computer.
enum class AppNotificationOrigin { iPhone };

template <class E> struct RawCases;
template <> struct RawCases<AppNotificationOrigin> {
    static constexpr std::string_view typeName = "AppNotificationOrigin";
    static constexpr std::array values { std::pair { AppNotificationOrigin::iPhone, std::string_view("iPhone") } };
};

struct AppNotificationState {
    // The database row; -1 for a notification taken in live from its banner, any negative value for one
    // that is no database row.
    std::int64_t rowID { 0 };
    std::string identifier;
    std::string bundleIdentifier;
    std::string appName;
    std::string title;
    std::optional<Bytes> contactImageData;
    std::string body;
    Date deliveredAt;
    bool isPreview { false };
    // When the island took it in; absent in records made before it was kept.
    std::optional<Date> ingestedAt;
    std::optional<AppNotificationOrigin> origin;
    std::optional<std::string> liveDeliveryID;
    bool operator==(const AppNotificationState&) const = default;

    // The state identifier: the live delivery identifier, else "bundle|row|identifier" with nothing escaped.
    std::string id() const;
    // The date the history keeps it by.
    Date historyDate() const { return ingestedAt.value_or(deliveredAt); }
};

// The record's JSON object, keys in declared order, absent optionals left out.
void toJson(JsonWriter& writer, const AppNotificationState& notification);
// Throws the decoding error of a missing required key, a wrong type or an unknown origin; null optionals
// read as absent and unknown keys are ignored.
void fromJson(const JsonReader& reader, AppNotificationState& notification);
// One record of a document, its failure caught, so that a reader can go on with the next one.
Result<AppNotificationState, DecodingError> decodeAppNotificationState(const JsonReader& reader);

struct CallCommunicationState {
    enum class Phase { ringing, active, ended };

    std::string callID;
    Phase phase { Phase::ringing };
    std::string caller;
    std::string subtitle;
    bool isVideo { false };
    std::optional<Bytes> contactImageData;
    std::optional<Date> startedAt;
    std::optional<Date> endedAt;
    bool isMuted { false };
    bool isPreview { false };
    bool showsVideoPane { false };
    bool operator==(const CallCommunicationState&) const = default;
};

// The one message, notification or call the islands show. Equal when the same case holds equal payloads.
using CommunicationActivity = std::variant<MessageCommunicationState, AppNotificationState, CallCommunicationState>;

// The card identity: a message's GUID, a notification's state identifier, a call's identifier, unprefixed.
std::string communicationActivityID(const CommunicationActivity& activity);

// The notification the Messages application posts for a message.
AppNotificationState messagesNotification(const MessageCommunicationState& message);

// The state identifier of the system notification an activity stands for: a notification's own, a
// message's Messages notification's; none for samples, calls and no activity.
std::optional<std::string> nativeNotificationStateID(const std::optional<CommunicationActivity>& activity);
// The previous activity's state identifier when the next one has none or another one.
std::optional<std::string> nativeBannerStateIDToDisarm(const std::optional<CommunicationActivity>& previous,
                                                       const std::optional<CommunicationActivity>& next);

// A notification delivered live, kept with the history until its database record pairs with it.
struct NativeNotificationPendingReceipt {
    // Trimmed and in lower case; never empty.
    std::string bundleIdentifier;
    std::optional<std::string> requestIdentifierFingerprint;
    // The receipt's identity.
    std::string liveDeliveryID;
    Date observedAt;
    std::string contentFingerprint;
    bool operator==(const NativeNotificationPendingReceipt&) const = default;

    // The receipt of a live capture; none for database rows, samples, mirrored notifications, an empty
    // bundle, no content or a date that is not finite.
    static std::optional<NativeNotificationPendingReceipt> fromLiveNotification(const AppNotificationState& n);
};

void toJson(JsonWriter& writer, const NativeNotificationPendingReceipt& receipt);
void fromJson(const JsonReader& reader, NativeNotificationPendingReceipt& receipt);

}
