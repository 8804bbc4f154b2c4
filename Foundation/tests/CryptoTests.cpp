#include <gtest/gtest.h>

#include <string>

#include "Foundation/Crypto.hpp"
#include "Foundation/CryptoBackend.hpp"
#include "Foundation/Logger.hpp"
#include "Foundation/Sha256.hpp"

using namespace tarnwick;
using namespace tarnwick::crypto;

namespace {

Bytes fromHex(std::string_view hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(std::uint8_t(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

Bytes repeated(std::uint8_t byte, std::size_t count) { return Bytes(count, byte); }

Bytes counting(std::uint8_t from, std::uint8_t to) {
    Bytes out;
    for (int b = from; b <= to; ++b) out.push_back(std::uint8_t(b));
    return out;
}

const char* const kPkcs8Pem = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgqbtqmF9Yv59siGOI
2jrUMiF50j84YpVuM53ZVrV1b6ChRANCAATirXoY4Kggx31sg4hmjVMeBfF0ulXq
MQHVjHjNXemhPK0SKlRyGOP6zHiXtwLVzR87zfNKXMXP8pbYYkr7CgJg
-----END PRIVATE KEY-----
)";

const char* const kSec1Pem = R"(-----BEGIN EC PRIVATE KEY-----
MHcCAQEEIKm7aphfWL+fbIhjiNo61DIhedI/OGKVbjOd2Va1dW+goAoGCCqGSM49
AwEHoUQDQgAE4q16GOCoIMd9bIOIZo1THgXxdLpV6jEB1Yx4zV3poTytEipUchjj
+sx4l7cC1c0fO83zSlzFz/KW2GJK+woCYA==
-----END EC PRIVATE KEY-----
)";

const char* const kPkcs8DerBase64 =
    "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgqbtqmF9Yv59siGOI2jrUMiF50j84YpVuM53ZVrV1b6ChRANCAATirXoY4Kgg"
    "x31sg4hmjVMeBfF0ulXqMQHVjHjNXemhPK0SKlRyGOP6zHiXtwLVzR87zfNKXMXP8pbYYkr7CgJg";

// The public point of the key above.
const char* const kPublicPoint = "04e2ad7a18e0a820c77d6c8388668d531e05f174ba55ea3101d58c78cd5de9a13cad122a547218e3facc7897"
                                 "b702d5cd1f3bcdf34a5cc5cff296d8624afb0a0260";

}

TEST(Crypto, DigestsMatchPublishedValues) {
    EXPECT_EQ(hexString(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hexString(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hexString(sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");  // two blocks
    EXPECT_EQ(hexString(sha256(std::string(1000000, 'a'))),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    EXPECT_EQ(hexString(insecureMd5("")), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(hexString(insecureMd5("abc")), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Crypto, HmacMatchesPublishedVectors) {
    struct Case {
        HashFunction hash;
        Bytes key;
        std::string message;
        const char* expected;
    } cases[] = {
        { HashFunction::sha1, repeated(0x0b, 20), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00" },
        { HashFunction::sha1, bytesOf("Jefe"), "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79" },
        { HashFunction::sha256, repeated(0x0b, 20), "Hi There",
          "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7" },
        { HashFunction::sha256, bytesOf("Jefe"), "what do ya want for nothing?",
          "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843" },
        // A key longer than the block is hashed first.
        { HashFunction::sha256, repeated(0xaa, 131), "Test Using Larger Than Block-Size Key - Hash Key First",
          "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54" },
        { HashFunction::sha512, repeated(0x0b, 20), "Hi There",
          "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f"
          "1702e696c203a126854" },
        { HashFunction::sha512, repeated(0xaa, 131), "Test Using Larger Than Block-Size Key - Hash Key First",
          "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f3526b56d037e05f2598bd0fd2215d6a1e5295e64f73f63f"
          "0aec8b915a985d786598" },
    };
    for (const auto& c : cases) EXPECT_EQ(hexString(hmac(c.hash, c.key, c.message)), c.expected) << c.message;
}

TEST(Crypto, HkdfMatchesPublishedVectors) {
    struct Case {
        Bytes ikm, salt, info;
        std::size_t length;
        const char* expected;
    } cases[] = {
        { repeated(0x0b, 22), counting(0x00, 0x0c), counting(0xf0, 0xf9), 42,
          "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865" },
        { counting(0x00, 0x4f), counting(0x60, 0xaf), counting(0xb0, 0xff), 82,
          "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e590e09da3275600c2f"
          "09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87" },
        { repeated(0x0b, 22), {}, {}, 42,
          "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8" },
    };
    for (const auto& c : cases) {
        auto okm = hkdfSha256(c.ikm, c.salt, c.info, c.length);
        ASSERT_TRUE(okm.ok());
        EXPECT_EQ(hexString(*okm), c.expected);
    }
    EXPECT_EQ(hkdfSha256(repeated(1, 16), {}, {}, 255 * 32)->size(), 255u * 32);
    EXPECT_FALSE(hkdfSha256(repeated(1, 16), {}, {}, 255 * 32 + 1).ok());
}

TEST(Crypto, AesGcmMatchesPublishedVectors) {
    const Bytes plaintext = fromHex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e24"
                                    "49a6b525b16aedf5aa0de657ba637b39");
    const Bytes aad = fromHex("feedfacedeadbeeffeedfacedeadbeefabaddad2");
    const Bytes nonce = fromHex("cafebabefacedbaddecaf888");
    struct Case {
        Bytes key, plaintext, aad, nonce;
        const char* ciphertext;
        const char* tag;
    } cases[] = {
        { repeated(0, 16), {}, {}, repeated(0, 12), "", "58e2fccefa7e3061367f1d57a4e7455a" },
        { repeated(0, 16), repeated(0, 16), {}, repeated(0, 12), "0388dace60b6a392f328c2b971b2fe78",
          "ab6e47d42cec13bdf53a67b21257bddf" },
        { fromHex("feffe9928665731c6d6a8f9467308308"), plaintext, aad, nonce,
          "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e21d514b25466931c7d8f6a5aac84aa051ba30b396a0a"
          "ac973d58e091",
          "5bc94fbc3221a5db94fae95ae7121a47" },
        { fromHex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308"), plaintext, aad, nonce,
          "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba"
          "7a0abcc9f662",
          "76fc6ece0f4e1768cddf8853bb2d551b" },
    };
    for (const auto& c : cases) {
        auto box = aesGcmSeal(c.key, c.plaintext, c.aad, c.nonce);
        ASSERT_TRUE(box.ok());
        EXPECT_EQ(hexString(box->ciphertext), c.ciphertext);
        EXPECT_EQ(hexString(box->tag), c.tag);
        auto opened = aesGcmOpen(c.key, *box, c.aad);
        ASSERT_TRUE(opened.ok());
        EXPECT_EQ(*opened, c.plaintext);
    }
}

TEST(Crypto, AesGcmCombinedFormRoundTripsAndRejectsTampering) {
    const Bytes key = *randomBytes(32);
    const Bytes secret = bytesOf("correct horse battery staple");
    auto box = aesGcmSeal(key, secret);
    ASSERT_TRUE(box.ok());
    const Bytes combined = box->combined();
    ASSERT_EQ(combined.size(), 12 + secret.size() + 16);
    EXPECT_NE(aesGcmSeal(key, secret)->nonce, box->nonce);  // a fresh nonce each time

    auto reread = AesGcmSealedBox::fromCombined(combined);
    ASSERT_TRUE(reread.ok());
    EXPECT_EQ(*aesGcmOpen(key, *reread), secret);

    auto failsToAuthenticate = [](const Result<Bytes>& r) {
        return !r.ok() && r.error().code == long(CryptoErrorCode::authenticationFailure);
    };
    for (std::size_t i : { std::size_t(0), std::size_t(12), combined.size() - 1 }) {
        Bytes tampered = combined;
        tampered[i] ^= 0x01;
        EXPECT_TRUE(failsToAuthenticate(aesGcmOpen(key, *AesGcmSealedBox::fromCombined(tampered)))) << i;
    }
    Bytes otherKey = key;
    otherKey[0] ^= 0x80;
    EXPECT_TRUE(failsToAuthenticate(aesGcmOpen(otherKey, *reread)));
    EXPECT_TRUE(failsToAuthenticate(aesGcmOpen(key, *reread, bytesOf("context"))));

    EXPECT_FALSE(AesGcmSealedBox::fromCombined(Bytes(27)).ok());
    EXPECT_EQ(aesGcmSeal(Bytes(20), secret).error().code, long(CryptoErrorCode::incorrectKeySize));
    EXPECT_EQ(aesGcmSeal(key, secret, {}, Bytes(8)).error().code, long(CryptoErrorCode::incorrectParameterSize));
}

TEST(Crypto, Es256KeysLoadFromEveryFormAndSignRawSignatures) {
    const std::string message = "eyJhbGciOiJFUzI1NiJ9.e30";
    auto der = base64::decode(kPkcs8DerBase64);
    ASSERT_TRUE(der.has_value());
    for (auto key : { P256PrivateKey::fromPem(kPkcs8Pem), P256PrivateKey::fromPem(kSec1Pem),
                      P256PrivateKey::fromPkcs8Der(*der) }) {
        ASSERT_TRUE(key.ok());
        const P256PublicKey pub = key->publicKey();
        EXPECT_EQ(hexString(pub.x963Representation()), kPublicPoint);
        auto sig = key->signEs256(message);
        ASSERT_TRUE(sig.ok());
        ASSERT_EQ(sig->size(), 64u);
        EXPECT_TRUE(pub.isValidEs256Signature(*sig, view(message)));
        EXPECT_FALSE(pub.isValidEs256Signature(*sig, view(message + " ")));
        Bytes flipped = *sig;
        flipped[40] ^= 0x01;
        EXPECT_FALSE(pub.isValidEs256Signature(flipped, view(message)));
    }
}

// Made by another signer: r ‖ s must be in that order and s, whose top bit is set, padded to 32 bytes.
TEST(Crypto, Es256AcceptsASignatureMadeElsewhere) {
    auto pub = P256PublicKey::fromX963(fromHex(kPublicPoint));
    ASSERT_TRUE(pub.ok());
    const Bytes sig = fromHex("753C1BF9FA4EAA619561B4F2769899899E84D30E7C15115B73DF63CADDB88F19"
                              "BB5F3A82C9A020B364F828B687EEC672F13016340C982150566CC157C9B06F19");
    EXPECT_TRUE(pub->isValidEs256Signature(sig, view("eyJhbGciOiJFUzI1NiJ9.e30")));
    Bytes swapped(sig.begin() + 32, sig.end());
    swapped.insert(swapped.end(), sig.begin(), sig.begin() + 32);
    EXPECT_FALSE(pub->isValidEs256Signature(swapped, view("eyJhbGciOiJFUzI1NiJ9.e30")));
    EXPECT_FALSE(pub->isValidEs256Signature(Bytes(sig.begin(), sig.end() - 1), view("eyJhbGciOiJFUzI1NiJ9.e30")));
}

TEST(Crypto, RejectsKeysThatAreNotP256PrivateKeys) {
    const char* const ed25519 = "-----BEGIN PRIVATE KEY-----\nMC4CAQAwBQYDK2VwBCIEIPdA9ErZm5UV0M4JpSaPmhc2t0RQBbqv8f7Dpq129/Eo\n"
                                "-----END PRIVATE KEY-----\n";
    const char* const p384 = R"(-----BEGIN PRIVATE KEY-----
MIG2AgEAMBAGByqGSM49AgEGBSuBBAAiBIGeMIGbAgEBBDBjzTqKZwDPZBslLXgR
rSoHcVUQRon9yHFtMDNfsCh9w+VggsOF9KamA8Uz5FaWrMKhZANiAASy390kmFqH
iRCbZe5P4SwmB+I1DggnBq4CG9dEATk4jlJS9AUD5yPd2okcDOLy+SKo67g/WmSa
ovx304uapV/tOM1OGrbi8iLMr64n9KrUXIlT0jast726+smzaK+e+LQ=
-----END PRIVATE KEY-----
)";
    // Encrypted keys are refused, never prompted for.
    const char* const encrypted = R"(-----BEGIN ENCRYPTED PRIVATE KEY-----
MIHsMFcGCSqGSIb3DQEFDTBKMCkGCSqGSIb3DQEFDDAcBAgXNDEnwpnAagICCAAw
DAYIKoZIhvcNAgkFADAdBglghkgBZQMEASoEELaMvgmLdIvYKspR06qPeRsEgZDC
vGVgzMOffSdfMnkzf6N+LwEGGi4d7ktD2kvzX55Sj82KXL65Sb81BYX85IkSEpek
GHN7Ehnk4mVyxoBajmRzPvaZKAZv5ectgdBkIXscTAhE3cCEC5iHX2WTpcVprdB5
i6o70u8llNrGusc/JYzwngsXQSyUQ5TS2hCwD4paQNW0bY6WpAps2TZHEE1lzkg=
-----END ENCRYPTED PRIVATE KEY-----
)";
    for (const char* pem : { ed25519, p384, encrypted, "", "not a key",
                             "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n" }) {
        auto key = P256PrivateKey::fromPem(pem);
        ASSERT_FALSE(key.ok()) << pem;
        EXPECT_EQ(key.error().code, long(CryptoErrorCode::invalidKey));
    }
    Bytes der = *base64::decode(kPkcs8DerBase64);
    EXPECT_FALSE(P256PrivateKey::fromPkcs8Der(Bytes(der.begin(), der.end() - 1)).ok());
    der.push_back(0);
    EXPECT_FALSE(P256PrivateKey::fromPkcs8Der(der).ok());
    EXPECT_FALSE(P256PrivateKey::fromPkcs8Der(Bytes {}).ok());
    Bytes offCurve = fromHex(kPublicPoint);
    offCurve[64] ^= 0x01;
    EXPECT_FALSE(P256PublicKey::fromX963(offCurve).ok());
}

TEST(Crypto, Ed25519VerifiesPublishedVectors) {
    struct Case {
        const char* publicKey;
        const char* message;
        const char* signature;
    } cases[] = {
        { "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
          "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bb"
          "e24655141438e7a100b" },
        { "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
          "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302"
          "aeeb00d291612bb0c00" },
        { "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
          "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed"
          "28dc027beceea1ec40a" },
    };
    for (const auto& c : cases) {
        const Bytes pk = fromHex(c.publicKey), msg = fromHex(c.message), sig = fromHex(c.signature);
        EXPECT_TRUE(ed25519IsValidSignature(pk, sig, msg)) << c.publicKey;
        Bytes longer = msg;
        longer.push_back(0);
        EXPECT_FALSE(ed25519IsValidSignature(pk, sig, longer));
        Bytes bad = sig;
        bad[0] ^= 0x01;
        EXPECT_FALSE(ed25519IsValidSignature(pk, bad, msg));
        EXPECT_FALSE(ed25519IsValidSignature(Bytes(pk.begin(), pk.end() - 1), sig, msg));
        EXPECT_FALSE(ed25519IsValidSignature(pk, Bytes(sig.begin(), sig.end() - 1), msg));
    }
}

TEST(Crypto, RandomBytesAndConstantTimeComparison) {
    auto a = randomBytes(32), b = randomBytes(32);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(a->size(), 32u);
    EXPECT_NE(*a, *b);
    EXPECT_TRUE(randomBytes(0)->empty());
    EXPECT_TRUE(constantTimeEqual(*a, *a));
    EXPECT_FALSE(constantTimeEqual(*a, *b));
    EXPECT_FALSE(constantTimeEqual(*a, ByteView(a->data(), 31)));
    EXPECT_TRUE(constantTimeEqual(Bytes {}, Bytes {}));
}

TEST(Crypto, ScryptMatchesPublishedVectorsAndRefusesBadParameters) {
    auto empty = scryptDerive({}, {}, 16, 1, 1, 64);
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(hexString(*empty), "77d6576238657b203b19ca42c18a0497f16b4844e3074ae8dfdffa3fede21442"
                                 "fcd0069ded0948f8326a753a0fc81f17e8d3e0fb2e0d3628cf35e20c38d18906");
    auto salted = scryptDerive(view("password"), view("NaCl"), 1024, 8, 16, 64);
    ASSERT_TRUE(salted.ok());
    EXPECT_EQ(hexString(*salted), "fdbabe1c9d3472007856e7190d01e9fe7c6ad7cbc8237830e77376634b373162"
                                  "2eaf30d92e22a3886ff109279d9830dac727afb94a83ee6d8360cbdfa2cc0640");
    EXPECT_FALSE(scryptDerive(view("p"), view("s"), 1000, 8, 1, 32).ok());  // not a power of two
    EXPECT_FALSE(scryptDerive(view("p"), view("s"), 1u << 20, 8, 1, 32, 1u << 20).ok());  // over the memory cap
}

// OpenSSL is a module that the app loads on its first call. Without it each operation fails as on a crypto
// error and the log says why once; SHA-256, constant-time comparison and wiping need no module.
TEST(Crypto, WithoutTheModuleEveryOperationFailsCleanlyAndTheLogSaysSoOnce) {
    LogCapture log;
    reloadCryptoModuleForTesting("/nonexistent/tarnwick-crypto.so");
    struct Restore {
        ~Restore() { reloadCryptoModuleForTesting(""); }
    } restore;
    const Bytes key(32, 7);
    const auto isFailure = [](const auto& result) {
        return !result.ok() && result.error().domain == kErrorDomain
            && result.error().code == long(CryptoErrorCode::failed);
    };
    EXPECT_TRUE(isFailure(randomBytes(16)));
    EXPECT_TRUE(isFailure(aesGcmSeal(key, view("secret"))));
    EXPECT_TRUE(isFailure(aesGcmSeal(key, view("secret"), {}, Bytes(12, 1))));
    EXPECT_TRUE(isFailure(aesGcmOpen(key, AesGcmSealedBox { Bytes(12), Bytes(4), Bytes(16) })));
    EXPECT_TRUE(isFailure(hkdfSha256(key, {}, {}, 32)));
    EXPECT_TRUE(isFailure(scryptDerive(view("p"), view("s"), 16, 1, 1, 32)));
    EXPECT_TRUE(isFailure(P256PrivateKey::generate()));
    EXPECT_TRUE(isFailure(P256PrivateKey::fromPem(kPkcs8Pem)));
    EXPECT_FALSE(P256PublicKey::fromX963(fromHex(kPublicPoint)).ok());
    EXPECT_FALSE(ed25519IsValidSignature(Bytes(32), Bytes(64), view("m")));
    EXPECT_TRUE(insecureMd5(view("abc")).empty());
    EXPECT_TRUE(hmac(HashFunction::sha256, key, view("m")).empty());
    EXPECT_EQ(hexString(sha256(view("abc"))), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_TRUE(constantTimeEqual(key, key));
    std::size_t reports = 0;
    for (const auto& message : log.messages()) reports += message.find("crypto module did not load") != std::string::npos;
    EXPECT_EQ(reports, 1u);
}

TEST(Crypto, OurOwnSha256MatchesTheModuleAtEveryLengthAndSplit) {
    Bytes data;
    for (std::size_t n = 0; n < 300; ++n) {
        data.push_back(std::uint8_t(n * 131 + 7));
        Sha256 pieces;
        for (std::size_t at = 0; at < data.size();) {
            const std::size_t take = std::min<std::size_t>(1 + (at * 37 + n) % 70, data.size() - at);
            pieces.update(data.data() + at, take);
            at += take;
        }
        const auto ours = pieces.finish();
        ASSERT_EQ(Bytes(ours.begin(), ours.end()), cryptoBackend()->digest(Digest::sha256, data)) << n << " bytes";
    }
}
