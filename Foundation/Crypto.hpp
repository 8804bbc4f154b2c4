#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "Foundation/Bytes.hpp"
#include "Foundation/Result.hpp"

namespace tarnwick::crypto {

using ByteView = std::span<const std::uint8_t>;
inline ByteView view(std::string_view s) { return { reinterpret_cast<const std::uint8_t*>(s.data()), s.size() }; }

inline constexpr const char* kErrorDomain = "tarnwick.crypto";
enum class CryptoErrorCode { incorrectKeySize = 1, incorrectParameterSize, authenticationFailure, invalidKey, failed };

Bytes sha256(ByteView data);
inline Bytes sha256(std::string_view text) { return sha256(view(text)); }
// SHA-1 is no protection; only for values that a protocol fixes (the WebSocket accept key).
Bytes insecureSha1(ByteView data);
inline Bytes insecureSha1(std::string_view text) { return insecureSha1(view(text)); }
// MD5 is no protection; only for identifiers that other systems compute with it.
Bytes insecureMd5(ByteView data);
inline Bytes insecureMd5(std::string_view text) { return insecureMd5(view(text)); }

enum class HashFunction { sha1, sha256, sha512 };
Bytes hmac(HashFunction hash, ByteView key, ByteView message);
inline Bytes hmac(HashFunction hash, ByteView key, std::string_view message) { return hmac(hash, key, view(message)); }

// HKDF with SHA-256 (extract then expand); at most 255 × 32 bytes.
Result<Bytes> hkdfSha256(ByteView inputKey, ByteView salt, ByteView info, std::size_t outputByteCount);

// scrypt (RFC 7914): `n` a power of two above 1; OpenSSL refuses parameters that need more than `maxMemory`
// bytes (0 takes its default of 32 MiB).
Result<Bytes> scryptDerive(ByteView password, ByteView salt, std::uint64_t n, std::uint64_t r, std::uint64_t p,
                           std::size_t outputByteCount, std::uint64_t maxMemory = 0);

// Overwrites the bytes in a way the compiler keeps.
void wipe(void* data, std::size_t size);
inline void wipe(Bytes& bytes) { wipe(bytes.data(), bytes.size()); bytes.clear(); }

// Secure random bytes from the system's generator.
Result<Bytes> randomBytes(std::size_t count);

// Equal length and content, in time that depends only on the length.
bool constantTimeEqual(ByteView a, ByteView b);

// An AES-GCM sealed box: a 12-byte nonce, the ciphertext and a 16-byte tag.
struct AesGcmSealedBox {
    Bytes nonce;
    Bytes ciphertext;
    Bytes tag;

    // nonce ‖ ciphertext ‖ tag
    Bytes combined() const;
    static Result<AesGcmSealedBox> fromCombined(ByteView combined);
};

// Seals under a 128-, 192- or 256-bit key with a fresh random nonce (or the one given, of 12 bytes).
Result<AesGcmSealedBox> aesGcmSeal(ByteView key, ByteView plaintext, ByteView authenticatedData = {},
                                   ByteView nonce = {});
// A wrong key, a changed byte or other authenticated data give authenticationFailure.
Result<Bytes> aesGcmOpen(ByteView key, const AesGcmSealedBox& box, ByteView authenticatedData = {});

class P256PublicKey;

// A P-256 signing key for ES256.
class P256PrivateKey {
public:
    // "-----BEGIN PRIVATE KEY-----" (PKCS#8) or "-----BEGIN EC PRIVATE KEY-----" text.
    static Result<P256PrivateKey> fromPem(std::string_view pem);
    // PKCS#8 DER.
    static Result<P256PrivateKey> fromPkcs8Der(ByteView der);
    static Result<P256PrivateKey> generate();

    // ECDSA with SHA-256 over the message, as raw r ‖ s (64 bytes).
    Result<Bytes> signEs256(ByteView message) const;
    Result<Bytes> signEs256(std::string_view message) const { return signEs256(view(message)); }
    P256PublicKey publicKey() const;

    struct Key;
    explicit P256PrivateKey(std::shared_ptr<Key> key) : m_key(std::move(key)) {}

private:
    std::shared_ptr<Key> m_key;
};

class P256PublicKey {
public:
    // The uncompressed point 04 ‖ x ‖ y (65 bytes).
    static Result<P256PublicKey> fromX963(ByteView point);
    Bytes x963Representation() const { return m_point; }
    // A raw r ‖ s signature of SHA-256 over the message.
    bool isValidEs256Signature(ByteView signature, ByteView message) const;

private:
    explicit P256PublicKey(Bytes point) : m_point(std::move(point)) {}
    friend class P256PrivateKey;
    Bytes m_point;
};

// Ed25519 with a 32-byte public key and a 64-byte signature; anything malformed is invalid.
bool ed25519IsValidSignature(ByteView publicKey, ByteView signature, ByteView message);

}
