#include "Tarnwick/Communication/CommunicationActivity.hpp"

#include <cmath>

#include "Foundation/JsonEnum.hpp"
#include "Tarnwick/Communication/NotificationFingerprints.hpp"

namespace tarnwick {

namespace {

// Both directions of a notification record, in the order the file keeps its keys.
template <class Self, class Field> void notificationFields(Self& n, Field& field) {
    field("rowID", n.rowID);
    field("identifier", n.identifier);
    field("bundleIdentifier", n.bundleIdentifier);
    field("appName", n.appName);
    field("title", n.title);
    field("contactImageData", n.contactImageData);
    field("body", n.body);
    field("deliveredAt", n.deliveredAt);
    field("isPreview", n.isPreview);
    field("ingestedAt", n.ingestedAt);
    field("origin", n.origin);
    field("liveDeliveryID", n.liveDeliveryID);
}

template <class Self, class Field> void receiptFields(Self& r, Field& field) {
    field("bundleIdentifier", r.bundleIdentifier);
    field("requestIdentifierFingerprint", r.requestIdentifierFingerprint);
    field("liveDeliveryID", r.liveDeliveryID);
    field("observedAt", r.observedAt);
    field("contentFingerprint", r.contentFingerprint);
}

bool isFinite(Date d) { return std::isfinite(d.secondsSince1970); }

}

std::string AppNotificationState::id() const {
    if (liveDeliveryID) return *liveDeliveryID;
    return bundleIdentifier + "|" + std::to_string(rowID) + "|" + identifier;
}

void toJson(JsonWriter& writer, const AppNotificationState& notification) {
    writer.beginObject();
    json_detail::FieldWriter field { writer };
    notificationFields(notification, field);
    writer.endObject();
}

void fromJson(const JsonReader& reader, AppNotificationState& notification) {
    reader.requireObject();
    json_detail::FieldReader field { reader };
    notificationFields(notification, field);
}

Result<AppNotificationState, DecodingError> decodeAppNotificationState(const JsonReader& reader) {
    try {
        return reader.as<AppNotificationState>();
    } catch (const DecodingError& e) {
        return e;
    }
}

std::string communicationActivityID(const CommunicationActivity& activity) {
    if (const auto* m = std::get_if<MessageCommunicationState>(&activity)) return m->messageGUID;
    if (const auto* n = std::get_if<AppNotificationState>(&activity)) return n->id();
    return std::get<CallCommunicationState>(activity).callID;
}

AppNotificationState messagesNotification(const MessageCommunicationState& message) {
    AppNotificationState n;
    n.rowID = message.rowID;
    n.identifier = message.messageGUID;
    n.bundleIdentifier = "com.apple.MobileSMS";
    n.appName = "Messages";
    n.title = message.sender;
    n.contactImageData = message.contactImageData;
    n.body = message.body;
    n.deliveredAt = message.receivedAt;
    return n;
}

std::optional<std::string> nativeNotificationStateID(const std::optional<CommunicationActivity>& activity) {
    if (!activity) return std::nullopt;
    if (const auto* n = std::get_if<AppNotificationState>(&*activity)) {
        if (n->isPreview) return std::nullopt;
        return n->id();
    }
    if (const auto* m = std::get_if<MessageCommunicationState>(&*activity)) {
        if (m->isPreview) return std::nullopt;
        return messagesNotification(*m).id();
    }
    return std::nullopt;
}

std::optional<std::string> nativeBannerStateIDToDisarm(const std::optional<CommunicationActivity>& previous,
                                                       const std::optional<CommunicationActivity>& next) {
    auto before = nativeNotificationStateID(previous);
    if (!before) return std::nullopt;
    if (nativeNotificationStateID(next) == before) return std::nullopt;
    return before;
}

std::optional<NativeNotificationPendingReceipt> NativeNotificationPendingReceipt::fromLiveNotification(
    const AppNotificationState& n) {
    if (n.rowID >= 0 || n.isPreview || n.origin) return std::nullopt;
    if (!n.liveDeliveryID || n.liveDeliveryID->empty()) return std::nullopt;
    auto content = notificationContentFingerprint(n.title, n.body);
    if (!content) return std::nullopt;
    std::string bundle = fingerprintBundle(n.bundleIdentifier);
    if (bundle.empty()) return std::nullopt;
    const Date observed = n.historyDate();
    if (!isFinite(observed)) return std::nullopt;
    return NativeNotificationPendingReceipt { std::move(bundle), notificationRequestFingerprint(n.identifier),
                                              *n.liveDeliveryID, observed, std::move(*content) };
}

void toJson(JsonWriter& writer, const NativeNotificationPendingReceipt& receipt) {
    writer.beginObject();
    json_detail::FieldWriter field { writer };
    receiptFields(receipt, field);
    writer.endObject();
}

void fromJson(const JsonReader& reader, NativeNotificationPendingReceipt& receipt) {
    reader.requireObject();
    json_detail::FieldReader field { reader };
    receiptFields(receipt, field);
}

}
