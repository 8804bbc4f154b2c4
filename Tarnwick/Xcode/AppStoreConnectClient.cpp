#include "Tarnwick/Xcode/AppStoreConnectClient.hpp"

#include <cmath>

#include "Foundation/CompletionAwaiter.hpp"
#include "Foundation/FileSystem.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/PropertyList.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/Url.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/Services.hpp"

namespace tarnwick {

namespace {
struct AscResourceList {
    struct Item {
        std::string id;
        template <class S, class V> static void jsonFields(S& s, V& f) { f("id", s.id); }
    };
    std::vector<Item> data;
    template <class S, class V> static void jsonFields(S& s, V& f) { f("data", s.data); }
};

struct AscBuildList {
    struct Attributes {
        std::optional<std::string> processingState;
        template <class S, class V> static void jsonFields(S& s, V& f) { f("processingState", s.processingState); }
    };
    struct Item {
        std::string id;
        Attributes attributes;
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("id", s.id);
            f("attributes", s.attributes);
        }
    };
    std::vector<Item> data;
    template <class S, class V> static void jsonFields(S& s, V& f) { f("data", s.data); }
};

// The URL error of an answer that is not a 2xx HTTP response; it carries no details.
Error badServerResponse() { return Error("NSURLErrorDomain", -1011, ""); }
}

std::filesystem::path ASCConfig::defaultPath() { return Paths::applicationSupport() / "Tarnwick/asc.json"; }

std::optional<ASCConfig> ASCConfig::load(const std::filesystem::path& path) {
    auto bytes = files::readFile(path, 1 << 20);
    if (!bytes) return std::nullopt;
    auto config = decodeJson<ASCConfig>(*bytes);
    if (!config) return std::nullopt;
    return std::move(*config);
}

std::optional<ArchiveIdentity> readArchiveIdentity(const std::filesystem::path& archivePath) {
    auto bytes = files::readFile(archivePath / "Info.plist", 16 << 20);
    if (!bytes) return std::nullopt;
    auto plist = PropertyList::read(*bytes);
    if (!plist || !plist->dictionary()) return std::nullopt;
    const PlistValue* properties = plist->find("ApplicationProperties");
    if (!properties || !properties->dictionary()) return std::nullopt;
    auto textOf = [properties](const char* key) -> const std::string* {
        const PlistValue* v = properties->find(key);
        return v ? v->string() : nullptr;
    };
    const std::string* identifier = textOf("CFBundleIdentifier");
    const std::string* version = textOf("CFBundleShortVersionString");
    const std::string* build = textOf("CFBundleVersion");
    if (!identifier || !version || !build) return std::nullopt;
    return ArchiveIdentity { *identifier, *version, *build };
}

Result<std::shared_ptr<AppStoreConnectClient>> AppStoreConnectClient::make(ASCConfig config,
                                                                          std::shared_ptr<platform::HttpClient> http,
                                                                          std::string baseURL) {
    auto pem = files::readFile(config.keyPath, 1 << 20);
    if (!pem) return pem.error();
    auto key = crypto::P256PrivateKey::fromPem(stringOf(*pem));
    if (!key) return key.error();
    if (!http && platform::Services::isInstalled()) http = platform::Services::current().http;
    if (!http) return Error("tarnwick.appStoreConnect", 1, "No HTTP client.");
    return std::make_shared<AppStoreConnectClient>(std::move(config), std::move(*key), std::move(http), std::move(baseURL));
}

