#include <gtest/gtest.h>

#include <set>
#include <string>

#include "TarnwickKit/IslandPairingPayload.hpp"
#include "TarnwickKit/IslandRelayConfig.hpp"

using namespace tarnwick;

namespace {
const std::string kCode = "ABCD1234EFGH5678";
const std::string kRoom = "d10f69c57e73f04edca586dc94af863b";  // first half of SHA-256("tarnwick.relay.v1" + code)
Url url(const char* text) { return Url::parse(text).value(); }
}

TEST(IslandRelayConfig, NormalisesCodes) {
    const struct { std::string in, out; } cases[] = {
        { "abcd-ilo5 efgh-1234", "ABCD1105EFGH1234" },
        { "ab\tcd", "AB\tCD" },
        { "", "" },
        { "uuuu", "UUUU" },
        { "straße", "STRASSE" },
        { "ABCD1105EFGH1234", "ABCD1105EFGH1234" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IslandRelayConfig::normalizedToken(c.in), c.out) << c.in;
        EXPECT_EQ(IslandRelayConfig::normalizedToken(c.out), c.out) << c.out;
    }
}

TEST(IslandRelayConfig, FormatsCodesForDisplay) {
    EXPECT_EQ(IslandRelayConfig::formatForDisplay("abcdefg"), "ABCDEFG");
    EXPECT_EQ(IslandRelayConfig::formatForDisplay("abcd-efgh"), "ABCD-EFGH");
    EXPECT_EQ(IslandRelayConfig::formatForDisplay("ABCDEFGHJK"), "ABCD-EFGH-JK");
    EXPECT_EQ(IslandRelayConfig::formatForDisplay(kCode), "ABCD-1234-EFGH-5678");
}

TEST(IslandRelayConfig, GeneratesCodesFromTheAlphabet) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string code = IslandRelayConfig::generateToken();
        ASSERT_EQ(code.size(), 16u);
        EXPECT_EQ(code.find_first_not_of(IslandRelayConfig::alphabet), std::string::npos) << code;
        EXPECT_EQ(IslandRelayConfig::normalizedToken(code), code);
        seen.insert(code);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(IslandRelayConfig, RecognisesLegacyCodes) {
    EXPECT_TRUE(IslandRelayConfig::isLegacyCode("123456"));
    EXPECT_TRUE(IslandRelayConfig::isLegacyCode("١٢٣٤"));
    EXPECT_FALSE(IslandRelayConfig::isLegacyCode("123456789"));
    EXPECT_FALSE(IslandRelayConfig::isLegacyCode(""));
    EXPECT_FALSE(IslandRelayConfig::isLegacyCode("12a456"));
    EXPECT_FALSE(IslandRelayConfig::isLegacyCode("123-456"));
}

TEST(IslandRelayConfig, DerivesRoomAndAdmissionToken) {
    EXPECT_EQ(IslandRelayConfig::roomID(kCode), kRoom);
    EXPECT_EQ(IslandRelayConfig::roomID("abcd-1234-efgh-5678"), kRoom);
    EXPECT_EQ(IslandRelayConfig::roomID("abcd 1234 efgh 5678"), kRoom);

    const std::string key(32, 'k');
    const std::string token = "8b45f999b7876ec4dfeac6a6b590b7945a84e92cc1d4ee8dc04d65d351cf7870";
    EXPECT_EQ(IslandRelayConfig::admissionToken(key, kCode), token);
    EXPECT_EQ(IslandRelayConfig::admissionToken("  " + key + "\n", kCode), token);
    EXPECT_EQ(IslandRelayConfig::admissionToken(std::string(31, 'k'), kCode), std::nullopt);
    EXPECT_EQ(IslandRelayConfig::admissionToken(std::string(32, ' '), kCode), std::nullopt);
    EXPECT_EQ(IslandRelayConfig::admissionToken(std::nullopt, kCode), std::nullopt);
    EXPECT_TRUE(IslandRelayConfig::admissionToken(std::string(16, 'k') + "ééééééééé", kCode));  // 34 bytes, 25 characters

    EXPECT_EQ(IslandRelayConfig::normalizedAdmissionToken(" " + std::string(64, 'A') + "\n"), std::string(64, 'a'));
    EXPECT_EQ(IslandRelayConfig::normalizedAdmissionToken(std::string(63, 'a')), std::nullopt);
    EXPECT_EQ(IslandRelayConfig::normalizedAdmissionToken(std::string(65, 'a')), std::nullopt);
    EXPECT_EQ(IslandRelayConfig::normalizedAdmissionToken(std::string(63, 'a') + "g"), std::nullopt);
    EXPECT_EQ(IslandRelayConfig::normalizedAccessKey("  "), std::nullopt);
    EXPECT_EQ(IslandRelayConfig::normalizedAccessKey(" k "), "k");
}

