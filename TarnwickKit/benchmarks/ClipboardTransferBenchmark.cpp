// A 256 MiB clipboard file copy from a link server to a client over loopback TLS and through a relay on
// 127.0.0.1; prints the median throughput of several runs. Not part of the tests: build the target
// TarnwickKit_benchmark (best in the release preset) and run it by hand.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/LinuxSecurityScopedAccess.hpp"
#include "Platform/Sim/SimServiceDiscovery.hpp"
#include "TarnwickKit/IslandLinkClient.hpp"
#include "TarnwickKit/IslandLinkServer.hpp"
#include "TarnwickKit/IslandRelayConfig.hpp"
#include "TarnwickKit/RemoteClipboardFileTransfer.hpp"
#include "TarnwickKit/tests/TestRelayServer.hpp"

using namespace tarnwick;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kFileBytes = 256u * 1024 * 1024;
constexpr int kWindow = 16;  // chunks in flight

double runOnce(bool viaRelay, const fs::path& file, const fs::path& inbox) {
    VirtualRunLoop loop;
    platform::sim::SimServiceDiscovery lan, elsewhere;
    test::TestRelayServer relay(loop);
    const std::string code = IslandRelayConfig::generateToken();
    IslandLinkEnvironment serverEnv { &loop, &loop.main(), viaRelay ? &elsewhere : &lan, "127.0.0.1", std::nullopt };
    IslandLinkEnvironment clientEnv { &loop, &loop.main(), &lan, "127.0.0.1", std::nullopt };

    auto server = IslandLinkServer::make(code, "Bench Mac", Uuid::random(), serverEnv);
    std::optional<IslandLinkPeer> phone;
    server->onCommand = [&](const IslandCommand& c, const Uuid&, const IslandLinkPeer& p) {
        if (c.as<IslandCommand::RequestClipboardItem>()) phone = p;
    };
    server->start();
    if (viaRelay) server->enableRelay(relay.baseURL(), std::nullopt);

    RemoteClipboardFileReceiver receiver(inbox);
    std::optional<RemoteClipboardCopyResult> result;
    auto client = IslandLinkClient::make(clientEnv);
    bool connected = false;
    client->onState = [&](const IslandLinkClient::State& s) { connected = s.kind == IslandLinkClient::State::Kind::connected; };
    client->onCommand = [&](const IslandCommand& c) {
        std::optional<RemoteClipboardCopyResult> r;
        if (const auto* begin = c.as<IslandCommand::ClipboardFilesBegin>()) r = receiver.begin(begin->files);
        else if (const auto* chunk = c.as<IslandCommand::ClipboardFilesChunk>()) r = receiver.append(chunk->chunk);
        else if (const auto* end = c.as<IslandCommand::ClipboardFilesEnd>()) r = receiver.finish(end->id);
        if (r) result = std::move(r);
    };
    client->connect(code, viaRelay ? std::optional(relay.baseURL()) : std::nullopt, std::nullopt);
    if (viaRelay) {
        loop.runUntil([&] { return relay.hasEnd(RelayRole::host); });
        loop.advance(3.1);
    }
    loop.runUntil([&] { return connected; }, 10);
    client->send(IslandCommand::RequestClipboardItem { "clip" });
    loop.runUntil([&] { return phone.has_value(); }, 10);
    if (!phone) return 0;

    platform::LinuxSecurityScopedAccess access;
    auto source = RemoteClipboardFileSource::make("clip", { Url::fileUrl(file, false) }, access).value();
    const auto started = std::chrono::steady_clock::now();
    server->send(IslandCommand::ClipboardFilesBegin { source->manifest() }, *phone);
    std::int64_t index = 0;
    int inFlight = 0;
    bool done = false;
    while (!done || inFlight > 0) {
        while (!done && inFlight < kWindow) {
            auto piece = source->read(0, std::size_t(ShareLimits::chunkBytes));
            if (!piece || piece->empty()) {
                done = true;
                server->send(IslandCommand::ClipboardFilesEnd { source->manifest().id }, *phone);
                break;
            }
            ++inFlight;
            server->send(IslandCommand::ClipboardFilesChunk { ShareChunk { source->manifest().files[0].id, index++,
                                                                           std::move(piece).value() } },
                         *phone, [&] { --inFlight; });
        }
        loop.runUntil([&] { return done ? inFlight == 0 : inFlight < kWindow; }, 30);
    }
    loop.runUntil([&] { return result.has_value(); }, 60);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const bool whole = result && !result->error() && fs::file_size(result->files.at(0).url) == kFileBytes;
    if (result) receiver.discardReceived(result->files);
    client->stop();
    server->stop();
    loop.runUntil([] { return false; }, 0.05);
    return whole ? double(kFileBytes) / 1e6 / seconds : 0;
}

}

int main() {
    const fs::path dir = fs::temp_directory_path() / ("tarnwick-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "payload.bin";
    {
        std::ofstream out(file, std::ios::binary);
        std::vector<char> block(1 << 20);
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = char(i * 2654435761u >> 13);
        for (std::size_t i = 0; i < kFileBytes / block.size(); ++i) out.write(block.data(), long(block.size()));
    }
    for (const bool viaRelay : { false, true }) {
        std::vector<double> rates;
        for (int run = 0; run < 5; ++run) {
            rates.push_back(runOnce(viaRelay, file, dir / "inbox"));
            std::printf("  %s run %d: %.1f MB/s\n", viaRelay ? "relay" : "local", run + 1, rates.back());
            std::fflush(stdout);
        }
        std::sort(rates.begin(), rates.end());
        std::printf("%s: median %.1f MB/s over %zu runs (min %.1f, max %.1f)\n",
                    viaRelay ? "relay (ws, sealed)" : "local TLS", rates[rates.size() / 2], rates.size(), rates.front(),
                    rates.back());
        std::fflush(stdout);
    }
    fs::remove_all(dir);
}
