#include "Foundation/Crypto.hpp"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <cstring>
#include <string>

namespace tarnwick::crypto {

namespace {

template <class T, void (*Free)(T*)> struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using PKey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, Deleter<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>>;
using PKeyCtx = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using EcdsaSig = std::unique_ptr<ECDSA_SIG, Deleter<ECDSA_SIG, ECDSA_SIG_free>>;
using Pkcs8 = std::unique_ptr<PKCS8_PRIV_KEY_INFO, Deleter<PKCS8_PRIV_KEY_INFO, PKCS8_PRIV_KEY_INFO_free>>;
using ParamBld = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>>;

constexpr std::size_t kGcmNonceSize = 12;
constexpr std::size_t kGcmTagSize = 16;
constexpr std::size_t kP256ScalarSize = 32;
constexpr const char* kP256Group = "prime256v1";

// Failures leave entries on OpenSSL's per-thread queue; later calls must not see them.
Error cryptoError(CryptoErrorCode code, std::string message) {
    ERR_clear_error();
    return Error(kErrorDomain, static_cast<long>(code), std::move(message));
}

// OpenSSL takes non-null pointers even for empty input.
const unsigned char* ptr(ByteView v) {
    static const unsigned char empty = 0;
    return v.empty() ? &empty : v.data();
}

Bytes digest(const EVP_MD* md, ByteView data) {
    Bytes out(static_cast<std::size_t>(EVP_MD_get_size(md)));
    unsigned int len = 0;
    EVP_Digest(ptr(data), data.size(), out.data(), &len, md, nullptr);
    out.resize(len);
    return out;
}

const EVP_MD* mdOf(HashFunction hash) {
    switch (hash) {
    case HashFunction::sha1: return EVP_sha1();
    case HashFunction::sha256: return EVP_sha256();
    case HashFunction::sha512: return EVP_sha512();
    }
    return EVP_sha256();
}

const EVP_CIPHER* gcmFor(std::size_t keySize) {
    switch (keySize) {
    case 16: return EVP_aes_128_gcm();
    case 24: return EVP_aes_192_gcm();
    case 32: return EVP_aes_256_gcm();
    default: return nullptr;
    }
}

bool isP256(const EVP_PKEY* key) {
    if (!key || !EVP_PKEY_is_a(key, "EC")) return false;
    char group[64] = {};
    std::size_t len = 0;
    return EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &len) == 1
        && std::string_view(group, len) == kP256Group;
}

// Never prompts for a passphrase on a terminal: an encrypted key is simply not readable.
int noPassphrase(char*, int, int, void*) { return -1; }

}

// SHA-256 by OpenSSL's direct functions (deprecated in 3.0, still kept), not a fetched digest: the island
// hashes a track's key as it draws at rest, and the first fetch loads OpenSSL's configuration and providers,
// 2 MB resident.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
Bytes sha256(ByteView data) {
    Bytes out(SHA256_DIGEST_LENGTH);
    SHA256_CTX ctx;
    SHA256_Init(&ctx);
    SHA256_Update(&ctx, ptr(data), data.size());
    SHA256_Final(out.data(), &ctx);
    return out;
}
#pragma GCC diagnostic pop
Bytes insecureSha1(ByteView data) { return digest(EVP_sha1(), data); }
Bytes insecureMd5(ByteView data) { return digest(EVP_md5(), data); }

Bytes hmac(HashFunction hash, ByteView key, ByteView message) {
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int len = 0;
    HMAC(mdOf(hash), ptr(key), static_cast<int>(key.size()), ptr(message), message.size(), out.data(), &len);
    out.resize(len);
    return out;
}

Result<Bytes> hkdfSha256(ByteView inputKey, ByteView salt, ByteView info, std::size_t outputByteCount) {
    constexpr std::size_t hashLen = 32;
    if (outputByteCount > 255 * hashLen)
        return cryptoError(CryptoErrorCode::incorrectParameterSize, "The requested key is too long.");
    // An absent salt is a string of zeros as long as the hash, which HMAC pads to anyway.
    const Bytes prk = hmac(HashFunction::sha256, salt, inputKey);
    Bytes out;
    out.reserve(outputByteCount);
    Bytes block;
    for (std::uint8_t counter = 1; out.size() < outputByteCount; ++counter) {
        Bytes input = block;
        input.insert(input.end(), info.begin(), info.end());
        input.push_back(counter);
        block = hmac(HashFunction::sha256, prk, input);
        const std::size_t take = std::min(block.size(), outputByteCount - out.size());
        out.insert(out.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(take));
    }
    OPENSSL_cleanse(block.data(), block.size());
    return out;
}

