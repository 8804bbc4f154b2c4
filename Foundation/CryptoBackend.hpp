#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/Crypto.hpp"

namespace tarnwick {
struct TransportSecurity;
}

namespace tarnwick::crypto {

// What the crypto module (tarnwick-crypto.so) does with OpenSSL, which a resting app never calls: the module is
// loaded on the first call (cryptoBackend), so OpenSSL is not mapped before. Standard and header-only types
// alone cross it, so the module takes no symbol from the program that loads it.

struct Failure {
    CryptoErrorCode code { CryptoErrorCode::failed };
    std::string message;
};

enum class Digest { md5, sha1, sha256, sha512 };

// A SHA-256 fed in pieces (a file's contents).
class StreamingDigest {
public:
    virtual ~StreamingDigest() = default;
    virtual void update(const void* data, std::size_t size) = 0;
    virtual void finish(std::uint8_t* out32) = 0;
};

// One TLS session over a connected socket, driven by the connection's readiness events.
class TlsSession {
public:
    enum class Step { done, wantRead, wantWrite, ended, failed };
    virtual ~TlsSession() = default;
    virtual void attach(int fd, bool accepting) = 0;
    // done once the handshake is complete; failed with the reason in `error`.
    virtual Step handshake(std::string& error) = 0;
    // done with `count` bytes moved; ended when the peer closed its side (reads only).
    virtual Step read(std::uint8_t* buffer, std::size_t size, std::size_t& count, std::string& error) = 0;
    virtual Step write(const std::uint8_t* data, std::size_t size, std::size_t& count, std::string& error) = 0;
    virtual std::string protocol() const = 0;
    virtual std::uint16_t cipherSuite() const = 0;
};

class Backend {
public:
    virtual ~Backend() = default;

    virtual Bytes digest(Digest kind, ByteView data) = 0;
    virtual std::unique_ptr<StreamingDigest> sha256Stream() = 0;
    virtual Bytes hmac(HashFunction hash, ByteView key, ByteView message) = 0;
    virtual bool scrypt(ByteView password, ByteView salt, std::uint64_t n, std::uint64_t r, std::uint64_t p,
                        std::uint64_t maxMemory, Bytes& out) = 0;
    virtual bool randomBytes(std::uint8_t* out, std::size_t count) = 0;
    // The box's nonce is set; its ciphertext and tag are filled.
    virtual bool aesGcmSeal(ByteView key, ByteView plaintext, ByteView authenticatedData, AesGcmSealedBox& box) = 0;
    virtual bool aesGcmOpen(ByteView key, const AesGcmSealedBox& box, ByteView authenticatedData, Bytes& plain) = 0;

    // A P-256 private key the backend holds, or a failure.
    virtual std::shared_ptr<void> p256FromPem(std::string_view pem, Failure& failure) = 0;
    virtual std::shared_ptr<void> p256FromPkcs8Der(ByteView der, Failure& failure) = 0;
    virtual std::shared_ptr<void> p256Generate(Failure& failure) = 0;
    virtual std::optional<Bytes> p256SignEs256(const void* key, ByteView message) = 0;
    virtual Bytes p256PublicPoint(const void* key) = 0;
    virtual bool p256IsValidPoint(ByteView point) = 0;
    virtual bool p256IsValidEs256Signature(ByteView point, ByteView signature, ByteView message) = 0;
    virtual bool ed25519IsValidSignature(ByteView publicKey, ByteView signature, ByteView message) = 0;

    virtual std::unique_ptr<TlsSession> makeTls(const TransportSecurity& security, bool server, std::string& error) = 0;
};

inline constexpr const char* kCryptoModule = "tarnwick-crypto.so";
inline constexpr const char* kCryptoModuleEntry = "tarnwickCryptoBackend";

// The module's backend, loaded once (from beside the executable, unless the program links it); null when the
// module cannot be loaded, which is logged once and makes every operation fail as on a crypto error.
Backend* cryptoBackend();

// Tests: the next call loads the module at `path` (empty: as at start), once more.
void reloadCryptoModuleForTesting(const std::string& path);

}
