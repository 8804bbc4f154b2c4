/*
 * Checks keys, nonces and parameters, then hands most of the work to a Backend that a separately
 * loaded module supplies. cryptoBackend() loads that module on first need and keeps the outcome,
 * success or failure, for later calls. SHA-256 runs without the module, and HKDF is put together
 * here from HMAC calls. A missing module shows up in the form the function can return: an error in
 * a Result, empty Bytes from hmac() or the older digests, false from a signature check.
 */
#include "Foundation/Crypto.hpp"

#include <string.h>

#include <atomic>
#include <mutex>
#include <string>

#include "Foundation/CryptoBackend.hpp"
#include "Foundation/Logger.hpp"
#include "Foundation/ModuleBesideExecutable.hpp"
#include "Foundation/Sha256.hpp"

namespace tarnwick::crypto {

namespace {

constexpr std::size_t kGcmNonceSize = 12;
constexpr std::size_t kGcmTagSize = 16;
constexpr std::size_t kP256ScalarSize = 32;
constexpr const char* kModuleMissing = "The crypto module could not be loaded.";

const Logger& log() {
    // Never destroyed: a serial queue may still hash while statics are being destroyed.
    static const Logger* logger = new Logger("com.tarnwick.foundation", "Crypto");
    return *logger;
}

Error cryptoError(CryptoErrorCode code, std::string message) {
    return Error(kErrorDomain, static_cast<long>(code), std::move(message));
}

Error cryptoError(Failure failure) { return cryptoError(failure.code, std::move(failure.message)); }

Error missingModule() { return cryptoError(CryptoErrorCode::failed, kModuleMissing); }

struct Loader {
    std::mutex mutex;
    // Atomic so that cryptoBackend() can read it without the mutex; path and tried are touched
    // only under the mutex.
    std::atomic<Backend*> backend { nullptr };
    // True after the first attempt even if it failed, so a missing module is looked for and logged
    // once, not on every call.
    bool tried { false };
    std::string path;  // empty: the loaded module, or the one beside the executable
};

Loader& loader() {
    static Loader* l = new Loader;
    return *l;
}

Backend* load(const std::string& given) {
    auto entry = moduleEntry(kCryptoModule, kCryptoModuleEntry, given);
    if (!entry) {
        log().error("The crypto module did not load: {}", publicValue(entry.error().message));
        return nullptr;
    }
    using Entry = Backend* (*)();
    // The looked-up address carries no type, so the module's entry must have exactly this
    // signature.
    return reinterpret_cast<Entry>(entry.value())();
}

}

Backend* cryptoBackend() {
    Loader& l = loader();
    // The acquire pairs with the release below, so a thread that sees the pointer also sees the
    // finished backend. Threads that find null meet at the mutex, and those after the first find
    // tried set.
    if (Backend* b = l.backend.load(std::memory_order_acquire)) return b;
    std::lock_guard lock(l.mutex);
    if (!l.tried) {
        l.tried = true;
        l.backend.store(load(l.path), std::memory_order_release);
    }
    return l.backend.load(std::memory_order_acquire);
}

void reloadCryptoModuleForTesting(const std::string& path) {
    Loader& l = loader();
    std::lock_guard lock(l.mutex);
    l.path = path;
    // Clearing tried lets the next cryptoBackend() call load again, this time from path. Keys made
    // earlier go on using their own backend.
    l.tried = false;
    l.backend.store(nullptr, std::memory_order_release);
}

namespace {

Bytes digest(Digest kind, ByteView data) {
    Backend* b = cryptoBackend();
    return b ? b->digest(kind, data) : Bytes();
}

}

Bytes sha256(ByteView data) {
    Sha256 hash;
    hash.update(data.data(), data.size());
    const auto out = hash.finish();
    return Bytes(out.begin(), out.end());
}
Bytes insecureSha1(ByteView data) { return digest(Digest::sha1, data); }
Bytes insecureMd5(ByteView data) { return digest(Digest::md5, data); }

Bytes hmac(HashFunction hash, ByteView key, ByteView message) {
    Backend* b = cryptoBackend();
    return b ? b->hmac(hash, key, message) : Bytes();
}

Result<Bytes> hkdfSha256(ByteView inputKey, ByteView salt, ByteView info, std::size_t outputByteCount) {
    constexpr std::size_t hashLen = 32;
    // The block counter is one byte and starts at 1, so 255 blocks of 32 bytes, 8160 in all, is
    // the most it can number.
    if (outputByteCount > 255 * hashLen)
        return cryptoError(CryptoErrorCode::incorrectParameterSize, "The requested key is too long.");
    if (!cryptoBackend()) return missingModule();
    // An absent salt is a string of zeros as long as the hash, which HMAC pads to anyway.
    const Bytes prk = hmac(HashFunction::sha256, salt, inputKey);
    Bytes out;
    out.reserve(outputByteCount);
    Bytes block;
    for (std::uint8_t counter = 1; out.size() < outputByteCount; ++counter) {
        // Each block hashes the one before it, the info and the counter; the first has no block
        // before it. For 42 bytes the loop runs twice and takes 32, then 10.
        Bytes input = block;
        input.insert(input.end(), info.begin(), info.end());
        input.push_back(counter);
        block = hmac(HashFunction::sha256, prk, input);
        const std::size_t take = std::min(block.size(), outputByteCount - out.size());
        out.insert(out.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(take));
    }
    wipe(block.data(), block.size());
    return out;
}

Result<Bytes> scryptDerive(ByteView password, ByteView salt, std::uint64_t n, std::uint64_t r, std::uint64_t p,
                           std::size_t outputByteCount, std::uint64_t maxMemory) {
    // n must be a power of two, which has one bit set: 16 & 15 is 0, while 12 & 11 is 8.
    if (n < 2 || (n & (n - 1)) != 0 || r == 0 || p == 0 || outputByteCount == 0)
        return cryptoError(CryptoErrorCode::incorrectParameterSize, "The scrypt parameters are not valid.");
    Backend* b = cryptoBackend();
    if (!b) return missingModule();
    Bytes out(outputByteCount);
    if (!b->scrypt(password, salt, n, r, p, maxMemory, out))
        return cryptoError(CryptoErrorCode::incorrectParameterSize, "The scrypt parameters are not valid.");
    return out;
}

void wipe(void* data, std::size_t size) {
    // Unlike memset, explicit_bzero isn't dropped by the compiler when the buffer is never read
    // again.
    if (data && size) explicit_bzero(data, size);
}

Result<Bytes> randomBytes(std::size_t count) {
    Bytes out(count);
    if (count == 0) return out;
    Backend* b = cryptoBackend();
    if (!b || !b->randomBytes(out.data(), count))
        return cryptoError(CryptoErrorCode::failed, "The system could not produce random bytes.");
    return out;
}

bool constantTimeEqual(ByteView a, ByteView b) {
    // Lengths aren't hidden: a mismatch answers at once.
    if (a.size() != b.size()) return false;
    // Every byte is compared whatever the earlier ones held; volatile keeps the compiler from stopping early.
    volatile std::uint8_t difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) difference = difference | (a[i] ^ b[i]);
    return difference == 0;
}

