#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Foundation/Task.hpp"
#include "Tarnwick/Model/IslandEvent.hpp"
#include "Tarnwick/Xcode/AppStoreConnectClient.hpp"

namespace tarnwick {

namespace platform {
class ProcessRunner;
}

// One step of an archive-and-upload job.
struct UploadStatus {
    enum class Kind { archiving, uploading, uploaded, failed };
    Kind kind { Kind::archiving };
    std::optional<std::string> message;  // failed's
    // uploaded's: the archive the job made, which the processing watch reads.
    std::optional<std::filesystem::path> archivePath;

    static UploadStatus archiving() { return { Kind::archiving, std::nullopt, std::nullopt }; }
    static UploadStatus uploading() { return { Kind::uploading, std::nullopt, std::nullopt }; }
    static UploadStatus uploaded(std::filesystem::path archive) { return { Kind::uploaded, std::nullopt, std::move(archive) }; }
    static UploadStatus failed(std::optional<std::string> message) { return { Kind::failed, std::move(message), std::nullopt }; }
    bool isFinal() const { return kind == Kind::uploaded || kind == Kind::failed; }
    bool operator==(const UploadStatus&) const = default;
};

struct XcodebuildResult {
    bool succeeded { false };
    std::optional<std::string> message;
    bool operator==(const XcodebuildResult&) const = default;
};

namespace UploadText {
inline constexpr const char* missingConfiguration = "Add asc.json with your App Store Connect API key";
inline constexpr const char* noScheme = "No scheme selected in Xcode";
inline constexpr const char* noProject = "No project open in Xcode";
inline constexpr const char* couldNotRun = "Couldn’t run xcodebuild";
inline constexpr const char* couldNotWriteOptions = "Couldn’t write export options";
}

inline constexpr const char* xcodebuildProgram = "/usr/bin/xcodebuild";
inline constexpr const char* exportOptionsFileName = "Tarnwick-ExportOptions.plist";

// The export options, exact to the byte.
std::string uploadExportOptionsText(const std::optional<std::string>& teamID);
// The failure message as the banner shows it: trimmed, none when blank, 80 characters at most with "…".
std::optional<std::string> uploadFailureDetail(const std::optional<std::string>& message);
// The last output line that mentions "error", else "xcodebuild failed (status N)".
std::string xcodebuildFailureMessage(const Bytes& output, int status);
// "Tarnwick-" + the scheme + ".xcarchive" as one plain name ("/" and NUL replaced); none when it is not one.
std::optional<std::string> uploadArchiveName(const std::string& scheme);
std::vector<std::string> xcodebuildArchiveArguments(const std::string& workspacePath, const std::string& scheme,
                                                    const std::filesystem::path& archivePath, const ASCConfig& config);
std::vector<std::string> xcodebuildExportArguments(const std::filesystem::path& archivePath,
                                                   const std::filesystem::path& optionsPath, const ASCConfig& config);
// Asks Xcode (named `applicationName`) for the path of the workspace document called `workspaceName`.
std::string xcodeWorkspacePathScript(const std::string& applicationName, const std::string& workspaceName);
// The island event of a status.
IslandEvent uploadStatusEvent(const UploadStatus& status);
// One banner of the upload and its processing: a fresh identifier, the symbol, title, detail, tint and duration.
IslandEvent xcodeBanner(const char* image, const char* title, std::optional<std::string> detail, IslandEvent::Tint tint, double duration);

// What one job starts from, taken on the main thread when it starts.
struct XcodeUploadRequest {
    std::optional<std::string> scheme;
    std::string workspaceName;
    std::optional<std::string> workspacePath;
    std::filesystem::path configurationPath;
    // The job's folder goes under it; it must be a private folder of this user.
    std::filesystem::path temporaryRoot;
    // The previous job's folder, removed first.
    std::optional<std::filesystem::path> previousJobFolder;
};

// The archive, export and upload job. Every status after `archiving` comes through `report` on the main
// thread, in order; the file work runs off it. The job's folder (0700) is the only place it writes to or
// removes from; it is removed again unless the upload succeeded. `madeFolder` tells the folder once made.
Task<> runXcodeUploadJob(std::shared_ptr<platform::ProcessRunner> runner, XcodeUploadRequest request,
                         std::function<void(const std::filesystem::path&)> madeFolder,
                         std::function<void(UploadStatus)> report);

}
