/*
 * Compares the digests of notification content and request identifiers with fixed values, then
 * checks the receipts that carry these digests, both when made from a live capture and when taken
 * through JSON and back. The content cases and the receipt tests share digest constants, so a
 * change to the hashed layout shows up in both. liveCapture supplies a valid notification, which
 * the receipt tests alter to find what is refused.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>

#include "Foundation/Json.hpp"
#include "Tarnwick/Communication/CommunicationActivity.hpp"
#include "Tarnwick/Communication/NotificationFingerprints.hpp"

namespace tarnwick {
namespace {

// Digests of the layout texts, hashed by sha256sum outside the code, e.g.
// printf '%s' 'tarnwick.notification-content.v1:2:Hi5:there' | sha256sum
constexpr const char* helloWorld = "a1aa07c5dd9392c0e49c60f17b0e72ab5d50adf476fb8162528b4b1649ff0c63";
constexpr const char* hiThere = "205f91b5dc1dede1a813b290956d36751fe327380c3caad5c5c7be0fdf75ffe9";
constexpr const char* helloThere = "f008d8fddfc7ac6391ffa8bdb4ea486af5456753f677f12f47629780158fa2d5";
constexpr const char* requestABC = "263750d1c6a499945a356329f5400832cf7019eb66e3e55f302bf953956eea44";

// Each part is preceded by its length, so "ab" with "c" is laid out as 2:ab1:c and "a" with "bc"
// as 1:a2:bc. Without the lengths both would read abc and share a digest.
TEST(NotificationFingerprints, ContentDigestsOfTheNormalisedLayout) {
    struct Case {
        const char* title;
        const char* body;
        const char* digest;
    };
    // Normalising trims the ends and turns each run of white space into a single space, so "
    // Hello\t\r\nworld " becomes "Hello world". The composed and the combining spelling of an
    // accented letter count as the same text. One of the two parts may be empty.
    const Case cases[] = {
        { "Hi", "there", hiThere },
        { "Hello world", "", helloWorld },
        { "Hello  world", "", helloWorld },
        { "Hello world\n", "", helloWorld },
        { " Hello\t\r\nworld ", "", helloWorld },
        { "Hello\u00a0world", "", helloWorld },  // no-break space is white space
        { "Hello\u3000world\u2028", "", helloWorld },
        { "Hello World", "", "4e156f3848fbc31768cce762f02a843d4a49fbaf6cd8824b929a5b83d913de69" },  // case kept
        { "Caf\u00e9", "x", "14724cdf320e511be07fd4cd6148c7668699067d4c3931824b5ee3f6e3dca850" },
        { "Cafe\u0301", "x", "14724cdf320e511be07fd4cd6148c7668699067d4c3931824b5ee3f6e3dca850" },
        { "", "x", "43d77be237c8c2f84050392e68db104f0edd39f9ea52e9ee88ca315f19b7050e" },
        { " ", " x\n", "43d77be237c8c2f84050392e68db104f0edd39f9ea52e9ee88ca315f19b7050e" },
        { "ab", "c", "51782a8f12ec7a1d0dac6ce5d13403b2aae4958c1c2da34a6d9c892dbbf9ba57" },
        { "a", "bc", "7ae11053da95e80d91641b9975ca93db31f57329915706e406f6256e35886547" },
        { "", "line one\r\nline two", "7f27454d841970974dee5c64828738e399c93638ec2cd64b404d64a0d8dc0219" },
        // A zero-width space is no white space: it stays inside the word.
        { "a\u200bb  c", "", "4caeadd3a35bc4fb0680453942f7e4cb5e25ad3a896946c9cf27e4714d9c7049" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(notificationContentFingerprint(c.title, c.body), c.digest) << c.title << " / " << c.body;

    // When nothing is left of either part there is no digest at all; otherwise all blank
    // notifications would share one and look like the same content.
    for (const auto& [title, body] : { std::pair { "", "" }, { " \n", "\t" }, { "\u2029", "\u00a0" } })
        EXPECT_EQ(notificationContentFingerprint(title, body), std::nullopt) << "no content in '" << title << "'";
}

TEST(NotificationFingerprints, RequestDigestsKeepTheIdentifierAsGiven) {
    struct Case {
        const char* identifier;
        std::optional<std::string> digest;
    };
    // Unlike content, an identifier is not trimmed, so " abc" and "abc" are different requests,
    // though the two spellings of an accent still agree. The live prefix gives no digest even with
    // nothing after it.
    const Case cases[] = {
        { "abc", requestABC },
        { " abc", "e9c3fc14693dcf89e10c6c67fa83af15d6af0ea6f9ec762629847cdd33ae6801" },
        { "Cafe\u0301", "aef42399ca951c310fd46fc51677a10161aeade4a25a7ad2b51543c56857e213" },
        { "Caf\u00e9", "aef42399ca951c310fd46fc51677a10161aeade4a25a7ad2b51543c56857e213" },
        // Only the exact prefix marks a live capture.
        { "Tarnwick.live.1", "3b073ae03659360d3755f00a4a23e70d70b48eab4fae643878fbf94174b7c049" },
        { "tarnwick.live.1234", std::nullopt },
        { "tarnwick.live.", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases) EXPECT_EQ(notificationRequestFingerprint(c.identifier), c.digest) << c.identifier;

    // The empty text's well-known digest: 64 lower-case hexadecimal digits.
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// A capture that qualifies for a receipt. Its bundle identifier has stray white space and capitals
// on purpose, to show that the receipt tidies them.
AppNotificationState liveCapture() {
    AppNotificationState n;
    n.rowID = -1;
    n.identifier = "tarnwick.live.7";
    n.bundleIdentifier = "  Com.Example.Mail\n";
    n.title = "Hello";
    n.body = "there";
    n.deliveredAt = Date::fromTimeIntervalSinceReferenceDate(800000000);
    // A quarter of a second after the delivery, so a test can tell the two dates apart. The
    // fraction is exact in binary, so comparisons and the JSON text need no tolerance.
    n.ingestedAt = Date::fromTimeIntervalSinceReferenceDate(800000000.25);
    n.liveDeliveryID = "live-7";
    return n;
}

TEST(PendingReceipts, OnlyLiveCapturesGiveOne) {
    const auto receipt = NativeNotificationPendingReceipt::fromLiveNotification(liveCapture());
    ASSERT_TRUE(receipt);
    // The bundle comes out trimmed and in lower case, the live identifier gives no request digest,
    // and the date is that of ingestion, not delivery.
    EXPECT_EQ(*receipt, (NativeNotificationPendingReceipt { "com.example.mail", std::nullopt, "live-7",
                                                            Date::fromTimeIntervalSinceReferenceDate(800000000.25),
                                                            helloThere }));

    AppNotificationState withRequest = liveCapture();
    // An ordinary identifier does not rule the capture out, as it still has row -1 and a live
    // delivery; it only adds the request digest.
    withRequest.identifier = "abc";
    withRequest.ingestedAt.reset();
    const auto dated = NativeNotificationPendingReceipt::fromLiveNotification(withRequest);
    ASSERT_TRUE(dated);
    EXPECT_EQ(dated->requestIdentifierFingerprint, requestABC);
    EXPECT_EQ(dated->observedAt, withRequest.deliveredAt) << "the delivery date when it was not ingested apart";

    struct Case {
        const char* name;
        void (*change)(AppNotificationState&);
    };
    // Each entry spoils one aspect of a valid capture, so the refusal can be put down to that
    // alone. Row 0 is already refused. The last two dates are values for which JSON has no number.
    const Case none[] = {
        { "a database row, live identifier and all", [](AppNotificationState& n) { n.rowID = 0; } },
        { "a sample", [](AppNotificationState& n) { n.isPreview = true; } },
        { "mirrored from the phone", [](AppNotificationState& n) { n.origin = AppNotificationOrigin::iPhone; } },
        { "no live delivery", [](AppNotificationState& n) { n.liveDeliveryID.reset(); } },
        { "an empty live delivery", [](AppNotificationState& n) { n.liveDeliveryID = ""; } },
        { "no content", [](AppNotificationState& n) { n.title = " "; n.body = "\n"; } },
        { "a blank bundle", [](AppNotificationState& n) { n.bundleIdentifier = " \t"; } },
        { "a date that is no number",
          [](AppNotificationState& n) { n.ingestedAt = Date { std::numeric_limits<double>::quiet_NaN() }; } },
        { "an infinite date",
          [](AppNotificationState& n) { n.ingestedAt = Date { std::numeric_limits<double>::infinity() }; } },
    };
    for (const auto& c : none) {
        AppNotificationState n = liveCapture();
        c.change(n);
        EXPECT_EQ(NativeNotificationPendingReceipt::fromLiveNotification(n), std::nullopt) << c.name;
    }
}

TEST(PendingReceipts, JsonWithAndWithoutTheRequestFingerprint) {
    NativeNotificationPendingReceipt receipt { "com.example.mail", requestABC, "live-7",
                                               Date::fromTimeIntervalSinceReferenceDate(800000000.25), helloThere };
    // The whole text is compared, so the order of the keys and the way the date is written are
    // part of what is checked.
    const std::string full = std::string(R"({"bundleIdentifier":"com.example.mail","requestIdentifierFingerprint":")")
        + requestABC + R"(","liveDeliveryID":"live-7","observedAt":800000000.25,"contentFingerprint":")" + helloThere
        + "\"}";
    EXPECT_EQ(encodeJson(receipt).value(), full);
    EXPECT_EQ(decodeJson<NativeNotificationPendingReceipt>(full).value(), receipt);

    // A receipt without the request digest leaves the key out instead of writing null.
    receipt.requestIdentifierFingerprint.reset();
    const std::string bare = std::string(R"({"bundleIdentifier":"com.example.mail","liveDeliveryID":"live-7",)")
        + R"("observedAt":800000000.25,"contentFingerprint":")" + helloThere + "\"}";
    EXPECT_EQ(encodeJson(receipt).value(), bare);
    EXPECT_EQ(decodeJson<NativeNotificationPendingReceipt>(bare).value(), receipt);

    // Reading is more lenient than writing: null counts as absent and an unknown key is ignored.
    // The dump also sorts the keys, so their order does not matter when reading.
    auto withNull = nlohmann::json::parse(full);
    withNull["requestIdentifierFingerprint"] = nullptr;
    withNull["future"] = 1;
    EXPECT_EQ(decodeJson<NativeNotificationPendingReceipt>(withNull.dump()).value(), receipt);

    // These four keys are required; the request digest is not listed because it may be absent.
    // Each is first removed and then given the wrong type, a text for the date and a number for
    // the others.
    for (const char* key : { "bundleIdentifier", "liveDeliveryID", "observedAt", "contentFingerprint" }) {
        auto missing = nlohmann::json::parse(full);
        missing.erase(key);
        EXPECT_FALSE(decodeJson<NativeNotificationPendingReceipt>(missing.dump())) << "without " << key;
        auto mistyped = nlohmann::json::parse(full);
        mistyped[key] = key == std::string("observedAt") ? nlohmann::json("soon") : nlohmann::json(7);
        EXPECT_FALSE(decodeJson<NativeNotificationPendingReceipt>(mistyped.dump())) << "mistyped " << key;
    }
}

}
}