TEST(IslandRelayConfig, BuildsTheRoomURL) {
    const struct { const char* base; const char* out; } cases[] = {
        { "wss://relay.example/", "wss://relay.example/r/d10f69c57e73f04edca586dc94af863b?role=host" },
        { "wss://relay.example", "wss://relay.example/r/d10f69c57e73f04edca586dc94af863b?role=host" },
        { "wss://relay.example/base///?x=1&y=2", "wss://relay.example/base/r/d10f69c57e73f04edca586dc94af863b?role=host" },
        { "ws://u@relay.example:8080/a/#frag", "ws://u@relay.example:8080/a/r/d10f69c57e73f04edca586dc94af863b?role=host#frag" },
    };
    for (const auto& c : cases) {
        const auto u = IslandRelayConfig::url(url(c.base), kCode, RelayRole::host);
        ASSERT_TRUE(u) << c.base;
        EXPECT_EQ(u->absoluteString(), c.out);
    }
    EXPECT_EQ(IslandRelayConfig::url(url("wss://r.example"), kCode, RelayRole::client)->query(), "role=client");
}

TEST(IslandRelayConfig, RequestAuthorisesWithAValueDerivedFromTheCodeNeverTheCodeItself) {
    const auto plain = IslandRelayConfig::request(url("wss://r.example"), "abcd-1234-efgh-5678", RelayRole::client, std::nullopt);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->timeoutInterval, 60);
    ASSERT_EQ(plain->headers.size(), 1u);
    EXPECT_EQ(plain->header("Authorization"), "Bearer Z9c2rXc0TqMOmHPmjPK2kfwDEre8qBlCx6Q0hkerzHI");
    EXPECT_EQ(plain->header("Authorization")->find(kCode), std::string::npos);

    const auto admitted = IslandRelayConfig::request(url("wss://r.example"), kCode, RelayRole::host, std::string(64, 'F'));
    EXPECT_EQ(admitted->header("X-Tarnwick-Relay-Admission"), std::string(64, 'f'));
    EXPECT_EQ(admitted->header("Authorization"), plain->header("Authorization"));
    const auto badToken = IslandRelayConfig::request(url("wss://r.example"), kCode, RelayRole::host, "nope");
    EXPECT_EQ(badToken->headers.size(), 1u);
}

TEST(IslandSecurity, DerivesOnePreSharedKeyPerCode) {
    const auto p = IslandSecurity::parameters(kCode);
    EXPECT_TRUE(p.usesTLS);
    EXPECT_EQ(hexString(p.preSharedKey), "856c6f0e6918bad767695dd3a601b8e65de98a1c7970b22194f8fc03bd03e388");
    EXPECT_EQ(p.identity, bytesOf("tarnwick.link.v1"));
    EXPECT_EQ(p.cipherSuite, 0x00A8);
    const auto other = IslandSecurity::parameters("ABCD1234EFGH5679");
    EXPECT_NE(other.preSharedKey, p.preSharedKey);
    EXPECT_EQ(other.identity, p.identity);

    IslandSecurity::encrypted = false;
    EXPECT_FALSE(IslandSecurity::parameters(kCode).usesTLS);
    IslandSecurity::encrypted = true;
}

TEST(IslandPairingPayload, LinkRoundTripsWithItemsInOrder) {
    const IslandPairingPayload payload("abcd-efgh-1234", url("wss://relay.example/a?b=1"), std::string(64, 'C'), "Ana’s Mac & co");
    EXPECT_EQ(payload.code, "ABCDEFGH1234");
    EXPECT_EQ(payload.admissionToken, std::string(64, 'c'));
    const auto link = payload.url();
    ASSERT_TRUE(link);
    const auto items = link->queryItems().value();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].name, "code");
    EXPECT_EQ(items[1].name, "relay");
    EXPECT_EQ(items[2].name, "proof");
    EXPECT_EQ(items[3].name, "name");
    EXPECT_TRUE(link->absoluteString().starts_with("tarnwick://pair?code=ABCDEFGH1234&relay=wss"));
    EXPECT_EQ(IslandPairingPayload::fromURL(*link), payload);

    const IslandPairingPayload unnamed("ABCDEFGH", std::nullopt, std::nullopt, "");
    EXPECT_EQ(unnamed.url()->absoluteString(), "tarnwick://pair?code=ABCDEFGH");
}

