#include "TarnwickKit/RelaySealing.hpp"

#include <nlohmann/json.hpp>

#include "Foundation/Crypto.hpp"

namespace tarnwick {

namespace {
constexpr std::size_t kSaltBytes = 32;
constexpr std::string_view kHostToClient = "tarnwick.relay.seal.v1 host to client";
constexpr std::string_view kClientToHost = "tarnwick.relay.seal.v1 client to host";

std::optional<nlohmann::json> object(std::string_view frame) {
    auto json = nlohmann::json::parse(frame, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    return json;
}

// The counter is the nonce: keys are new for every exchange, so a nonce never repeats under one key.
Bytes nonceFor(std::uint64_t seq) {
    Bytes nonce(12, 0);
    for (int i = 0; i < 8; ++i) nonce[11 - i] = std::uint8_t(seq >> (8 * i));
    return nonce;
}

Bytes associatedData(std::string_view direction, std::uint64_t seq) {
    Bytes aad = bytesOf(direction);
    for (int i = 7; i >= 0; --i) aad.push_back(std::uint8_t(seq >> (8 * i)));
    return aad;
}
}

void RelaySealing::reset() {
    m_ownSalt.clear();
    m_peerSalt.clear();
    m_sendKey.clear();
    m_receiveKey.clear();
    m_sent = 0;
    m_received = 0;
    m_ready = false;
}

std::string RelaySealing::beginExchange() {
    reset();
    auto salt = crypto::randomBytes(kSaltBytes);
    m_ownSalt = salt ? std::move(salt).value() : Bytes {};
    return nlohmann::json { { "salt", base64::encode(m_ownSalt) } }.dump();
}

bool RelaySealing::receiveSalt(std::string_view frame, std::optional<std::string>& reply) {
    const auto json = object(frame);
    if (!json || json->size() != 1 || !json->contains("salt") || !(*json)["salt"].is_string()) return false;
    const auto salt = base64::decode((*json)["salt"].get<std::string>());
    if (!salt || salt->size() != kSaltBytes) return true;
    if (m_ownSalt.size() != kSaltBytes) reply = beginExchange();
    m_peerSalt = *salt;
    deriveKeys();
    return true;
}

void RelaySealing::deriveKeys() {
    const Bytes& hostSalt = m_role == RelayRole::host ? m_ownSalt : m_peerSalt;
    const Bytes& clientSalt = m_role == RelayRole::host ? m_peerSalt : m_ownSalt;
    Bytes salt = hostSalt;
    salt.insert(salt.end(), clientSalt.begin(), clientSalt.end());
    auto hostToClient = crypto::hkdfSha256(crypto::view(m_code), salt, crypto::view(kHostToClient), 32);
    auto clientToHost = crypto::hkdfSha256(crypto::view(m_code), salt, crypto::view(kClientToHost), 32);
    if (!hostToClient || !clientToHost) return reset();
    m_sendKey = m_role == RelayRole::host ? hostToClient.value() : clientToHost.value();
    m_receiveKey = m_role == RelayRole::host ? clientToHost.value() : hostToClient.value();
    m_sent = 0;
    m_received = 0;
    m_ready = true;
}

std::optional<std::string> RelaySealing::seal(std::string_view json) {
    if (!m_ready) return std::nullopt;
    const std::uint64_t seq = ++m_sent;
    const auto direction = m_role == RelayRole::host ? kHostToClient : kClientToHost;
    const Bytes nonce = nonceFor(seq);
    auto box = crypto::aesGcmSeal(m_sendKey, crypto::view(json), associatedData(direction, seq), nonce);
    if (!box) return std::nullopt;
    return nlohmann::json { { "seq", seq }, { "sealed", base64::encode(box->combined()) } }.dump();
}

std::optional<std::string> RelaySealing::open(std::string_view frame) {
    if (!m_ready) return std::nullopt;
    const auto json = object(frame);
    if (!json || json->size() != 2 || !json->contains("seq") || !json->contains("sealed")) return std::nullopt;
    const auto& seqValue = (*json)["seq"];
    const auto& sealedValue = (*json)["sealed"];
    if (!seqValue.is_number_unsigned() || !sealedValue.is_string()) return std::nullopt;
    const std::uint64_t seq = seqValue.get<std::uint64_t>();
    if (seq <= m_received) return std::nullopt;
    const auto combined = base64::decode(sealedValue.get<std::string>());
    if (!combined) return std::nullopt;
    auto box = crypto::AesGcmSealedBox::fromCombined(*combined);
    if (!box || box->nonce != nonceFor(seq)) return std::nullopt;
    const auto direction = m_role == RelayRole::host ? kClientToHost : kHostToClient;
    auto opened = crypto::aesGcmOpen(m_receiveKey, box.value(), associatedData(direction, seq));
    if (!opened) return std::nullopt;
    m_received = seq;
    return stringOf(opened.value());
}

std::size_t RelaySealing::sealedSize(std::size_t n) { return 4 * ((n + 28 + 2) / 3) + 64; }

}