Bytes AesGcmSealedBox::combined() const {
    // The layout is nonce, ciphertext, tag, without stored lengths; fromCombined() relies on the
    // fixed sizes of the two ends.
    Bytes out = nonce;
    out.insert(out.end(), ciphertext.begin(), ciphertext.end());
    out.insert(out.end(), tag.begin(), tag.end());
    return out;
}

Result<AesGcmSealedBox> AesGcmSealedBox::fromCombined(ByteView combined) {
    // 28 bytes is the least, with an empty ciphertext; 40 bytes split into 12, 12 and 16.
    if (combined.size() < kGcmNonceSize + kGcmTagSize)
        return cryptoError(CryptoErrorCode::incorrectParameterSize, "The sealed data is too short.");
    AesGcmSealedBox box;
    box.nonce.assign(combined.begin(), combined.begin() + kGcmNonceSize);
    box.ciphertext.assign(combined.begin() + kGcmNonceSize, combined.end() - kGcmTagSize);
    box.tag.assign(combined.end() - kGcmTagSize, combined.end());
    return box;
}

namespace {
bool isAesKeySize(std::size_t size) { return size == 16 || size == 24 || size == 32; }
}

Result<AesGcmSealedBox> aesGcmSeal(ByteView key, ByteView plaintext, ByteView authenticatedData, ByteView nonce) {
    if (!isAesKeySize(key.size())) return cryptoError(CryptoErrorCode::incorrectKeySize, "The key has the wrong size.");
    AesGcmSealedBox box;
    // An empty nonce asks for a random one. A caller who passes one must not use it twice with the
    // same key, which would break GCM.
    if (nonce.empty()) {
        auto fresh = randomBytes(kGcmNonceSize);
        if (!fresh) return fresh.error();
        box.nonce = std::move(*fresh);
    } else if (nonce.size() == kGcmNonceSize) {
        box.nonce.assign(nonce.begin(), nonce.end());
    } else {
        return cryptoError(CryptoErrorCode::incorrectParameterSize, "The nonce has the wrong size.");
    }
    Backend* b = cryptoBackend();
    if (!b) return missingModule();
    // The box goes in with its nonce set; ciphertext and tag are left for the backend to fill.
    if (!b->aesGcmSeal(key, plaintext, authenticatedData, box))
        return cryptoError(CryptoErrorCode::failed, "The data could not be sealed.");
    return box;
}