Result<Bytes> scryptDerive(ByteView password, ByteView salt, std::uint64_t n, std::uint64_t r, std::uint64_t p,
                           std::size_t outputByteCount, std::uint64_t maxMemory) {
    if (n < 2 || (n & (n - 1)) != 0 || r == 0 || p == 0 || outputByteCount == 0)
        return cryptoError(CryptoErrorCode::incorrectParameterSize, "The scrypt parameters are not valid.");
    Bytes out(outputByteCount);
    static const char empty = 0;
    const char* pass = password.empty() ? &empty : reinterpret_cast<const char*>(password.data());
    const unsigned char* saltBytes = salt.empty() ? reinterpret_cast<const unsigned char*>(&empty) : salt.data();
    if (EVP_PBE_scrypt(pass, password.size(), saltBytes, salt.size(), n, r, p, maxMemory, out.data(), out.size()) != 1) {
        ERR_clear_error();
        return cryptoError(CryptoErrorCode::incorrectParameterSize, "The scrypt parameters are not valid.");
    }
    return out;
}

void wipe(void* data, std::size_t size) {
    if (data && size) OPENSSL_cleanse(data, size);
}

Result<Bytes> randomBytes(std::size_t count) {
    Bytes out(count);
    if (count > 0 && RAND_bytes(out.data(), static_cast<int>(count)) != 1)
        return cryptoError(CryptoErrorCode::failed, "The system could not produce random bytes.");
    return out;
}

bool constantTimeEqual(ByteView a, ByteView b) {
    return a.size() == b.size() && CRYPTO_memcmp(ptr(a), ptr(b), a.size()) == 0;
}

Bytes AesGcmSealedBox::combined() const {
    Bytes out = nonce;
    out.insert(out.end(), ciphertext.begin(), ciphertext.end());
    out.insert(out.end(), tag.begin(), tag.end());
    return out;
}

Result<AesGcmSealedBox> AesGcmSealedBox::fromCombined(ByteView combined) {
    if (combined.size() < kGcmNonceSize + kGcmTagSize)
        return cryptoError(CryptoErrorCode::incorrectParameterSize, "The sealed data is too short.");
    AesGcmSealedBox box;
    box.nonce.assign(combined.begin(), combined.begin() + kGcmNonceSize);
    box.ciphertext.assign(combined.begin() + kGcmNonceSize, combined.end() - kGcmTagSize);
    box.tag.assign(combined.end() - kGcmTagSize, combined.end());
    return box;
}

Result<AesGcmSealedBox> aesGcmSeal(ByteView key, ByteView plaintext, ByteView authenticatedData, ByteView nonce) {
    const EVP_CIPHER* cipher = gcmFor(key.size());
    if (!cipher) return cryptoError(CryptoErrorCode::incorrectKeySize, "The key has the wrong size.");
    AesGcmSealedBox box;
    if (nonce.empty()) {
        auto fresh = randomBytes(kGcmNonceSize);
        if (!fresh) return fresh.error();
        box.nonce = std::move(*fresh);
    } else if (nonce.size() == kGcmNonceSize) {
        box.nonce.assign(nonce.begin(), nonce.end());
    } else {
        return cryptoError(CryptoErrorCode::incorrectParameterSize, "The nonce has the wrong size.");
    }
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    box.ciphertext.resize(plaintext.size() + 16);
    box.tag.resize(kGcmTagSize);
    int len = 0, total = 0;
    const bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, key.data(), box.nonce.data()) == 1
        && (authenticatedData.empty()
            || EVP_EncryptUpdate(ctx.get(), nullptr, &len, authenticatedData.data(),
                                 static_cast<int>(authenticatedData.size())) == 1)
        && EVP_EncryptUpdate(ctx.get(), box.ciphertext.data(), &len, ptr(plaintext),
                             static_cast<int>(plaintext.size())) == 1
        && (total = len, EVP_EncryptFinal_ex(ctx.get(), box.ciphertext.data() + total, &len) == 1)
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagSize, box.tag.data()) == 1;
    if (!ok) return cryptoError(CryptoErrorCode::failed, "The data could not be sealed.");
    box.ciphertext.resize(static_cast<std::size_t>(total + len));
    return box;
}

Result<Bytes> aesGcmOpen(ByteView key, const AesGcmSealedBox& box, ByteView authenticatedData) {
    const EVP_CIPHER* cipher = gcmFor(key.size());
    if (!cipher) return cryptoError(CryptoErrorCode::incorrectKeySize, "The key has the wrong size.");
    if (box.nonce.size() != kGcmNonceSize || box.tag.size() != kGcmTagSize)
        return cryptoError(CryptoErrorCode::incorrectParameterSize, "The sealed data is malformed.");
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    Bytes plain(box.ciphertext.size() + 16);
    Bytes tag = box.tag;
    int len = 0, total = 0;
    const bool set = ctx && EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, key.data(), box.nonce.data()) == 1
        && (authenticatedData.empty()
            || EVP_DecryptUpdate(ctx.get(), nullptr, &len, authenticatedData.data(),
                                 static_cast<int>(authenticatedData.size())) == 1)
        && EVP_DecryptUpdate(ctx.get(), plain.data(), &len, ptr(box.ciphertext),
                             static_cast<int>(box.ciphertext.size())) == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagSize, tag.data()) == 1;
    total = len;
    if (!set || EVP_DecryptFinal_ex(ctx.get(), plain.data() + total, &len) != 1) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return cryptoError(CryptoErrorCode::authenticationFailure, "The data could not be authenticated.");
    }
    plain.resize(static_cast<std::size_t>(total + len));
    return plain;
}

