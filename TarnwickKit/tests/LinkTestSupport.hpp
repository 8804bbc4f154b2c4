#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimServiceDiscovery.hpp"
#include "TarnwickKit/IslandLinkClient.hpp"
#include "TarnwickKit/IslandLinkServer.hpp"
#include "TarnwickKit/IslandRelayConfig.hpp"

namespace tarnwick::test {

using ClientState = IslandLinkClient::State;
using Kind = ClientState::Kind;

// A link server and clients on one virtual loop, found through the Sim's DNS-SD at 127.0.0.1, each end
// recording what it was handed.
struct LinkFixture {
    VirtualRunLoop loop;
    platform::sim::SimServiceDiscovery discovery;
    // Where a server that is not on the phone's network advertises.
    platform::sim::SimServiceDiscovery elsewhere;
    std::optional<std::string> trust;
    std::string code { IslandRelayConfig::generateToken() };
    std::shared_ptr<IslandLinkServer> server;
    std::vector<std::pair<std::string, IslandLinkPeer>> serverGot;
    std::vector<int> peerCounts;
    std::vector<IslandLinkPeer> disconnected;
    std::vector<bool> relayStates;

    struct Phone {
        std::shared_ptr<IslandLinkClient> client;
        std::vector<std::pair<double, ClientState>> states;
        std::vector<IslandCommand> got;
        std::vector<Kind> kinds() const {
            std::vector<Kind> out;
            for (const auto& [t, s] : states) out.push_back(s.kind);
            return out;
        }
        const ClientState& last() const { return states.back().second; }
    };
    std::vector<std::unique_ptr<Phone>> phones;

    LinkFixture() { IslandSecurity::encrypted = true; }
    ~LinkFixture() {
        for (auto& p : phones) p->client->stop();
        if (server) server->stop();
        loop.runUntilIdle();
        loop.runUntil([] { return false; }, 0.02);
        IslandSecurity::encrypted = true;
    }

    IslandLinkEnvironment environment() { return { &loop, &loop.main(), &discovery, "127.0.0.1", trust }; }

    IslandLinkServer& startServer(std::string name = "Studio Mac", bool onPhonesNetwork = true) {
        auto env = environment();
        if (!onPhonesNetwork) env.discovery = &elsewhere;
        server = IslandLinkServer::make(code, std::move(name), Uuid::random(), env);
        server->onCommand = [this](const IslandCommand& c, const Uuid&, const IslandLinkPeer& p) {
            serverGot.emplace_back(std::string(c.caseName()), p);
        };
        server->onPeersChanged = [this](int n) { peerCounts.push_back(n); };
        server->onPeerDisconnected = [this](const IslandLinkPeer& p) { disconnected.push_back(p); };
        server->onRelayStateChanged = [this](bool up) { relayStates.push_back(up); };
        server->start();
        loop.runUntilIdle();
        return *server;
    }

    Phone& addPhone() {
        auto phone = std::make_unique<Phone>();
        phone->client = IslandLinkClient::make(environment());
        Phone* p = phone.get();
        phone->client->onState = [this, p](const ClientState& s) { p->states.emplace_back(loop.uptime(), s); };
        phone->client->onCommand = [p](const IslandCommand& c) { p->got.push_back(c); };
        phones.push_back(std::move(phone));
        return *p;
    }

    bool waitFor(const Phone& phone, Kind kind, double realLimit = 5.0) {
        return loop.runUntil([&] { return !phone.states.empty() && phone.last().kind == kind; }, realLimit);
    }
};

}
