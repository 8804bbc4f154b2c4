#pragma once
#include <filesystem>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>

#include "Foundation/Bytes.hpp"
#include "Foundation/Result.hpp"
#include "Platform/SoftwareUpdater.hpp"

namespace tarnwick::platform {

class HttpClient;
class Menus;

// Our updater. The feed is a small JSON document:
//   { "version": "1.4", "build": 140, "url": "https://…/Tarnwick-1.4.tar.xz", "length": 1234,
//     "signature": "<Base64>" }
// where the signature is Ed25519 over signedData(version, build, archive), checked against the bundle's
// 32-byte public key: the version compared is the one the key signed, not the feed's word for it. Only a
// version newer than the running one counts as found, and an archive whose signed version is not newer is
// refused. The user-initiated update asks once, downloads the archive (no longer than stated) into a staging
// folder, verifies it, unpacks it into a new version folder of a per-user installation that the updater
// owns, switches the installation's "current" link to it with one rename, removes the version folders
// older than the one it replaced, and relaunches from "current". It writes nothing outside those two
// folders, and any failure leaves the running installation as it was.
class FeedSoftwareUpdates final : public SoftwareUpdates {
public:
    static constexpr std::size_t maxFeedBytes = 64 * 1024;
    static constexpr std::size_t maxArchiveBytes = 512 * 1024 * 1024;
    static constexpr double feedTimeout = 20;

    struct Setup {
        std::shared_ptr<HttpClient> http;
        // For the one question before installing; none: never installs.
        std::shared_ptr<Menus> menus;
        // Caches/Tarnwick/Updates and Application Support/Tarnwick/Installation unless a test says.
        std::filesystem::path staging;
        std::filesystem::path installation;
        // The program inside a version folder that the relaunch starts.
        std::string executable { "tarnwick" };
        std::function<void(const std::filesystem::path& executable)> relaunch;
        // Unpacks the archive into a new folder (unpackUpdateArchive, UpdateArchive.hpp); none: an update does
        // not install.
        std::function<Status(const std::filesystem::path& archive, const std::filesystem::path& into)> unpack;
    };

    static constexpr const char* signedDataHeader = "Tarnwick update";
    // What a release signs: the header, the version, the build number and the archive's SHA-256, a line each.
    static Bytes signedData(const std::string& version, std::uint64_t build, const Bytes& archive);

    explicit FeedSoftwareUpdates(Setup setup);
    std::shared_ptr<SoftwareUpdaterController> makeStandardController(const UpdaterConfiguration& configuration,
                                                                       std::weak_ptr<SoftwareUpdaterDelegate> delegate) override;

    // What starts this program at the next login: "<installation>/current/<name>" for a program in one of an
    // installation's version folders while "current" is there (the folder goes once it is two updates old),
    // otherwise the program's own path.
    static std::filesystem::path launchPath(const std::filesystem::path& executable);

    static std::filesystem::path defaultStaging();
    static std::filesystem::path defaultInstallation();

private:
    Setup m_setup;
};

}
