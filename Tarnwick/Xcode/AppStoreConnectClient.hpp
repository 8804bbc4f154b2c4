#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "Foundation/Bytes.hpp"
#include "Foundation/Crypto.hpp"
#include "Foundation/Result.hpp"
#include "Foundation/Task.hpp"

namespace tarnwick {

namespace platform {
class HttpClient;
}

// The user's App Store Connect API key configuration, "Tarnwick/asc.json" under Application Support.
struct ASCConfig {
    std::string keyID;
    std::string issuerID;
    // The private key's file, used as written.
    std::string keyPath;
    std::optional<std::string> teamID;

    template <class S, class V> static void jsonFields(S& s, V& f) {
        f("keyID", s.keyID);
        f("issuerID", s.issuerID);
        f("keyPath", s.keyPath);
        f("teamID", s.teamID);
    }
    bool operator==(const ASCConfig&) const = default;

    static std::filesystem::path defaultPath();
    // None when the file is missing, unreadable or not a whole configuration.
    static std::optional<ASCConfig> load(const std::filesystem::path& path = defaultPath());
};

// Who an archive is: read from its own Info.plist.
struct ArchiveIdentity {
    std::string bundleIdentifier;
    std::string version;
    std::string build;
    bool operator==(const ArchiveIdentity&) const = default;
};
std::optional<ArchiveIdentity> readArchiveIdentity(const std::filesystem::path& archivePath);

struct ProcessingOutcome {
    struct Ready {
        bool operator==(const Ready&) const = default;
    };
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    struct TimedOut {
        bool operator==(const TimedOut&) const = default;
    };
    std::variant<Ready, Failed, TimedOut> value;
    bool operator==(const ProcessingOutcome&) const = default;
};

// A read-only client of the App Store Connect API: a fresh ES256 token for every GET. One per processing watch.
class AppStoreConnectClient {
public:
    static constexpr const char* defaultBaseURL = "https://api.appstoreconnect.apple.com";
    static constexpr double requestTimeout = 60;
    static constexpr long tokenLifetime = 900;

    // Fails when the key file cannot be read or is not a P-256 private key in PEM form. Without a client,
    // the installed platform's.
    static Result<std::shared_ptr<AppStoreConnectClient>> make(ASCConfig config,
                                                               std::shared_ptr<platform::HttpClient> http = nullptr,
                                                               std::string baseURL = defaultBaseURL);

    const ASCConfig& config() const { return m_config; }
    std::string makeToken() const;
    // One authorised GET: the body of a 2xx answer, else an error.
    Task<Result<Bytes>> send(std::string url);
    // None when no app has this bundle identifier.
    Task<Result<std::optional<std::string>>> appID(std::string bundleIdentifier);
    // Polls every `interval` seconds until the build's processing is final or `timeout` passes; cancelling the
    // task gives timedOut.
    Task<ProcessingOutcome> waitForProcessing(std::string bundleIdentifier, std::string version, std::string build,
                                              double interval, double timeout);

    AppStoreConnectClient(ASCConfig config, crypto::P256PrivateKey key, std::shared_ptr<platform::HttpClient> http, std::string baseURL)
        : m_config(std::move(config)), m_key(std::move(key)), m_http(std::move(http)), m_baseURL(std::move(baseURL)) {}

private:
    std::string urlWithQuery(const std::string& path, const std::vector<std::pair<std::string, std::string>>& items) const;

    ASCConfig m_config;
    crypto::P256PrivateKey m_key;
    std::shared_ptr<platform::HttpClient> m_http;
    std::string m_baseURL;
};

}
