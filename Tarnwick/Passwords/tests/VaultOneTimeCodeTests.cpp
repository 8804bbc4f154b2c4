/*
 * Checks one-time codes against published test vectors, then at the edges of their settings and of
 * time. One helper builds the generator with the vectors' seeds, and the tests change its digits
 * or period before asking for a code at a fixed time, so no test depends on the clock. An answer
 * carries both the text and the seconds left in its step, or is empty.
 */
#include <gtest/gtest.h>

#include "Tarnwick/Passwords/VaultRecords.hpp"

namespace tarnwick {
namespace {

// The seed grows with the hash: 20 bytes for SHA-1, 32 for SHA-256 and 64 for SHA-512. One shared
// seed would not reproduce the vectors.
VaultTOTP rfcCode(VaultTOTP::Algorithm algorithm) {
    const char* seed = algorithm == VaultTOTP::Algorithm::sha1     ? "12345678901234567890"
                       : algorithm == VaultTOTP::Algorithm::sha256 ? "12345678901234567890123456789012"
                                                                   : "1234567890123456789012345678901234567890"
                                                                     "123456789012345678901234";
    return VaultTOTP { bytesOf(seed), 30, 8, algorithm, std::nullopt, std::nullopt };
}

TEST(VaultOneTimeCode, ReproducesThePublishedVectorsWithTheSecondsLeft) {
    using A = VaultTOTP::Algorithm;
    struct Case {
        double t;
        A algorithm;
        const char* code;
    };
    const std::vector<Case> cases {
        { 59, A::sha1, "94287082" },          { 59, A::sha256, "46119246" },
        { 59, A::sha512, "90693936" },        { 1111111109, A::sha1, "07081804" },
        { 1111111109, A::sha256, "68084774" }, { 1111111109, A::sha512, "25091201" },
        { 1111111111, A::sha1, "14050471" },  { 1111111111, A::sha256, "67062674" },
        { 1111111111, A::sha512, "99943326" }, { 1234567890, A::sha1, "89005924" },
        { 1234567890, A::sha256, "91819424" }, { 1234567890, A::sha512, "93441116" },
        { 2000000000, A::sha1, "69279037" },  { 2000000000, A::sha256, "90698825" },
        { 2000000000, A::sha512, "38618901" }, { 20000000000, A::sha1, "65353130" },
        { 20000000000, A::sha256, "77737706" }, { 20000000000, A::sha512, "47863826" },
    };
    for (const auto& c : cases) {
        auto code = rfcCode(c.algorithm).code(Date::fromTimeIntervalSince1970(c.t));
        ASSERT_TRUE(code) << c.t;
        EXPECT_EQ(code->text, c.code) << c.t;
        // At 1111111111 the remainder is 1, so 29 seconds are left; at 1234567890 it is 0, which
        // gives a full 30 and not 0.
        EXPECT_EQ(code->secondsRemaining, 30 - static_cast<std::int64_t>(c.t) % 30) << c.t;
    }
}

TEST(VaultOneTimeCode, DigitsAndPeriodsAreBroughtIntoRange) {
    auto totp = rfcCode(VaultTOTP::Algorithm::sha1);
    const Date t = Date::fromTimeIntervalSince1970(59);
    // Digits are held between 4 and 10, so 3 gives the last four digits and 12 gives ten.
    totp.digits = 3;
    EXPECT_EQ(totp.code(t)->text, "7082");
    totp.digits = 12;
    EXPECT_EQ(totp.code(t)->text.size(), 10u);
    totp.digits = 10;
    EXPECT_EQ(totp.code(t)->text, "1094287082");  // the whole 31-bit value
    totp.digits = 6;
    EXPECT_EQ(totp.code(t)->text, "287082");
    // A period of zero can't be used as a divisor, so zero and negative periods must be replaced
    // before the step is worked out.
    for (std::int64_t period : { 0, -30 }) {
        totp.period = period;
        EXPECT_EQ(totp.code(Date::fromTimeIntervalSince1970(59.5))->secondsRemaining, 1);
    }
    totp.period = 30;
    // The fraction is dropped: 59.5 counts as 59, which leaves 1 second, and 60 opens the next
    // step.
    EXPECT_EQ(totp.code(Date::fromTimeIntervalSince1970(59.5))->secondsRemaining, 1);
    EXPECT_EQ(totp.code(Date::fromTimeIntervalSince1970(60))->secondsRemaining, 30);
    EXPECT_NE(totp.code(Date::fromTimeIntervalSince1970(59.5))->text, totp.code(Date::fromTimeIntervalSince1970(60))->text);
}

TEST(VaultOneTimeCode, LeftPadsAndGivesNothingBefore1970) {
    // This vector's value has fewer than eight digits.
    auto totp = rfcCode(VaultTOTP::Algorithm::sha1);
    totp.digits = 8;
    EXPECT_EQ(totp.code(Date::fromTimeIntervalSince1970(1111111109))->text, "07081804");
    EXPECT_FALSE(totp.code(Date::fromTimeIntervalSince1970(-1)));
    // Cutting -0.5 to a whole number would give 0, a valid time, so the sign has to be tested
    // before the fraction is dropped.
    EXPECT_FALSE(totp.code(Date::fromTimeIntervalSince1970(-0.5)));
    EXPECT_TRUE(totp.code(Date::fromTimeIntervalSince1970(0)));
}

}
}
