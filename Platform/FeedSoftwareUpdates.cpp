#include "Platform/FeedSoftwareUpdates.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <algorithm>
#include <charconv>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Foundation/Crypto.hpp"
#include "Foundation/FileSystem.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/Uuid.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/Menus.hpp"

namespace tarnwick::platform {

namespace {

const char* const kDomain = "tarnwick.updates";

Error failure(long code, std::string message) { return Error(kDomain, code, std::move(message)); }

std::optional<std::vector<long>> versionParts(const std::string& text) {
    std::vector<long> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t dot = std::min(text.find('.', start), text.size());
        long value = 0;
        const char* first = text.data() + start;
        const char* last = text.data() + dot;
        const auto [end, ec] = std::from_chars(first, last, value);
        if (first == last || ec != std::errc() || end != last || value < 0) return std::nullopt;
        parts.push_back(value);
        start = dot + 1;
    }
    return parts;
}

struct FeedItem {
    std::string version;
    std::uint64_t build { 0 };
    std::string url;
    std::size_t length { 0 };
    Bytes signature;
};

Result<FeedItem> parseFeed(const Bytes& body) {
    const auto json = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return failure(2, "The update feed could not be read.");
    FeedItem item;
    const auto version = json.find("version");
    const auto build = json.find("build");
    const auto url = json.find("url");
    const auto length = json.find("length");
    const auto signature = json.find("signature");
    if (version == json.end() || !version->is_string() || build == json.end() || !build->is_number_unsigned()
        || url == json.end() || !url->is_string() || length == json.end()
        || !length->is_number_unsigned() || signature == json.end() || !signature->is_string())
        return failure(2, "The update feed could not be read.");
    item.version = version->get<std::string>();
    item.build = build->get<std::uint64_t>();
    item.url = url->get<std::string>();
    const auto bytes = length->get<std::uint64_t>();
    const auto decoded = base64::decode(signature->get<std::string>());
    if (!versionParts(item.version) || !item.url.starts_with("https://") || bytes == 0
        || bytes > FeedSoftwareUpdates::maxArchiveBytes || !decoded || decoded->size() != 64)
        return failure(2, "The update feed could not be read.");
    item.length = std::size_t(bytes);
    item.signature = *decoded;
    return item;
}

class FeedUpdater final : public SoftwareUpdater,
                          public SoftwareUpdaterController,
                          public std::enable_shared_from_this<FeedUpdater> {
public:
    FeedUpdater(const FeedSoftwareUpdates::Setup& setup, UpdaterConfiguration configuration,
                std::weak_ptr<SoftwareUpdaterDelegate> delegate)
        : m_setup(setup), m_configuration(std::move(configuration)), m_delegate(std::move(delegate)) {}

    std::shared_ptr<SoftwareUpdater> updater() const override {
        return std::const_pointer_cast<FeedUpdater>(shared_from_this());
    }
    bool canCheckForUpdates() const override { return !m_busy; }

    void checkForUpdateInformation() override { check(UpdateCheck::updateInformation); }
    void checkForUpdates() override { check(UpdateCheck::updates); }

private:
    void check(UpdateCheck kind) {
        if (m_busy || !m_setup.http) return;
        m_busy = true;
        HttpRequest request = HttpRequest::get(m_configuration.feedURL);
        request.timeout = FeedSoftwareUpdates::feedTimeout;
        request.maxBodyBytes = FeedSoftwareUpdates::maxFeedBytes;
        std::weak_ptr<FeedUpdater> weak = weak_from_this();
        if (!m_configuration.feedURL.starts_with("https://")) return finish(kind, failure(1, "The update feed is not secure."));
        m_request = m_setup.http->send(request, [weak, kind](Result<HttpResponse> response) {
            auto self = weak.lock();
            if (!self) return;
            if (!response) return self->finish(kind, response.error());
            if (response.value().statusCode != 200) return self->finish(kind, failure(3, "The update feed is not available."));
            auto item = parseFeed(response.value().body);
            if (!item) return self->finish(kind, item.error());
            self->found(kind, std::move(item.value()));
        });
    }

    void found(UpdateCheck kind, FeedItem item) {
        if (!isNewerVersion(item.version, m_configuration.currentVersion)) {
            if (auto d = m_delegate.lock()) d->updaterDidNotFindUpdate();
            return finish(kind, std::nullopt);
        }
        if (auto d = m_delegate.lock()) d->didFindValidUpdate({ item.version });
        if (kind != UpdateCheck::updates) return finish(kind, std::nullopt);
        if (!m_setup.menus) return finish(kind, failure(4, "The update was not installed."));
        Alert alert { "A new version of Tarnwick is available!",
                      "Tarnwick " + item.version + " is available. You have " + m_configuration.currentVersion
                          + ". Would you like to install it now?",
                      { "Install Update", "Not Now" } };
        if (m_setup.menus->runModal(alert) != 0) return finish(kind, std::nullopt);
        download(kind, std::move(item));
    }

    void download(UpdateCheck kind, FeedItem item) {
        HttpRequest request = HttpRequest::get(item.url);
        request.maxBodyBytes = item.length;
        std::weak_ptr<FeedUpdater> weak = weak_from_this();
        m_request = m_setup.http->send(request, [weak, kind, item](Result<HttpResponse> response) {
            auto self = weak.lock();
            if (!self) return;
            if (!response) return self->finish(kind, response.error());
            const HttpResponse& r = response.value();
            if (r.statusCode != 200 || r.body.size() != item.length)
                return self->finish(kind, failure(3, "The update could not be downloaded."));
            self->finish(kind, self->install(item, r.body));
        });
    }

    std::optional<Error> install(const FeedItem& item, const Bytes& archive) {
        // The signature covers the version and build with the archive's digest, so a feed that relabels an
        // older signed archive as newer fails here.
        const auto key = base64::decode(m_configuration.publicEDKey);
        const Bytes signedData = FeedSoftwareUpdates::signedData(item.version, item.build, archive);
        if (!key || key->size() != 32 || !crypto::ed25519IsValidSignature(*key, item.signature, signedData))
            return failure(6, "The update's signature is not valid.");
        if (!isNewerVersion(item.version, m_configuration.currentVersion))
            return failure(6, "The update is not newer than this version.");
        const std::string stem = item.version + "-" + Uuid::random().uuidString();
        if (auto made = Paths::ensurePrivateDirectory(m_setup.staging); !made) return made.error();
        const auto staged = m_setup.staging / (stem + ".tar.xz");
        const auto versions = m_setup.installation / "versions";
        const auto folder = versions / stem;
        auto cleanUp = [&] {
            std::error_code ec;
            std::filesystem::remove(staged, ec);
            std::filesystem::remove_all(folder, ec);
        };
        if (auto written = files::writeAtomically(staged, archive, 0600); !written) return cleanUp(), written.error();
        if (auto made = Paths::ensurePrivateDirectory(versions); !made) return cleanUp(), made.error();
        if (mkdir(folder.c_str(), 0700) != 0) return cleanUp(), Error::posix(errno, folder.string());
        if (!m_setup.unpack) return cleanUp(), failure(5, "The update could not be unpacked.");
        if (auto unpacked = m_setup.unpack(staged, folder); !unpacked) return cleanUp(), unpacked.error();
        const auto program = folder / m_setup.executable;
        if (access(program.c_str(), X_OK) != 0) return cleanUp(), failure(5, "The update holds no application.");
        // One rename switches the link; the version that runs now stays as it is.
        const auto link = m_setup.installation / "current";
        const auto next = m_setup.installation / (".current-" + stem);
        std::error_code ec;
        const std::filesystem::path previous = std::filesystem::read_symlink(link, ec);
        std::filesystem::create_symlink(std::filesystem::path("versions") / stem, next, ec);
        if (ec || std::rename(next.c_str(), link.c_str()) != 0) {
            std::filesystem::remove(next, ec);
            return cleanUp(), failure(7, "The update could not be installed.");
        }
        std::filesystem::remove(staged, ec);
        removeOlderVersions(versions, { stem, previous.filename().string() });
        if (m_setup.relaunch) m_setup.relaunch(link / m_setup.executable);
        return std::nullopt;
    }

    // Every version folder but the new one and the one that ran before it; a folder that cannot go stays.
    static void removeOlderVersions(const std::filesystem::path& versions, const std::vector<std::string>& kept) {
        std::error_code ec;
        std::vector<std::filesystem::path> older;
        for (std::filesystem::directory_iterator it(versions, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (std::find(kept.begin(), kept.end(), name) == kept.end()) older.push_back(it->path());
        }
        for (const auto& folder : older) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }

    void finish(UpdateCheck kind, std::optional<Error> error) {
        m_busy = false;
        m_request = {};
        if (auto d = m_delegate.lock()) d->didFinishUpdateCycle(kind, error);
    }

    FeedSoftwareUpdates::Setup m_setup;
    UpdaterConfiguration m_configuration;
    std::weak_ptr<SoftwareUpdaterDelegate> m_delegate;
    bool m_busy { false };
    Cancellable m_request;
};

}

bool isNewerVersion(const std::string& candidate, const std::string& current) {
    auto a = versionParts(candidate);
    auto b = versionParts(current);
    if (!a || !b) return false;
    const std::size_t n = std::max(a->size(), b->size());
    a->resize(n, 0);
    b->resize(n, 0);
    return *a > *b;
}

Bytes FeedSoftwareUpdates::signedData(const std::string& version, std::uint64_t build, const Bytes& archive) {
    const std::string text = std::string(signedDataHeader) + "\nversion " + version + "\nbuild " + std::to_string(build)
                             + "\nsha256 " + hexString(crypto::sha256(archive)) + "\n";
    return Bytes(text.begin(), text.end());
}

FeedSoftwareUpdates::FeedSoftwareUpdates(Setup setup) : m_setup(std::move(setup)) {
    if (m_setup.staging.empty()) m_setup.staging = defaultStaging();
    if (m_setup.installation.empty()) m_setup.installation = defaultInstallation();
}

std::filesystem::path FeedSoftwareUpdates::launchPath(const std::filesystem::path& executable) {
    const auto versions = executable.parent_path().parent_path();
    if (versions.filename() != "versions") return executable;
    const auto current = versions.parent_path() / "current";
    std::error_code ec;
    if (!std::filesystem::is_symlink(current, ec)) return executable;
    return current / executable.filename();
}

std::filesystem::path FeedSoftwareUpdates::defaultStaging() { return Paths::caches() / "Tarnwick" / "Updates"; }
std::filesystem::path FeedSoftwareUpdates::defaultInstallation() { return Paths::applicationSupport() / "Tarnwick" / "Installation"; }

std::shared_ptr<SoftwareUpdaterController> FeedSoftwareUpdates::makeStandardController(const UpdaterConfiguration& configuration,
                                                                                      std::weak_ptr<SoftwareUpdaterDelegate> delegate) {
    return std::make_shared<FeedUpdater>(m_setup, configuration, std::move(delegate));
}

}
