// The crypto module: Foundation's digests, ciphers, keys and TLS with OpenSSL (CryptoBackend.hpp).
#include "Foundation/CryptoBackend.hpp"
#include "Foundation/TcpConnection.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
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
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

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

constexpr std::size_t kGcmTagSize = 16;
constexpr std::size_t kP256ScalarSize = 32;
constexpr const char* kP256Group = "prime256v1";

// OpenSSL takes non-null pointers even for empty input.
const unsigned char* ptr(ByteView v) {
    static const unsigned char empty = 0;
    return v.empty() ? &empty : v.data();
}

// Failures leave entries on OpenSSL's per-thread queue; later calls must not see them.
template <class T> T cleared(T value) {
    ERR_clear_error();
    return value;
}

Failure failure(CryptoErrorCode code, std::string message) {
    ERR_clear_error();
    return Failure { code, std::move(message) };
}

std::string openSslErrors(const char* what) {
    std::string text = what;
    while (const unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        text += ": ";
        text += buffer;
    }
    return text;
}

const EVP_MD* mdOf(HashFunction hash) {
    switch (hash) {
    case HashFunction::sha1: return EVP_sha1();
    case HashFunction::sha256: return EVP_sha256();
    case HashFunction::sha512: return EVP_sha512();
    }
    return EVP_sha256();
}

const EVP_MD* mdOf(Digest kind) {
    switch (kind) {
    case Digest::md5: return EVP_md5();
    case Digest::sha1: return EVP_sha1();
    case Digest::sha256: return EVP_sha256();
    case Digest::sha512: return EVP_sha512();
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

std::shared_ptr<void> p256Key(EVP_PKEY* raw, Failure& out) {
    PKey key(raw);
    if (!isP256(key.get())) {
        out = failure(CryptoErrorCode::invalidKey, "The key is not a P-256 private key.");
        return nullptr;
    }
    return std::shared_ptr<void>(key.release(), [](void* p) { EVP_PKEY_free(static_cast<EVP_PKEY*>(p)); });
}

PKey p256PublicFromPoint(ByteView point) {
    ParamBld bld(OSSL_PARAM_BLD_new());
    if (!bld || OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, kP256Group, 0) != 1
        || OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()) != 1)
        return cleared(PKey());
    Params params(OSSL_PARAM_BLD_to_param(bld.get()));
    PKeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* raw = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1
        || EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
        return cleared(PKey());
    return PKey(raw);
}

class OpenSslSha256 final : public StreamingDigest {
public:
    OpenSslSha256() { EVP_DigestInit_ex(m_ctx.get(), EVP_sha256(), nullptr); }
    void update(const void* data, std::size_t size) override {
        if (size) EVP_DigestUpdate(m_ctx.get(), data, size);
    }
    void finish(std::uint8_t* out32) override {
        unsigned length = 0;
        EVP_DigestFinal_ex(m_ctx.get(), out32, &length);
    }

private:
    MdCtx m_ctx { EVP_MD_CTX_new() };
};

bool isIpAddress(const std::string& host) {
    in6_addr any {};
    return inet_pton(AF_INET, host.c_str(), &any) == 1 || inet_pton(AF_INET6, host.c_str(), &any) == 1;
}

class OpenSslTls final : public TlsSession {
public:
    ~OpenSslTls() override {
        if (ssl) SSL_free(ssl);
        if (ctx) SSL_CTX_free(ctx);
    }

    void attach(int fd, bool accepting) override {
        SSL_set_fd(ssl, fd);
        if (accepting) SSL_set_accept_state(ssl);
        else SSL_set_connect_state(ssl);
    }

    Step handshake(std::string& error) override {
        ERR_clear_error();
        const int rc = SSL_do_handshake(ssl);
        if (rc == 1) return Step::done;
        const int err = SSL_get_error(ssl, rc);
        if (err == SSL_ERROR_WANT_READ) return Step::wantRead;
        if (err == SSL_ERROR_WANT_WRITE) return Step::wantWrite;
        error = openSslErrors("TLS handshake failed");
        const long verify = SSL_get_verify_result(ssl);
        if (verify != X509_V_OK) error += std::string(": ") + X509_verify_cert_error_string(verify);
        return Step::failed;
    }

