/*
 * Carries commands as length-prefixed JSON over one TCP connection. Once the connection is ready,
 * reading alternates between a 4-byte header and a body of that length, each callback asking for
 * the next piece. A peer's close, an error, a bad length and close() all end in closeSteps, which
 * runs onClose once. The connection's read and state handlers hold the channel weakly, so its
 * owner must keep it alive.
 */
#include "TarnwickKit/MessageChannel.hpp"

#include "Foundation/RunLoop.hpp"
#include "Foundation/TcpConnection.hpp"
#include "TarnwickKit/IslandRelayConfig.hpp"

namespace tarnwick {

// The private constructor leaves this as the way to make a channel, so a shared_ptr owns it and
// shared_from_this works.
std::shared_ptr<MessageChannel> MessageChannel::make(std::shared_ptr<TcpConnection> connection, RunLoop& queue) {
    return std::shared_ptr<MessageChannel>(new MessageChannel(std::move(connection), queue));
}

// Letting a channel go does not cancel its connection; owners close first.
MessageChannel::~MessageChannel() = default;

void MessageChannel::start() {
    std::weak_ptr<MessageChannel> weak = shared_from_this();
    m_connection->stateUpdateHandler = [weak](TcpConnection::State state, const std::optional<Error>& error) {
        auto self = weak.lock();
        if (!self) return;
        switch (state) {
        case TcpConnection::State::ready:
            if (self->m_isClosed) return;
            if (self->onReady) self->onReady();
            // onReady may have closed the channel, so the flag is read again.
            if (!self->m_isClosed) self->readHeader();
            return;
        // A connection that is only waiting is given up like a failed one.
        case TcpConnection::State::waiting:
        case TcpConnection::State::failed:
        case TcpConnection::State::cancelled:
            if (error && !self->m_isClosed) IslandLinkLog::print("🔗[channel] closing: " + error->localizedDescription());
            self->closeSteps();
            return;
        default:
            return;
        }
    };
    m_connection->start();
}

void MessageChannel::readHeader() {
    std::weak_ptr<MessageChannel> weak = shared_from_this();
    m_connection->receive(4, 4, [weak](Bytes content, bool isComplete, std::optional<Error> error) {
        auto self = weak.lock();
        if (!self || self->m_isClosed) return;
        if (content.size() == 4) {
            // Big-endian: the bytes 00 00 01 2C give 300. Widening each byte first keeps the
            // shifts in unsigned 32 bits.
            const std::uint32_t length = (std::uint32_t(content[0]) << 24) | (std::uint32_t(content[1]) << 16) |
                                         (std::uint32_t(content[2]) << 8) | std::uint32_t(content[3]);
            return self->readBody(length);
        }
        if (isComplete || error) self->closeSteps();
    });
}

void MessageChannel::readBody(std::uint32_t length) {
    // The peer chose this number, so it is bounded before that many bytes are asked for.
    if (length < 1 || length > std::uint64_t(IslandLinkConfig::maxMessageBytes)) return closeSteps();
    std::weak_ptr<MessageChannel> weak = shared_from_this();
    m_connection->receive(length, length, [weak, length](Bytes content, bool isComplete, std::optional<Error> error) {
        auto self = weak.lock();
        if (!self || self->m_isClosed) return;
        if (content.size() == length) {
            auto command = IslandCommand::decode(content);
            if (command && self->onReceive) self->onReceive(command.value());
            // Reading goes on after a body that did not decode, since its length already marked
            // where the next frame starts.
            if (!self->m_isClosed) self->readHeader();
            return;
        }
        if (isComplete || error) self->closeSteps();
    });
}

void MessageChannel::sendReporting(const IslandCommand& command, std::function<void(bool)> completion) {
    if (m_isClosed) {
        if (completion) completion(false);
        return;
    }
    const auto json = command.encoded();
    // A body the peer would refuse is not written: the link stays up, as for a command with no JSON form.
    if (!json || json->size() > std::size_t(IslandLinkConfig::maxMessageBytes)) {
        if (completion) completion(false);
        return;
    }
    const auto n = std::uint32_t(json->size());
    Bytes frame;
    frame.reserve(4 + json->size());
    frame.push_back(std::uint8_t(n >> 24));
    frame.push_back(std::uint8_t(n >> 16));
    frame.push_back(std::uint8_t(n >> 8));
    frame.push_back(std::uint8_t(n));
    frame.insert(frame.end(), json->begin(), json->end());
    m_connection->send(std::move(frame), [completion = std::move(completion)](std::optional<Error> error) {
        if (completion) completion(!error);
    });
}

void MessageChannel::closeSteps() {
    if (m_isClosed) return;
    // Set before cancel and onClose, so a cancelled state or a close() that comes out of either
    // returns at the check above.
    m_isClosed = true;
    // Keeps the channel alive through onClose, whose handler may drop the last other reference.
    auto self = shared_from_this();
    m_connection->cancel();
    if (onClose) onClose();
}

void MessageChannel::close() { closeSteps(); }

}
