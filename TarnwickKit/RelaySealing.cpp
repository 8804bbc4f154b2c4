/*
 * Derives one key per direction from the code and two salts, then seals and opens JSON under them
 * with strict counters. beginExchange drops the old state and makes this end's salt; receiveSalt
 * adds the other end's and has deriveKeys fill the keys, after which seal and open work until the
 * next reset. The keys and counters have no lock, so calls must not overlap.
 */
#include "TarnwickKit/RelaySealing.hpp"

#include <nlohmann/json.hpp>

#include "Foundation/Crypto.hpp"

namespace tarnwick {

namespace {
constexpr std::size_t kSaltBytes = 32;
constexpr std::string_view kHostToClient = "tarnwick.relay.seal.v1 host to client";
constexpr std::string_view kClientToHost = "tarnwick.relay.seal.v1 client to host";

std::optional<nlohmann::json> sealingObject(std::string_view frame) {
    // The last argument turns exceptions off: malformed JSON comes back as discarded.
    auto json = nlohmann::json::parse(frame, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    return json;
}

// The counter is the nonce: keys are new for every exchange, so a nonce never repeats under one key.
Bytes nonceFor(std::uint64_t seq) {
    // Four zero bytes, then the counter in big-endian: seq 258 ends in 01 02.
    Bytes nonce(12, 0);
    for (int i = 0; i < 8; ++i) nonce[11 - i] = std::uint8_t(seq >> (8 * i));
    return nonce;
}

// Ties a frame to its direction and counter, so one whose seq was changed does not open.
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

std::optional<std::string> RelaySealing::beginExchange() {
    reset();
    auto salt = crypto::randomBytes(kSaltBytes);
    if (!salt || salt->size() != kSaltBytes) return std::nullopt;
    m_ownSalt = std::move(salt).value();
    return nlohmann::json { { "salt", base64::encode(m_ownSalt) } }.dump();
}

RelaySealing::Verdict RelaySealing::receiveSalt(std::string_view frame, std::optional<std::string>& reply) {
    const auto json = sealingObject(frame);
    if (!json) return Verdict::notMine;
    return receiveSalt(*json, reply);
}

RelaySealing::Verdict RelaySealing::receiveSalt(const nlohmann::json& json, std::optional<std::string>& reply) {
    if (!json.is_object() || !json.contains("salt")) return Verdict::notMine;
    const auto& saltValue = json["salt"];
    if (json.size() != 1 || !saltValue.is_string()) return Verdict::refused;
    const auto salt = base64::decode(saltValue.get_ref<const std::string&>());
    if (!salt || salt->size() != kSaltBytes) return Verdict::refused;
    // One salt of the other end per exchange: taking another would derive the same keys again and restart
    // the counters under them.
    if (!m_peerSalt.empty()) return Verdict::refused;
    // The other end's salt may come first. beginExchange clears m_peerSalt as well, so it has to
    // run before the salt is stored below.
    if (m_ownSalt.size() != kSaltBytes) {
        reply = beginExchange();
        if (!reply) return Verdict::refused;
    }
    m_peerSalt = *salt;
    deriveKeys();
    // deriveKeys resets everything when a derivation fails, which leaves m_ready false.
    return m_ready ? Verdict::accepted : Verdict::refused;
}

void RelaySealing::deriveKeys() {
    const Bytes& hostSalt = m_role == RelayRole::host ? m_ownSalt : m_peerSalt;
    const Bytes& clientSalt = m_role == RelayRole::host ? m_peerSalt : m_ownSalt;
    // The host's salt goes first at both ends; in differing orders the two would derive different
    // keys.
    Bytes salt = hostSalt;
    salt.insert(salt.end(), clientSalt.begin(), clientSalt.end());
    // The labels keep the directions apart: both count from 1, so under one shared key the two
    // ends would use the same nonces.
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
    // Counted up first, so the first frame has seq 1, the one open expects while m_received is 0.
    const std::uint64_t seq = ++m_sent;
    const auto direction = m_role == RelayRole::host ? kHostToClient : kClientToHost;
    const Bytes nonce = nonceFor(seq);
    auto box = crypto::aesGcmSeal(m_sendKey, crypto::view(json), associatedData(direction, seq), nonce);
    if (!box) return std::nullopt;
    // Base64 needs no escaping, so the frame is put together as it is (the general writer escapes it a
    // character at a time).
    const std::string sealed = base64::encode(box->combined());
    std::string frame;
    // 40 covers the rest of the frame: 20 characters of fixed text and up to 20 digits of a 64-bit
    // counter.
    frame.reserve(sealed.size() + 40);
    frame += "{\"sealed\":\"";
    frame += sealed;
    frame += "\",\"seq\":";
    frame += std::to_string(seq);
    frame += '}';
    return frame;
}

RelaySealing::Verdict RelaySealing::open(std::string_view frame, std::string& json) {
    const auto object = sealingObject(frame);
    if (!object) return Verdict::notMine;
    return open(*object, json);
}

RelaySealing::Verdict RelaySealing::open(const nlohmann::json& object, std::string& json) {
    if (!object.is_object() || !object.contains("sealed")) return Verdict::notMine;
    // Before the keys exist nothing opens; what was sealed for an earlier exchange is passed over.
    if (!m_ready) return Verdict::notMine;
    if (object.size() != 2 || !object.contains("seq")) return Verdict::refused;
    const auto& seqValue = object["seq"];
    const auto& sealedValue = object["sealed"];
    if (!seqValue.is_number_unsigned() || !sealedValue.is_string()) return Verdict::refused;
    const std::uint64_t seq = seqValue.get<std::uint64_t>();
    // Only the very next number passes: after 7 it must be 8, so a repeat and a gap are both
    // refused.
    if (seq != m_received + 1) return Verdict::refused;
    const auto combined = base64::decode(sealedValue.get_ref<const std::string&>());
    if (!combined) return Verdict::refused;
    auto box = crypto::AesGcmSealedBox::fromCombined(*combined);
    // The nonce travels inside the box, yet it has to be the one the counter gives.
    if (!box || box->nonce != nonceFor(seq)) return Verdict::refused;
    const auto direction = m_role == RelayRole::host ? kClientToHost : kHostToClient;
    auto opened = crypto::aesGcmOpen(m_receiveKey, box.value(), associatedData(direction, seq));
    if (!opened) return Verdict::refused;
    // Moves on only after the frame has opened, so a refused one leaves the counter as it was.
    m_received = seq;
    json = stringOf(opened.value());
    return Verdict::accepted;
}

// An upper bound for the whole frame: 28 is the 12-byte nonce and 16-byte tag, the 2 rounds up to
// a full Base64 group, and 64 leaves room for the JSON around it. For n = 100, 130 / 3 gives 43
// groups, so 172 + 64 = 236.
std::size_t RelaySealing::sealedSize(std::size_t n) { return 4 * ((n + 28 + 2) / 3) + 64; }

}
