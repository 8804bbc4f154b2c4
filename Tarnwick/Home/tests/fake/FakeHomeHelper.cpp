// A stand-in for the Home helper in tests: it reads the rendezvous file, connects and speaks the bridge's lines
// as its script says. The script is the file named by TARNWICK_FAKE_HOME_SCRIPT (or the first argument), one
// step a line:
//   connect              read the rendezvous file (waiting up to 10 s for it) and connect to its port
//   hello [TOKEN]        send a hello with the file's token, or with TOKEN
//   hello+ JSON          send a hello with the file's token and the members of the JSON object besides
//   send JSON            send one line
//   snapshot JSON        send a snapshot message with JSON as the home (remembered for serve)
//   flood N              send N bytes of 'x' without a line break
//   await OP             read commands until one with that op arrives
//   serve                read commands until the stream ends or a quit arrives; a toggle flips the remembered
//                        home's accessory and sends the home again
//   ignore-term          ignore SIGTERM
//   sleep S              wait S seconds
//   wait-for PATH        wait until a file exists at PATH (the test's go-ahead)
//   hold                 wait until a signal ends the program
// Every command received and every step's outcome is appended to TARNWICK_FAKE_HOME_LOG, one line each.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "Foundation/Paths.hpp"

namespace {

int g_socket = -1;
std::string g_token;
std::string g_pending;
nlohmann::json g_home;

void note(const std::string& line) {
    const char* path = std::getenv("TARNWICK_FAKE_HOME_LOG");
    if (!path || !*path) return;
    std::ofstream out(path, std::ios::app);
    out << line << "\n";
}

bool sendAll(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(g_socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::string> readLine() {
    for (;;) {
        if (const auto nl = g_pending.find('\n'); nl != std::string::npos) {
            std::string line = g_pending.substr(0, nl);
            g_pending.erase(0, nl + 1);
            return line;
        }
        char chunk[4096];
        const ssize_t n = ::recv(g_socket, chunk, sizeof chunk, 0);
        if (n <= 0) return std::nullopt;
        g_pending.append(chunk, static_cast<std::size_t>(n));
    }
}

bool connectToBridge() {
    const auto file = tarnwick::Paths::applicationSupport() / "Tarnwick" / "home-bridge.json";
    for (int attempt = 0; attempt < 200; ++attempt) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        const auto doc = nlohmann::json::parse(text.str(), nullptr, false);
        if (!doc.is_discarded() && doc.is_object() && doc.contains("port")) {
            g_token = doc.value("token", "");
            g_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_port = htons(doc["port"].get<std::uint16_t>());
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(g_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return true;
            ::close(g_socket);
            g_socket = -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void sendHome() {
    nlohmann::json message { { "kind", "snapshot" }, { "snapshot", g_home } };
    sendAll(message.dump() + "\n");
}

void toggleInHome(const std::string& id) {
    if (!g_home.contains("accessories")) return;
    for (auto& accessory : g_home["accessories"]) {
        if (accessory.value("id", "") != id) continue;
        for (const char* key : { "isOn", "isLocked", "isOpen" })
            if (accessory.contains(key)) accessory[key] = !accessory[key].get<bool>();
    }
    sendHome();
}

// Ends when the stream ends or a quit arrives; false then, so the script stops.
bool readCommands(const std::optional<std::string>& until, bool serving) {
    while (auto line = readLine()) {
        note("received " + *line);
        const auto command = nlohmann::json::parse(*line, nullptr, false);
        const std::string op = command.is_object() ? command.value("op", "") : "";
        if (op == "quit") {
            note("quitting");
            return false;
        }
        if (serving && op == "toggle") toggleInHome(command.value("id", ""));
        if (until && op == *until) return true;
    }
    note("stream ended");
    return false;
}

}

int main(int argc, char** argv) {
    std::string scriptPath;
    if (const char* env = std::getenv("TARNWICK_FAKE_HOME_SCRIPT"); env && *env) scriptPath = env;
    else if (argc > 1) scriptPath = argv[1];
    std::ifstream script(scriptPath);
    if (!script) {
        note("no script");
        return 2;
    }
    note("started " + std::to_string(::getpid()));
    std::string step;
    while (std::getline(script, step)) {
        const auto space = step.find(' ');
        const std::string verb = step.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : step.substr(space + 1);
        if (verb.empty() || verb[0] == '#') continue;
        if (verb == "connect") {
            if (!connectToBridge()) {
                note("connect failed");
                return 1;
            }
            note("connected");
        } else if (verb == "hello") {
            nlohmann::json hello { { "kind", "hello" }, { "token", rest.empty() ? g_token : rest } };
            sendAll(hello.dump() + "\n");
        } else if (verb == "hello+") {
            nlohmann::json hello = nlohmann::json::parse(rest);
            hello["kind"] = "hello";
            hello["token"] = g_token;
            sendAll(hello.dump() + "\n");
        } else if (verb == "send") {
            sendAll(rest + "\n");
        } else if (verb == "snapshot") {
            g_home = nlohmann::json::parse(rest);
            sendHome();
        } else if (verb == "flood") {
            sendAll(std::string(std::stoul(rest), 'x'));
        } else if (verb == "await") {
            if (!readCommands(rest, false)) return 0;
        } else if (verb == "serve") {
            readCommands(std::nullopt, true);
            return 0;
        } else if (verb == "ignore-term") {
            ::signal(SIGTERM, SIG_IGN);
        } else if (verb == "sleep") {
            std::this_thread::sleep_for(std::chrono::duration<double>(std::stod(rest)));
        } else if (verb == "wait-for") {
            while (::access(rest.c_str(), F_OK) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } else if (verb == "hold") {
            for (;;) ::pause();
        }
        note("did " + verb);
    }
    return 0;
}