TEST(IslandPairingPayload, ReadsLinksByItsRules) {
    const auto read = [](const char* text) { return IslandPairingPayload::fromURL(url(text)); };
    EXPECT_TRUE(read("TARNWICK://PAIR?code=ABCDEF"));
    EXPECT_FALSE(read("tarnwick://pairing?code=ABCDEF"));
    EXPECT_FALSE(read("other://pair?code=ABCDEF"));
    EXPECT_FALSE(read("tarnwick://pair"));
    EXPECT_FALSE(read("tarnwick://pair?code=ABCDE"));
    EXPECT_FALSE(read("tarnwick://pair?code=ABC_DEF"));
    EXPECT_FALSE(read("tarnwick://pair?code&code=ABCDEF"));
    EXPECT_EQ(read("tarnwick://pair?code=abcd-efgh")->code, "ABCDEFGH");
    EXPECT_EQ(read("tarnwick://pair?code=%20abcdef%0A")->code, "ABCDEF");
    EXPECT_EQ(read(("tarnwick://pair?code=" + std::string(40, 'A')).c_str())->code, std::string(40, 'A'));
    EXPECT_EQ(read("tarnwick://pair?code=ABCDEF&relay=https%3A%2F%2Fr.example")->relayBaseURL, std::nullopt);
    EXPECT_EQ(read("tarnwick://pair?code=ABCDEF&relay=not%20a%20url")->relayBaseURL, std::nullopt);
    EXPECT_EQ(read("tarnwick://pair?code=ABCDEF&relay=ws%3A%2F%2Fr.example%3A80")->relayBaseURL, url("ws://r.example:80"));
    EXPECT_EQ(read("tarnwick://pair?code=ABCDEF&proof=short")->admissionToken, std::nullopt);
    EXPECT_EQ(read("tarnwick://pair?code=ABCDEF&name=%20Mac%20")->deviceName, "Mac");
    EXPECT_EQ(read("tarnwick://pair?code=ABCDEF&name=%20")->deviceName, std::nullopt);
}

TEST(IslandPairingPayload, RefusesLinksWithControlCharactersInTheirValues) {
    const std::string proof(64, 'a');
    for (const std::string& query : std::vector<std::string> { "code=ABC%00DEF", "code=ABCDEF%00", "code=ABCDEF&proof=" + proof + "%00",
                                     "code=ABCDEF&name=Mac%00Evil", "code=ABCDEF&name=Mac%1B%5B2J", "code=ABCDEF&name=A%7FB",
                                     "code=ABCDEF&name=A%C2%85B" }) {
        EXPECT_EQ(IslandPairingPayload::fromURL(url(("tarnwick://pair?" + query).c_str())), std::nullopt) << query;
        EXPECT_EQ(IslandPairingPayload::fromScanned("tarnwick://pair?" + query), std::nullopt) << query;
    }
    EXPECT_EQ(IslandPairingPayload::fromURL(url("tarnwick://pair?code=ABCDEF&name=Ana%E2%80%99s%20Mac"))->deviceName,
              "Ana\u2019s Mac");
}

TEST(IslandPairingPayload, ReadsScannedLinksAndBareCodes) {
    EXPECT_EQ(IslandPairingPayload::fromScanned("  abcd-efgh-1234 \n")->code, "ABCDEFGH1234");
    EXPECT_EQ(IslandPairingPayload::fromScanned("abcd efgh"), std::nullopt);
    EXPECT_EQ(IslandPairingPayload::fromScanned(std::string(33, 'A')), std::nullopt);
    EXPECT_TRUE(IslandPairingPayload::fromScanned(std::string(32, 'A')));
    EXPECT_EQ(IslandPairingPayload::fromScanned("abc"), std::nullopt);
    EXPECT_EQ(IslandPairingPayload::fromScanned("abc.def"), std::nullopt);
    const IslandPairingPayload full("ABCDEFGH", url("wss://r.example"), std::string(64, 'a'), "Mac");
    EXPECT_EQ(IslandPairingPayload::fromScanned(" " + full.url()->absoluteString() + "\n"), full);
}

TEST(IslandPairingPayload, AcceptsOnlyTheCodeAlphabetAfterNormalising) {
    // Scanned and linked, the same verdict; every accepted code makes a link that reads back.
    const struct { const char* raw; std::optional<std::string> code; } cases[] = {
        { "abcd-efgh", "ABCDEFGH" },
        { "oil-abc", "011ABC" },
        { "stra\u00DFe", "STRASSE" },       // ß upper-cases to two letters of the alphabet
        { "\u0390abcde", std::nullopt },    // ΐ upper-cases to three code points, none in it
        { "\u00E9abcde", std::nullopt },    // é
        { "abcde\u0661", std::nullopt },    // an Arabic-Indic digit is a number, not one of ours
        { "\u212Aabcde", std::nullopt },    // the Kelvin sign
        { "abc_def", std::nullopt },
    };
    for (const auto& c : cases) {
        const auto scanned = IslandPairingPayload::fromScanned(c.raw);
        const auto linked = IslandPairingPayload::fromURL(
            url(("tarnwick://pair?code=" + Url::percentEncodeQueryValue(c.raw)).c_str()));
        EXPECT_EQ(scanned ? std::optional(scanned->code) : std::nullopt, c.code) << c.raw;
        EXPECT_EQ(linked ? std::optional(linked->code) : std::nullopt, c.code) << c.raw;
        if (scanned) EXPECT_EQ(IslandPairingPayload::fromURL(*scanned->url()), scanned) << c.raw;
    }
}