    Step read(std::uint8_t* buffer, std::size_t size, std::size_t& count, std::string& error) override {
        ERR_clear_error();
        const int n = SSL_read(ssl, buffer, int(std::min<std::size_t>(size, 1 << 30)));
        if (n > 0) {
            count = std::size_t(n);
            return Step::done;
        }
        const int err = SSL_get_error(ssl, n);
        if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) return Step::wantRead;
        if (err == SSL_ERROR_ZERO_RETURN || (err == SSL_ERROR_SYSCALL && ERR_peek_error() == 0)) return Step::ended;
        error = openSslErrors("TLS read failed");
        return Step::failed;
    }

    Step write(const std::uint8_t* data, std::size_t size, std::size_t& count, std::string& error) override {
        ERR_clear_error();
        const int n = SSL_write(ssl, data, int(std::min<std::size_t>(size, 1 << 30)));
        if (n > 0) {
            count = std::size_t(n);
            return Step::done;
        }
        const int err = SSL_get_error(ssl, n);
        if (err == SSL_ERROR_WANT_WRITE || err == SSL_ERROR_WANT_READ) return Step::wantWrite;
        error = openSslErrors("TLS write failed");
        return Step::failed;
    }

    std::string protocol() const override { return SSL_get_version(ssl); }

    std::uint16_t cipherSuite() const override {
        const SSL_CIPHER* cipher = SSL_get_current_cipher(ssl);
        return cipher ? std::uint16_t(SSL_CIPHER_get_protocol_id(cipher)) : 0;
    }

    SSL_CTX* ctx { nullptr };
    SSL* ssl { nullptr };
    Bytes key;
    Bytes identity;
};

unsigned int pskClient(SSL* ssl, const char*, char* identity, unsigned int maxIdentity, unsigned char* psk,
                       unsigned int maxPsk) {
    auto* tls = static_cast<OpenSslTls*>(SSL_get_app_data(ssl));
    if (!tls || tls->identity.size() + 1 > maxIdentity || tls->key.size() > maxPsk) return 0;
    std::memcpy(identity, tls->identity.data(), tls->identity.size());
    identity[tls->identity.size()] = '\0';
    std::memcpy(psk, tls->key.data(), tls->key.size());
    return unsigned(tls->key.size());
}

unsigned int pskServer(SSL* ssl, const char* identity, unsigned char* psk, unsigned int maxPsk) {
    auto* tls = static_cast<OpenSslTls*>(SSL_get_app_data(ssl));
    if (!tls || !identity || tls->key.size() > maxPsk) return 0;
    const std::size_t length = std::strlen(identity);
    if (length != tls->identity.size() || std::memcmp(identity, tls->identity.data(), length) != 0) return 0;
    std::memcpy(psk, tls->key.data(), tls->key.size());
    return unsigned(tls->key.size());
}

bool addCertificates(X509_STORE* store, const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), int(pem.size()));
    bool any = false;
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        any = X509_STORE_add_cert(store, cert) == 1 || any;
        X509_free(cert);
    }
    ERR_clear_error();
    BIO_free(bio);
    return any;
}