Result<Bytes> aesGcmOpen(ByteView key, const AesGcmSealedBox& box, ByteView authenticatedData) {
    if (!isAesKeySize(key.size())) return cryptoError(CryptoErrorCode::incorrectKeySize, "The key has the wrong size.");
    if (box.nonce.size() != kGcmNonceSize || box.tag.size() != kGcmTagSize)
        return cryptoError(CryptoErrorCode::incorrectParameterSize, "The sealed data is malformed.");
    Backend* b = cryptoBackend();
    if (!b) return missingModule();
    Bytes plain;
    // A wrong key, changed data and wrong authenticatedData end in the same error, and plain isn't
    // handed out.
    if (!b->aesGcmOpen(key, box, authenticatedData, plain))
        return cryptoError(CryptoErrorCode::authenticationFailure, "The data could not be authenticated.");
    return plain;
}

// pkey is opaque here and belongs to one backend's code, so signing and publicKey() go through
// that backend even after the module has been loaded anew.
struct P256PrivateKey::Key {
    Backend* backend;  // the one that made the key
    std::shared_ptr<void> pkey;
};

namespace {

// The shared path of the three ways to get a key: make returns null on failure and explains it in
// failure, which becomes the Error.
template <class Make> Result<P256PrivateKey> p256From(Make&& make) {
    Backend* b = cryptoBackend();
    if (!b) return missingModule();
    Failure failure;
    auto key = make(*b, failure);
    if (!key) return cryptoError(std::move(failure));
    return P256PrivateKey(std::make_shared<P256PrivateKey::Key>(P256PrivateKey::Key { b, std::move(key) }));
}

}

Result<P256PrivateKey> P256PrivateKey::fromPem(std::string_view pem) {
    return p256From([&](Backend& b, Failure& f) { return b.p256FromPem(pem, f); });
}

Result<P256PrivateKey> P256PrivateKey::fromPkcs8Der(ByteView der) {
    return p256From([&](Backend& b, Failure& f) { return b.p256FromPkcs8Der(der, f); });
}

Result<P256PrivateKey> P256PrivateKey::generate() {
    return p256From([](Backend& b, Failure& f) { return b.p256Generate(f); });
}

Result<Bytes> P256PrivateKey::signEs256(ByteView message) const {
    auto signature = m_key->backend->p256SignEs256(m_key->pkey.get(), message);
    if (!signature) return cryptoError(CryptoErrorCode::failed, "The message could not be signed.");
    return std::move(*signature);
}

P256PublicKey P256PrivateKey::publicKey() const {
    return P256PublicKey(m_key->backend->p256PublicPoint(m_key->pkey.get()));
}

Result<P256PublicKey> P256PublicKey::fromX963(ByteView point) {
    // An uncompressed point is 0x04 and two 32-byte coordinates, 65 bytes. The backend is asked
    // for only when that shape fits, and a missing one also ends in invalidKey.
    Backend* b = point.size() == 65 && point[0] == 0x04 ? cryptoBackend() : nullptr;
    if (!b || !b->p256IsValidPoint(point))
        return cryptoError(CryptoErrorCode::invalidKey, "The data is not a P-256 public key.");
    return P256PublicKey(Bytes(point.begin(), point.end()));
}

bool P256PublicKey::isValidEs256Signature(ByteView signature, ByteView message) const {
    // The signature is r and s side by side, 32 bytes each, not DER.
    if (signature.size() != 2 * kP256ScalarSize) return false;
    Backend* b = cryptoBackend();
    return b && b->p256IsValidEs256Signature(m_point, signature, message);
}

bool ed25519IsValidSignature(ByteView publicKey, ByteView signature, ByteView message) {
    // Ed25519 sizes are fixed, so a wrong one is refused before the backend is reached.
    if (publicKey.size() != 32 || signature.size() != 64) return false;
    Backend* b = cryptoBackend();
    return b && b->ed25519IsValidSignature(publicKey, signature, message);
}

}