struct P256PrivateKey::Key {
    PKey pkey;
};

namespace {

Result<P256PrivateKey> wrapP256(EVP_PKEY* raw) {
    PKey key(raw);
    if (!isP256(key.get())) return cryptoError(CryptoErrorCode::invalidKey, "The key is not a P-256 private key.");
    return P256PrivateKey(std::make_shared<P256PrivateKey::Key>(P256PrivateKey::Key { std::move(key) }));
}

PKey p256PublicFromPoint(ByteView point) {
    ParamBld bld(OSSL_PARAM_BLD_new());
    if (!bld || OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, kP256Group, 0) != 1
        || OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()) != 1)
        return nullptr;
    Params params(OSSL_PARAM_BLD_to_param(bld.get()));
    PKeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* raw = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1
        || EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
        return nullptr;
    return PKey(raw);
}

}

Result<P256PrivateKey> P256PrivateKey::fromPem(std::string_view pem) {
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    EVP_PKEY* raw = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassphrase, nullptr) : nullptr;
    if (!raw) return cryptoError(CryptoErrorCode::invalidKey, "The text is not a PEM private key.");
    return wrapP256(raw);
}

Result<P256PrivateKey> P256PrivateKey::fromPkcs8Der(ByteView der) {
    const unsigned char* p = der.data();
    Pkcs8 info(der.empty() ? nullptr : d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(der.size())));
    EVP_PKEY* raw = info && p == der.data() + der.size() ? EVP_PKCS82PKEY(info.get()) : nullptr;
    if (!raw) return cryptoError(CryptoErrorCode::invalidKey, "The data is not a PKCS#8 private key.");
    return wrapP256(raw);
}

Result<P256PrivateKey> P256PrivateKey::generate() {
    EVP_PKEY* raw = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    if (!raw) return cryptoError(CryptoErrorCode::failed, "A P-256 key could not be made.");
    return wrapP256(raw);
}

Result<Bytes> P256PrivateKey::signEs256(ByteView message) const {
    MdCtx ctx(EVP_MD_CTX_new());
    std::size_t derLen = 0;
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, m_key->pkey.get()) != 1
        || EVP_DigestSign(ctx.get(), nullptr, &derLen, ptr(message), message.size()) != 1)
        return cryptoError(CryptoErrorCode::failed, "The message could not be signed.");
    Bytes der(derLen);
    if (EVP_DigestSign(ctx.get(), der.data(), &derLen, ptr(message), message.size()) != 1)
        return cryptoError(CryptoErrorCode::failed, "The message could not be signed.");
    const unsigned char* p = der.data();
    EcdsaSig sig(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(derLen)));
    if (!sig) return cryptoError(CryptoErrorCode::failed, "The message could not be signed.");
    Bytes raw(2 * kP256ScalarSize);
    BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), raw.data(), kP256ScalarSize);
    BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), raw.data() + kP256ScalarSize, kP256ScalarSize);
    return raw;
}

P256PublicKey P256PrivateKey::publicKey() const {
    Bytes point(65);
    std::size_t len = 0;
    EVP_PKEY_get_octet_string_param(m_key->pkey.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size(), &len);
    point.resize(len);
    return P256PublicKey(std::move(point));
}

Result<P256PublicKey> P256PublicKey::fromX963(ByteView point) {
    if (point.size() != 65 || point[0] != 0x04 || !p256PublicFromPoint(point))
        return cryptoError(CryptoErrorCode::invalidKey, "The data is not a P-256 public key.");
    return P256PublicKey(Bytes(point.begin(), point.end()));
}

bool P256PublicKey::isValidEs256Signature(ByteView signature, ByteView message) const {
    if (signature.size() != 2 * kP256ScalarSize) return false;
    PKey key = p256PublicFromPoint(m_point);
    EcdsaSig sig(ECDSA_SIG_new());
    if (!key || !sig) return false;
    BIGNUM* r = BN_bin2bn(signature.data(), kP256ScalarSize, nullptr);
    BIGNUM* s = BN_bin2bn(signature.data() + kP256ScalarSize, kP256ScalarSize, nullptr);
    if (!r || !s || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        return false;
    }
    unsigned char* der = nullptr;
    const int derLen = i2d_ECDSA_SIG(sig.get(), &der);
    if (derLen <= 0) return false;
    MdCtx ctx(EVP_MD_CTX_new());
    const bool valid = ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1
        && EVP_DigestVerify(ctx.get(), der, static_cast<std::size_t>(derLen), ptr(message), message.size()) == 1;
    OPENSSL_free(der);
    if (!valid) ERR_clear_error();
    return valid;
}

bool ed25519IsValidSignature(ByteView publicKey, ByteView signature, ByteView message) {
    if (publicKey.size() != 32 || signature.size() != 64) return false;
    PKey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()));
    MdCtx ctx(EVP_MD_CTX_new());
    const bool valid = key && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1
        && EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), ptr(message), message.size()) == 1;
    if (!valid) ERR_clear_error();
    return valid;
}

}
