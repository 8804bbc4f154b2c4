#pragma once
#include <memory>

#include "TarnwickKit/LinkChannel.hpp"

namespace tarnwick {

class RunLoop;
class TcpConnection;

// The local-network channel: one connection carrying frames of a 4-byte big-endian length and the
// command's JSON. A length of 0 or above `IslandLinkConfig::maxMessageBytes` ends the channel; a body
// that is no command is dropped. Everything runs on `queue`, the owner's loop.
class MessageChannel final : public LinkChannel, public std::enable_shared_from_this<MessageChannel> {
public:
    static std::shared_ptr<MessageChannel> make(std::shared_ptr<TcpConnection> connection, RunLoop& queue);
    ~MessageChannel() override;

    void sendReporting(const IslandCommand& command, std::function<void(bool handed)> completion) override;
    void start() override;
    void close() override;

    bool isClosed() const { return m_isClosed; }
    const std::shared_ptr<TcpConnection>& connection() const { return m_connection; }

private:
    MessageChannel(std::shared_ptr<TcpConnection> connection, RunLoop& queue)
        : m_connection(std::move(connection)), m_queue(queue) {}
    void readHeader();
    void readBody(std::uint32_t length);
    void closeSteps();

    std::shared_ptr<TcpConnection> m_connection;
    RunLoop& m_queue;
    bool m_isClosed { false };
};

}