bool useServerCertificate(SSL_CTX* ctx, const std::string& certificatePem, const std::string& keyPem) {
    BIO* bio = BIO_new_mem_buf(certificatePem.data(), int(certificatePem.size()));
    X509* leaf = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    bool ok = leaf && SSL_CTX_use_certificate(ctx, leaf) == 1;
    if (leaf) X509_free(leaf);
    while (ok) {
        X509* extra = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        if (!extra) break;
        if (SSL_CTX_add_extra_chain_cert(ctx, extra) != 1) X509_free(extra);
    }
    ERR_clear_error();
    BIO_free(bio);
    if (!ok) return false;
    BIO* keyBio = BIO_new_mem_buf(keyPem.data(), int(keyPem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    BIO_free(keyBio);
    ok = key && SSL_CTX_use_PrivateKey(ctx, key) == 1;
    if (key) EVP_PKEY_free(key);
    return ok;
}

class OpenSslBackend final : public Backend {
public:
    Bytes digest(Digest kind, ByteView data) override {
        const EVP_MD* md = mdOf(kind);
        Bytes out(static_cast<std::size_t>(EVP_MD_get_size(md)));
        unsigned int len = 0;
        EVP_Digest(ptr(data), data.size(), out.data(), &len, md, nullptr);
        out.resize(len);
        return out;
    }

    std::unique_ptr<StreamingDigest> sha256Stream() override { return std::make_unique<OpenSslSha256>(); }

    Bytes hmac(HashFunction hash, ByteView key, ByteView message) override {
        Bytes out(EVP_MAX_MD_SIZE);
        unsigned int len = 0;
        HMAC(mdOf(hash), ptr(key), static_cast<int>(key.size()), ptr(message), message.size(), out.data(), &len);
        out.resize(len);
        return out;
    }

    bool scrypt(ByteView password, ByteView salt, std::uint64_t n, std::uint64_t r, std::uint64_t p,
                std::uint64_t maxMemory, Bytes& out) override {
        static const char empty = 0;
        const char* pass = password.empty() ? &empty : reinterpret_cast<const char*>(password.data());
        const unsigned char* saltBytes = salt.empty() ? reinterpret_cast<const unsigned char*>(&empty) : salt.data();
        return cleared(EVP_PBE_scrypt(pass, password.size(), saltBytes, salt.size(), n, r, p, maxMemory, out.data(),
                                      out.size()) == 1);
    }

    bool randomBytes(std::uint8_t* out, std::size_t count) override {
        return cleared(RAND_bytes(out, static_cast<int>(count)) == 1);
    }

    bool aesGcmSeal(ByteView key, ByteView plaintext, ByteView authenticatedData, AesGcmSealedBox& box) override {
        const EVP_CIPHER* cipher = gcmFor(key.size());
        CipherCtx ctx(EVP_CIPHER_CTX_new());
        box.ciphertext.resize(plaintext.size() + 16);
        box.tag.resize(kGcmTagSize);
        int len = 0, total = 0;
        const bool ok = cipher && ctx && EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, key.data(), box.nonce.data()) == 1
            && (authenticatedData.empty()
                || EVP_EncryptUpdate(ctx.get(), nullptr, &len, authenticatedData.data(),
                                     static_cast<int>(authenticatedData.size())) == 1)
            && EVP_EncryptUpdate(ctx.get(), box.ciphertext.data(), &len, ptr(plaintext),
                                 static_cast<int>(plaintext.size())) == 1
            && (total = len, EVP_EncryptFinal_ex(ctx.get(), box.ciphertext.data() + total, &len) == 1)
            && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagSize, box.tag.data()) == 1;
        if (!ok) return cleared(false);
        box.ciphertext.resize(static_cast<std::size_t>(total + len));
        return true;
    }

    bool aesGcmOpen(ByteView key, const AesGcmSealedBox& box, ByteView authenticatedData, Bytes& plain) override {
        const EVP_CIPHER* cipher = gcmFor(key.size());
        CipherCtx ctx(EVP_CIPHER_CTX_new());
        plain.assign(box.ciphertext.size() + 16, 0);
        Bytes tag = box.tag;
        int len = 0, total = 0;
        const bool set = cipher && ctx && EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, key.data(), box.nonce.data()) == 1
            && (authenticatedData.empty()
                || EVP_DecryptUpdate(ctx.get(), nullptr, &len, authenticatedData.data(),
                                     static_cast<int>(authenticatedData.size())) == 1)
            && EVP_DecryptUpdate(ctx.get(), plain.data(), &len, ptr(box.ciphertext),
                                 static_cast<int>(box.ciphertext.size())) == 1
            && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagSize, tag.data()) == 1;
        total = len;
        if (!set || EVP_DecryptFinal_ex(ctx.get(), plain.data() + total, &len) != 1) {
            OPENSSL_cleanse(plain.data(), plain.size());
            plain.clear();
            return cleared(false);
        }
        plain.resize(static_cast<std::size_t>(total + len));
        return true;
    }

    std::shared_ptr<void> p256FromPem(std::string_view pem, Failure& out) override {
        Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
        EVP_PKEY* raw = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassphrase, nullptr) : nullptr;
        if (!raw) {
            out = failure(CryptoErrorCode::invalidKey, "The text is not a PEM private key.");
            return nullptr;
        }
        return p256Key(raw, out);
    }

    std::shared_ptr<void> p256FromPkcs8Der(ByteView der, Failure& out) override {
        const unsigned char* p = der.data();
        Pkcs8 info(der.empty() ? nullptr : d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(der.size())));
        EVP_PKEY* raw = info && p == der.data() + der.size() ? EVP_PKCS82PKEY(info.get()) : nullptr;
        if (!raw) {
            out = failure(CryptoErrorCode::invalidKey, "The data is not a PKCS#8 private key.");
            return nullptr;
        }
        return p256Key(raw, out);
    }

    std::shared_ptr<void> p256Generate(Failure& out) override {
        EVP_PKEY* raw = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
        if (!raw) {
            out = failure(CryptoErrorCode::failed, "A P-256 key could not be made.");
            return nullptr;
        }
        return p256Key(raw, out);
    }

    std::optional<Bytes> p256SignEs256(const void* key, ByteView message) override {
        auto* pkey = const_cast<EVP_PKEY*>(static_cast<const EVP_PKEY*>(key));
        MdCtx ctx(EVP_MD_CTX_new());
        std::size_t derLen = 0;
        if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, pkey) != 1
            || EVP_DigestSign(ctx.get(), nullptr, &derLen, ptr(message), message.size()) != 1)
            return cleared(std::nullopt);
        Bytes der(derLen);
        if (EVP_DigestSign(ctx.get(), der.data(), &derLen, ptr(message), message.size()) != 1)
            return cleared(std::nullopt);
        const unsigned char* p = der.data();
        EcdsaSig sig(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(derLen)));
        if (!sig) return cleared(std::nullopt);
        Bytes raw(2 * kP256ScalarSize);
        BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), raw.data(), kP256ScalarSize);
        BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), raw.data() + kP256ScalarSize, kP256ScalarSize);
        return raw;
    }

    Bytes p256PublicPoint(const void* key) override {
        Bytes point(65);
        std::size_t len = 0;
        EVP_PKEY_get_octet_string_param(static_cast<const EVP_PKEY*>(key), OSSL_PKEY_PARAM_PUB_KEY, point.data(),
                                        point.size(), &len);
        point.resize(len);
        return point;
    }

    bool p256IsValidPoint(ByteView point) override { return p256PublicFromPoint(point) != nullptr; }

    bool p256IsValidEs256Signature(ByteView point, ByteView signature, ByteView message) override {
        PKey key = p256PublicFromPoint(point);
        EcdsaSig sig(ECDSA_SIG_new());
        if (!key || !sig) return cleared(false);
        BIGNUM* r = BN_bin2bn(signature.data(), kP256ScalarSize, nullptr);
        BIGNUM* s = BN_bin2bn(signature.data() + kP256ScalarSize, kP256ScalarSize, nullptr);
        if (!r || !s || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
            BN_free(r);
            BN_free(s);
            return cleared(false);
        }
        unsigned char* der = nullptr;
        const int derLen = i2d_ECDSA_SIG(sig.get(), &der);
        if (derLen <= 0) return cleared(false);
        MdCtx ctx(EVP_MD_CTX_new());
        const bool valid = ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1
            && EVP_DigestVerify(ctx.get(), der, static_cast<std::size_t>(derLen), ptr(message), message.size()) == 1;
        OPENSSL_free(der);
        return valid || cleared(false);
    }

    bool ed25519IsValidSignature(ByteView publicKey, ByteView signature, ByteView message) override {
        PKey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()));
        MdCtx ctx(EVP_MD_CTX_new());
        const bool valid = key && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1
            && EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), ptr(message), message.size()) == 1;
        return valid || cleared(false);
    }

    std::unique_ptr<TlsSession> makeTls(const TransportSecurity& security, bool server, std::string& error) override {
        using Kind = TransportSecurity::Kind;
        auto tls = std::make_unique<OpenSslTls>();
        tls->ctx = SSL_CTX_new(server ? TLS_server_method() : TLS_client_method());
        if (!tls->ctx) return error = openSslErrors("TLS context"), nullptr;
        SSL_CTX_set_min_proto_version(tls->ctx, TLS1_2_VERSION);
        // A peer that ends without close_notify reads as the end of its stream, as on plain TCP: what the link
        // carries is framed, so a cut shows as an incomplete frame.
        SSL_CTX_set_options(tls->ctx, SSL_OP_NO_RENEGOTIATION | SSL_OP_IGNORE_UNEXPECTED_EOF);
        if (security.kind == Kind::preSharedKey) {
            SSL_CTX_set_max_proto_version(tls->ctx, TLS1_2_VERSION);
            SSL_CTX_set_options(tls->ctx, SSL_OP_NO_TICKET);
            if (SSL_CTX_set_cipher_list(tls->ctx, "PSK-AES128-GCM-SHA256") != 1)
                return error = openSslErrors("TLS cipher suite"), nullptr;
            if (server) SSL_CTX_set_psk_server_callback(tls->ctx, pskServer);
            else SSL_CTX_set_psk_client_callback(tls->ctx, pskClient);
            tls->key = security.preSharedKey;
            tls->identity = security.identity;
        } else if (security.kind == Kind::verifiedClient) {
            SSL_CTX_set_verify(tls->ctx, SSL_VERIFY_PEER, nullptr);
            const bool loaded = security.trustedCertificatesPem
                ? addCertificates(SSL_CTX_get_cert_store(tls->ctx), *security.trustedCertificatesPem)
                : SSL_CTX_set_default_verify_paths(tls->ctx) == 1;
            if (!loaded) return error = openSslErrors("TLS trust store"), nullptr;
        } else if (security.kind == Kind::certificateServer) {
            if (!useServerCertificate(tls->ctx, security.certificatePem, security.privateKeyPem))
                return error = openSslErrors("TLS certificate"), nullptr;
        }
        tls->ssl = SSL_new(tls->ctx);
        if (!tls->ssl) return error = openSslErrors("TLS session"), nullptr;
        SSL_set_app_data(tls->ssl, tls.get());
        if (security.kind == Kind::verifiedClient) {
            if (isIpAddress(security.serverName)) {
                X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(tls->ssl), security.serverName.c_str());
            } else {
                SSL_set_tlsext_host_name(tls->ssl, security.serverName.c_str());
                SSL_set1_host(tls->ssl, security.serverName.c_str());
            }
        }
        return tls;
    }
};

}

}

extern "C" __attribute__((visibility("default"))) tarnwick::crypto::Backend* tarnwickCryptoBackend() {
    static tarnwick::crypto::OpenSslBackend backend;
    return &backend;
}
