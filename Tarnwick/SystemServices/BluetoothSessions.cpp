/*
 * Adapts the platform's Bluetooth search and pairing objects to the event types of the two session
 * classes. Platform callbacks hold only a weak pointer to the session's alive token, so one that
 * arrives after the session is destroyed does nothing. Live callbacks pass a single gate, deliver
 * for discovery and handle for pairing, which drops events once the session has been stopped or
 * invalidated. Replies travel the other way, from the caller through the session to the platform
 * attempt, and a numeric comparison can be answered once per request.
 */
#include "Tarnwick/SystemServices/BluetoothSessions.hpp"

#include "Foundation/Logger.hpp"
#include "Foundation/RunLoop.hpp"

namespace tarnwick {

namespace {
const Logger& pairingLog() {
    static const Logger log("HV.Tarnwick", "BluetoothPairing");
    return log;
}
}

// The limit counts bytes, not characters: nine two-byte UTF-8 characters make 18 bytes and give
// nullopt.
std::optional<std::vector<std::uint8_t>> bluetoothPINBytes(const std::string& pin) {
    if (pin.empty() || pin.size() > 16) return std::nullopt;
    std::vector<std::uint8_t> bytes(pin.begin(), pin.end());
    // The digit '0' is byte 48 and passes, so "0000" yields four bytes; only an embedded NUL is
    // refused.
    for (const auto b : bytes)
        if (b == 0) return std::nullopt;
    return bytes;
}

BluetoothNativeDiscovery::BluetoothNativeDiscovery(std::shared_ptr<platform::Bluetooth> bluetooth,
                                                   std::function<void(const BluetoothDiscoveryEvent&)> handler)
    : m_bluetooth(std::move(bluetooth)), m_handler(std::move(handler)) {}

BluetoothNativeDiscovery::~BluetoothNativeDiscovery() { stop(); }

std::int32_t BluetoothNativeDiscovery::start() {
    if (!m_bluetooth) return platform::bluetoothStatus::unsupported;
    std::weak_ptr<BluetoothNativeDiscovery*> weak = m_alive;
    platform::BluetoothSearch::Handlers handlers;
    handlers.found = [weak](const platform::BluetoothDeviceRecord& d) {
        // Without an address the name fallback below could end in an empty string, and the result
        // would have nothing to identify it.
        if (d.address.empty()) return;
        const std::string name = !d.displayName.empty() ? d.displayName : !d.name.empty() ? d.name : d.address;
        if (auto self = weak.lock())
            (*self)->deliver({ BluetoothDiscoveryEvent::Found { { d.address, name, false, d.classMajor, d.classMinor, false } } });
    };
    handlers.finished = [weak](std::int32_t code, bool aborted) {
        if (auto self = weak.lock()) (*self)->deliver({ BluetoothDiscoveryEvent::Finished { code, aborted } });
    };
    // Stored before it is started, because deliver drops every event while m_inquiry is null,
    // including one raised during start.
    m_inquiry = m_bluetooth->makeSearch(std::move(handlers));
    if (!m_inquiry) return platform::bluetoothStatus::unsupported;
    return m_inquiry->start();
}

void BluetoothNativeDiscovery::deliver(const BluetoothDiscoveryEvent& event) {
    // Events already queued when the inquiry was taken out are dropped.
    if (!m_inquiry || !m_handler) return;
    m_handler(event);
}

// Asks for an end but keeps m_inquiry, so late results and the finishing event still reach the
// handler. Code 0 delivers nothing here and leaves the report to the finished callback. A failure
// is reported at once as an aborted finish, with notPermitted turned into code 0 and other codes
// passed on unchanged.
void BluetoothNativeDiscovery::requestStop() {
    if (!m_inquiry) return;
    std::weak_ptr<BluetoothNativeDiscovery*> weak = m_alive;
    m_inquiry->requestStop([weak](std::int32_t code) {
        if (code == 0) return;
        auto self = weak.lock();
        if (!self || !(*self)->m_inquiry) return;
        (*self)->deliver({ BluetoothDiscoveryEvent::Finished { code == platform::bluetoothStatus::notPermitted ? 0 : code, true } });
    });
}

// Empties the member before stopping the search, so events raised from inside that call are
// dropped by deliver. A second call finds nothing to stop.
void BluetoothNativeDiscovery::stop() {
    auto inquiry = std::move(m_inquiry);
    m_inquiry.reset();
    if (inquiry) inquiry->stop();
}

bool BluetoothPairingConfirmation::Request::reply(bool accept) {
    if (m_replied || !m_attempt) return false;
    // Set before the platform call, so a nested or repeated reply returns false instead of
    // answering twice.
    m_replied = true;
    return m_attempt->replyConfirmation(accept);
}

std::unique_ptr<BluetoothPairingConfirmation::Request> BluetoothPairingConfirmation::makeRequest(platform::BluetoothPairingAttempt* attempt,
                                                                                                 std::uint32_t value) {
    if (!attempt || !attempt->hasPendingConfirmation()) return nullptr;
    return std::make_unique<Request>(*attempt, value);
}

BluetoothNativePairing::BluetoothNativePairing(std::function<void(const BluetoothPairingEvent&)> handler) : m_handler(std::move(handler)) {}

// Returns null when there is no Bluetooth object, the address has no device or the platform makes
// no attempt. The session comes back idle; events pass only after start.
std::unique_ptr<BluetoothNativePairing> BluetoothNativePairing::make(std::shared_ptr<platform::Bluetooth> bluetooth, const std::string& address,
                                                                     std::function<void(const BluetoothPairingEvent&)> handler) {
    if (!bluetooth || !bluetooth->device(address)) return nullptr;
    auto session = std::make_unique<BluetoothNativePairing>(std::move(handler));
    std::weak_ptr<BluetoothNativePairing*> weak = session->m_alive;
    const auto forward = [weak](BluetoothPairingEvent event) {
        if (auto self = weak.lock()) (*self)->handle(event);
    };
    using E = BluetoothPairingEvent;
    platform::BluetoothPairingAttempt::Handlers h;
    h.started = [forward] { forward({ E::Signal::connecting }); };
    h.connecting = [forward] { forward({ E::Signal::connecting }); };
    // A connected link is reported as authenticating, since the outcome of pairing arrives only
    // with the finished callback.
    h.connected = [forward] { forward({ E::Signal::authenticating }); };
    h.pinRequested = [forward] { forward({ E::Signal::requestPIN }); };
    h.confirmationRequested = [forward](std::uint32_t v) { forward({ E::Confirm { v } }); };
    h.passkeyShown = [forward](std::uint32_t v) { forward({ E::Passkey { v } }); };
    h.pinCodeShown = [forward](const std::string& pin) { forward({ E::PinCode { pin } }); };
    h.simplePairingComplete = [forward](std::int32_t s) { forward({ E::SimplePairingComplete { s } }); };
    h.finished = [forward](std::int32_t code, bool paired, bool connected) { forward({ E::Finished { code, paired, connected } }); };
    session->m_pair = bluetooth->makePairing(address, std::move(h));
    if (!session->m_pair) return nullptr;
    return session;
}

BluetoothNativePairing::~BluetoothNativePairing() { invalidate(); }

std::int32_t BluetoothNativePairing::start() {
    // Opens the gate before the attempt starts, otherwise handle would drop events raised during
    // the start call.
    m_proxy = true;
    if (!m_pair) return platform::bluetoothStatus::unsupported;
    return m_pair->start();
}

void BluetoothNativePairing::handle(const BluetoothPairingEvent& event) {
    if (!m_proxy) return;
    using E = BluetoothPairingEvent;
    if (const auto* f = std::get_if<E::Finished>(&event.value)) {
        pairingLog().notice("Pairing finished: code={}, paired={}, connected={}", f->code, f->paired, f->connected);
    } else if (const auto* s = std::get_if<E::SimplePairingComplete>(&event.value)) {
        pairingLog().notice("Simple pairing stage completed: {}", s->status);
    } else if (const auto* c = std::get_if<E::Confirm>(&event.value)) {
        // The request is stored before the event is forwarded, so the handler may call confirm
        // straight from its callback. If the attempt has no pending confirmation, the handler gets
        // confirmationReplyUnavailable in place of the prompt.
        m_confirmationRequest = BluetoothPairingConfirmation::makeRequest(m_pair.get(), c->value);
        const bool available = m_confirmationRequest != nullptr;
        pairingLog().notice("Numeric comparison requested; reply available: {}", available);
        if (!available) {
            if (m_handler) m_handler({ E::Signal::confirmationReplyUnavailable });
            return;
        }
    }
    if (m_handler) m_handler(event);
}

void BluetoothNativePairing::submitPIN(const std::string& pin) {
    const auto bytes = bluetoothPINBytes(pin);
    // An unusable PIN sends nothing and raises no event; the attempt keeps waiting for its reply.
    if (!bytes || !m_pair) return;
    m_pair->replyPIN(*bytes);
}

void BluetoothNativePairing::confirm(bool accept) {
    using E = BluetoothPairingEvent;
    if (!m_confirmationRequest || !m_pair) {
        if (m_handler) m_handler({ E::Signal::confirmationReplyUnavailable });
        return;
    }
    // Taking the request out makes it single use: after confirm(true), a following confirm(false)
    // finds none and reports confirmationReplyUnavailable.
    auto request = std::move(m_confirmationRequest);
    const bool wasReplied = request->replied();
    bool sent = false;
    if (!wasReplied) sent = request->reply(accept);
    pairingLog().notice("Numeric comparison reply submitted: accepted={}, sent={}", accept, sent);
    if (wasReplied && m_handler) m_handler({ E::Signal::confirmationReplyUnavailable });
}

// Closes the gate and detaches the attempt without stopping it; cancel does that. Repeating it is
// harmless, since an empty m_pair leaves m_retired untouched.
void BluetoothNativePairing::invalidate() {
    m_confirmationRequest.reset();
    m_proxy = false;
    // Kept, detached, until the session goes: the attempt may be delivering the event that ended it.
    if (m_pair) m_retired = std::move(m_pair);
}

void BluetoothNativePairing::cancel() {
    // Read before invalidate moves m_pair away. It keeps a repeated cancel from stopping the
    // retired attempt again, and avoids dereferencing m_retired when there never was one. Events
    // raised while stopping are dropped, because the gate is already closed.
    const bool attached = m_pair != nullptr;
    invalidate();
    if (attached) m_retired->stop();
}

}