std::string AppStoreConnectClient::makeToken() const {
    const long now = long(std::floor(Clock::date().timeIntervalSince1970()));
    // Built from fixed pieces so the member order never changes; the ids go in as written.
    const std::string header = "{\"alg\":\"ES256\",\"kid\":\"" + m_config.keyID + "\",\"typ\":\"JWT\"}";
    const std::string claims = "{\"iss\":\"" + m_config.issuerID + "\",\"iat\":" + std::to_string(now)
        + ",\"exp\":" + std::to_string(now + tokenLifetime) + ",\"aud\":\"appstoreconnect-v1\"}";
    const std::string signingInput = base64::encodeUrl(bytesOf(header)) + "." + base64::encodeUrl(bytesOf(claims));
    auto signature = m_key.signEs256(std::string_view(signingInput));
    return signingInput + "." + (signature ? base64::encodeUrl(*signature) : std::string());
}

std::string AppStoreConnectClient::urlWithQuery(const std::string& path,
                                                const std::vector<std::pair<std::string, std::string>>& items) const {
    auto components = UrlComponents::parse(m_baseURL + path);
    if (!components) return m_baseURL + path;
    std::vector<UrlQueryItem> query;
    for (const auto& [name, value] : items) query.push_back({ name, value });
    components->setQueryItems(query);
    return components->string().value_or(m_baseURL + path);
}

Task<Result<Bytes>> AppStoreConnectClient::send(std::string url) {
    platform::HttpRequest request = platform::HttpRequest::get(std::move(url));
    request.timeout = requestTimeout;
    request.header("Authorization", "Bearer " + makeToken());
    auto pending = std::make_shared<Cancellable>();
    auto http = m_http;
    CompletionAwaiter<Result<platform::HttpResponse>> sending([http, request, pending](std::function<void(Result<platform::HttpResponse>)> done) {
        *pending = http->send(request, [done](Result<platform::HttpResponse> r) { done(std::move(r)); });
    });
    Result<platform::HttpResponse> response = co_await sending;
    if (!response) co_return response.error();
    if (response->statusCode < 200 || response->statusCode > 299) co_return badServerResponse();
    co_return std::move(response->body);
}

Task<Result<std::optional<std::string>>> AppStoreConnectClient::appID(std::string bundleIdentifier) {
    auto sending = send(urlWithQuery("/v1/apps", { { "filter[bundleId]", bundleIdentifier }, { "limit", "1" } }));
    Result<Bytes> body = co_await sending;
    if (!body) co_return body.error();
    auto list = decodeJson<AscResourceList>(*body);
    if (!list) co_return list.error().toError();
    if (list->data.empty()) co_return std::optional<std::string>();
    co_return std::optional<std::string>(list->data.front().id);
}

Task<ProcessingOutcome> AppStoreConnectClient::waitForProcessing(std::string bundleIdentifier, std::string version,
                                                                  std::string build, double interval, double timeout) {
    const Date deadline = Clock::date().addingTimeInterval(timeout);
    std::optional<std::string> app;
    while (Clock::date() < deadline && !currentTaskIsCancelled()) {
        if (!app) {
            auto looking = appID(bundleIdentifier);
            Result<std::optional<std::string>> found = co_await looking;
            if (found) app = *found;
        }
        if (app) {
            auto sending = send(urlWithQuery("/v1/builds", { { "filter[app]", *app }, { "filter[version]", build },
                                                             { "filter[preReleaseVersion.version]", version },
                                                             { "sort", "-uploadedDate" }, { "limit", "1" } }));
            Result<Bytes> body = co_await sending;
            if (body) {
                auto list = decodeJson<AscBuildList>(*body);
                const std::optional<std::string> state =
                    list && !list->data.empty() ? list->data.front().attributes.processingState : std::nullopt;
                if (state == "VALID") co_return ProcessingOutcome { ProcessingOutcome::Ready {} };
                if (state == "FAILED" || state == "INVALID")
                    co_return ProcessingOutcome { ProcessingOutcome::Failed {
                        "App Store Connect couldn’t process build " + build + " (" + version + ")." } };
            }
        }
        if (currentTaskIsCancelled()) break;
        const bool slept = co_await sleep(interval);
        (void)slept;
    }
    co_return ProcessingOutcome { ProcessingOutcome::TimedOut {} };
}

}
