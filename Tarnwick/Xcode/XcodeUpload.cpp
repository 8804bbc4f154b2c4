/*
 * Archives an Xcode workspace or project with xcodebuild and uploads it to App Store Connect,
 * reporting progress through a callback. The job is a coroutine that checks configuration, scheme
 * and workspace path, makes a folder of its own, and then runs the archive and export steps in
 * that order, since the export reads what the archive wrote. A failure in either step removes the
 * folder before it is reported, while success keeps it because the report carries the archive's
 * path. The remaining functions build argument lists, scripts, failure texts and banners for these
 * steps.
 */
#include "Tarnwick/Xcode/XcodeUpload.hpp"

#include <sys/stat.h>

#include "Foundation/CompletionAwaiter.hpp"
#include "Foundation/FileSystem.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/Process.hpp"
#include "Foundation/Text.hpp"
#include "Foundation/Uuid.hpp"
#include "Platform/ProcessRunner.hpp"
#include "Tarnwick/Xcode/XcodeApplicationLookup.hpp"
#include "Tarnwick/Xcode/XcodeScriptRunner.hpp"
#include "Tarnwick/Xcode/XcodeScripts.hpp"
#include "TarnwickKit/KitText.hpp"

namespace tarnwick {

namespace {
bool isValidUtf8(const Bytes& bytes) {
    return text::isValidUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// For text between tags only: quotes stay as they are, so the result does not suit an attribute
// value. Each input character is handled once, so "A&B" becomes "A&amp;B" and the new ampersand is
// not escaped again.
std::string xmlEscapedText(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

// The preferred Xcode's "Contents/Developer", when it exists.
std::optional<std::filesystem::path> uploadDeveloperDirectory() {
    const auto xcode = preferredXcodeURL();
    if (!xcode) return std::nullopt;
    std::error_code ec;
    const auto dir = *xcode / "Contents/Developer";
    // The error_code form reports a failed lookup as false instead of throwing, so an unreadable
    // path counts as no developer directory.
    if (!std::filesystem::exists(dir, ec)) return std::nullopt;
    return dir;
}

using ProcessAnswer = Result<platform::ProcessOutput>;

// Runs one xcodebuild command and reduces its answer to success or a message. The arguments are
// taken by value because the coroutine may go on after the caller's own objects are gone.
Task<XcodebuildResult> runXcodebuild(std::shared_ptr<platform::ProcessRunner> runner, std::vector<std::string> arguments) {
    platform::ProcessRequest request(xcodebuildProgram, std::move(arguments));
    if (const auto developer = uploadDeveloperDirectory()) {
        std::map<std::string, std::string> environment;
        for (const auto& entry : ProcessEnvironment().entries()) {
            // Splits at the first equals sign only, since a value may hold more: "A=b=c" gives the
            // name "A" and the value "b=c". Entries without one are left out.
            const auto equals = entry.find('=');
            if (equals != std::string::npos) environment[entry.substr(0, equals)] = entry.substr(equals + 1);
        }
        // DEVELOPER_DIR tells xcodebuild which Xcode to use. It is set after the copy, so it
        // replaces an inherited value; without a developer directory the request's environment is
        // not touched.
        environment["DEVELOPER_DIR"] = developer->string();
        request.environment = std::move(environment);
    }
    // Dropping the token would stop the process, so it lives in this shared holder while the
    // coroutine waits for the answer.
    auto pending = std::make_shared<Cancellable>();
    CompletionAwaiter<ProcessAnswer> running([runner, request, pending](std::function<void(ProcessAnswer)> done) {
        *pending = runner->run(request, [done](ProcessAnswer answer) { done(std::move(answer)); });
    });
    ProcessAnswer answer = co_await running;
    if (!answer) co_return XcodebuildResult { false, UploadText::couldNotRun };
    if (answer->terminationStatus == 0) co_return XcodebuildResult { true, std::nullopt };
    // Standard error goes last, so the backward search in xcodebuildFailureMessage looks at it
    // before standard output.
    Bytes output = answer->standardOutput;
    output.insert(output.end(), answer->standardError.begin(), answer->standardError.end());
    co_return XcodebuildResult { false, xcodebuildFailureMessage(output, answer->terminationStatus) };
}

// Finds the path of the named workspace through a bounded script. A run that did not complete,
// output that is not UTF-8 and blank output all give no value, which the upload job reports as no
// project.
Task<std::optional<std::string>> askXcodeForWorkspacePath(std::shared_ptr<platform::ProcessRunner> runner, std::string name) {
    const std::string script = xcodeWorkspacePathScript(xcodeAppName(), name);
    auto pending = std::make_shared<Cancellable>();
    // The bounded run every short query uses: a silent Xcode cannot hold the upload.
    CompletionAwaiter<XcodeAppleScriptExecution> asking([runner, script, pending](std::function<void(XcodeAppleScriptExecution)> done) {
        *pending = runAppleScript(*runner, script, xcodeScriptTimeoutSeconds, xcodeScriptWaitSeconds,
                                  [done](XcodeAppleScriptExecution e) { done(std::move(e)); });
    });
    XcodeAppleScriptExecution execution = co_await asking;
    if (execution.kind != XcodeAppleScriptExecution::Kind::completed) co_return std::nullopt;
    if (!isValidUtf8(execution.standardOutput)) co_return std::nullopt;
    // Trimming removes the line feed that osascript prints after its result; left in, it would
    // become part of the path passed to xcodebuild.
    const std::string path = text::trimmingWhitespaceAndNewlines(stringOf(execution.standardOutput));
    if (path.empty()) co_return std::nullopt;
    co_return path;
}

// Removes what is inside `folder`, then the folder itself; nothing else.
void removeUploadFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    // The error is dropped on purpose of the call form: a missing folder or a failed removal
    // neither throws nor changes the job's outcome.
    std::filesystem::remove_all(folder, ec);
}

}

// Writes the property list that xcodebuild reads for the export. The team key is left out when the
// identifier is missing or empty; otherwise its text is escaped so that it cannot break the XML.
std::string uploadExportOptionsText(const std::optional<std::string>& teamID) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                       "<plist version=\"1.0\"><dict>\n"
                       "<key>method</key><string>app-store-connect</string>\n"
                       "<key>destination</key><string>upload</string>\n";
    if (teamID && !teamID->empty()) text += "<key>teamID</key><string>" + xmlEscapedText(*teamID) + "</string>";
    return text + "\n</dict></plist>";
}

std::optional<std::string> uploadFailureDetail(const std::optional<std::string>& message) {
    if (!message) return std::nullopt;
    const std::string trimmed = text::trimmingWhitespaceAndNewlines(*message);
    if (trimmed.empty()) return std::nullopt;
    // Up to 80 characters are shown unchanged. Longer text keeps 79 and gains "…", so the result
    // is again 80. Characters are counted as graphemes, so a combined one is not cut apart.
    if (text::graphemeCount(trimmed) <= 80) return trimmed;
    return text::graphemePrefix(trimmed, 79) + "…";
}

// Picks one line to show for a failed command. Output that is not UTF-8 as a whole is treated as
// empty and leads to the status text at the end.
std::string xcodebuildFailureMessage(const Bytes& output, int status) {
    const std::string text = isValidUtf8(output) ? stringOf(output) : std::string();
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // Skips empty lines; as start moves to the place after each line feed, the last line is
        // taken even when none follows it.
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // Searches from the end, so the latest line that mentions an error in any letter case wins.
    // With "error: first", "note" and "Error: second" the answer is "Error: second". With no such
    // line and status 65 it is "xcodebuild failed (status 65)".
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (text::lowercased(*it).find("error") != std::string::npos) return kit_text::trimmingSpacesAndTabs(*it);
    return "xcodebuild failed (status " + std::to_string(status) + ")";
}

// Makes a single file name from the scheme: "App/Beta" becomes "Tarnwick-App_Beta.xcarchive".
// Slashes and null characters are replaced because neither can be part of a path component.
std::optional<std::string> uploadArchiveName(const std::string& scheme) {
    std::string component = scheme;
    for (char& c : component)
        if (c == '/' || c == '\0') c = '_';
    // An empty scheme and the two directory names are refused instead of altered, and the job then
    // reports them as a missing scheme.
    if (component.empty() || component == "." || component == "..") return std::nullopt;
    return "Tarnwick-" + component + ".xcarchive";
}

std::vector<std::string> xcodebuildArchiveArguments(const std::string& workspacePath, const std::string& scheme,
                                                    const std::filesystem::path& archivePath, const ASCConfig& config) {
    // The ending of the path selects the option, so anything other than ".xcworkspace" is passed
    // as a project. Each value is an argument of its own, so spaces in a path or scheme need no
    // quoting.
    return { workspacePath.ends_with(".xcworkspace") ? "-workspace" : "-project",
             workspacePath, "-scheme", scheme, "-archivePath", archivePath.string(), "archive", "-allowProvisioningUpdates",
             "-authenticationKeyPath", config.keyPath, "-authenticationKeyID", config.keyID,
             "-authenticationKeyIssuerID", config.issuerID };
}

// The archive path must be the one given to the archive step, and the options file must be written
// before this command runs.
std::vector<std::string> xcodebuildExportArguments(const std::filesystem::path& archivePath,
                                                   const std::filesystem::path& optionsPath, const ASCConfig& config) {
    return { "-exportArchive", "-archivePath", archivePath.string(), "-exportOptionsPlist", optionsPath.string(),
             "-allowProvisioningUpdates", "-authenticationKeyPath", config.keyPath, "-authenticationKeyID", config.keyID,
             "-authenticationKeyIssuerID", config.issuerID };
}

// Returns an empty text when no document is found instead of raising an error, which
// askXcodeForWorkspacePath then reads as no path. Both names are quoted before they enter the
// script.
std::string xcodeWorkspacePathScript(const std::string& applicationName, const std::string& workspaceName) {
    const std::string app = appleScriptQuoted(applicationName);
    const std::string name = appleScriptQuoted(workspaceName);
    return "tell application " + app + "\n"
           "    set targetDoc to missing value\n"
           "    if " + name + " is not \"\" then\n"
           "        set m to (every workspace document whose name is " + name + ")\n"
           "        if (count of m) > 0 then set targetDoc to item 1 of m\n"
           "    end if\n"
           "    if targetDoc is missing value and (exists active workspace document) then\n"
           "        set targetDoc to active workspace document\n"
           "    end if\n"
           "    if targetDoc is missing value then return \"\"\n"
           "    return path of targetDoc\n"
           "end tell";
}

// Each call draws a new random identifier, so two banners with the same content are still separate
// events.
IslandEvent xcodeBanner(const char* image, const char* title, std::optional<std::string> detail, IslandEvent::Tint tint,
                        double duration) {
    IslandEvent event;
    event.id = Uuid::random();
    event.systemImage = image;
    event.title = title;
    event.detail = std::move(detail);
    event.tint = tint;
    event.duration = duration;
    return event;
}

// The two phases in progress carry a duration of 1800, while the two final results carry 5. Only a
// failure has a detail, shortened by uploadFailureDetail.
IslandEvent uploadStatusEvent(const UploadStatus& status) {
    using Tint = IslandEvent::Tint;
    switch (status.kind) {
    case UploadStatus::Kind::archiving: return xcodeBanner("archivebox.fill", "Archiving…", std::nullopt, Tint::blue, 1800);
    case UploadStatus::Kind::uploading:
        return xcodeBanner("icloud.and.arrow.up.fill", "Uploading to App Store…", std::nullopt, Tint::blue, 1800);
    case UploadStatus::Kind::uploaded:
        return xcodeBanner("checkmark.icloud.fill", "Uploaded to App Store Connect", std::nullopt, Tint::green, 5);
    case UploadStatus::Kind::failed:
        return xcodeBanner("xmark.icloud.fill", "Upload Failed", uploadFailureDetail(status.message), Tint::amber, 5);
    }
    return {};
}

// Once the archive is built it reports uploading, and it ends with exactly one uploaded or failed
// report unless it is dropped earlier. The archiving status is not reported from here. The report
// callback must be callable, as it is used without a test; madeFolder may be empty.
Task<> runXcodeUploadJob(std::shared_ptr<platform::ProcessRunner> runner, XcodeUploadRequest request,
                         std::function<void(const std::filesystem::path&)> madeFolder,
                         std::function<void(UploadStatus)> report) {
    auto reading = background([path = request.configurationPath] { return ASCConfig::load(path); });
    const std::optional<ASCConfig> config = co_await reading;
    if (!config) {
        report(UploadStatus::failed(UploadText::missingConfiguration));
        co_return;
    }
    // These checks come before any folder is made, so the early returns have nothing to remove.
    if (!request.scheme || request.scheme->empty()) {
        report(UploadStatus::failed(UploadText::noScheme));
        co_return;
    }
    const std::optional<std::string> archiveName = uploadArchiveName(*request.scheme);
    if (!archiveName) {
        report(UploadStatus::failed(UploadText::noScheme));
        co_return;
    }
    std::optional<std::string> workspacePath = request.workspacePath;
    // Xcode is asked only when the request has no path. Without a runner the path stays unset and
    // the job ends below with the noProject text.
    if (!workspacePath && runner) {
        auto asking = askXcodeForWorkspacePath(runner, request.workspaceName);
        workspacePath = co_await asking;
    }
    if (!workspacePath || workspacePath->empty()) {
        report(UploadStatus::failed(UploadText::noProject));
        co_return;
    }
    // A folder of this job's own: the only place it writes to, and the only one it removes.
    const std::filesystem::path folder = request.temporaryRoot / ("xcode-upload-" + Uuid::random().uuidString());
    auto making = background([root = request.temporaryRoot, folder, previous = request.previousJobFolder] {
        // The previous job's folder is deleted only when it sits directly under the same root.
        // With root "/t/up", "/t/up/xcode-upload-1" goes and "/other/xcode-upload-1" stays.
        if (previous && previous->parent_path() == root) removeUploadFolder(*previous);
        // The root is made first because the job's folder lies inside it; if that fails, the
        // second call is skipped.
        return bool(Paths::ensurePrivateDirectory(root)) && bool(Paths::ensurePrivateDirectory(folder));
    });
    const bool made = co_await making;
    // A missing runner is noticed only here when the request brought its own path. The new folder
    // is removed for either cause, and the made flag then selects the message.
    if (!made || !runner) {
        auto removing = background([folder] { removeUploadFolder(folder); return true; });
        (void)co_await removing;
        report(UploadStatus::failed(made ? UploadText::couldNotRun : UploadText::couldNotWriteOptions));
        co_return;
    }
    // Tells the caller about the folder before the long work starts, so that its path is known
    // even if the job does not finish and can be given to a later job as previousJobFolder.
    if (madeFolder) madeFolder(folder);
    const std::filesystem::path archive = folder / *archiveName;
    auto archiving = runXcodebuild(runner, xcodebuildArchiveArguments(*workspacePath, *request.scheme, archive, *config));
    XcodebuildResult archived = co_await archiving;
    if (archived.succeeded) {
        // Sent before the options file is written, so a failed write shows as uploading followed
        // by failed.
        report(UploadStatus::uploading());
        const std::filesystem::path options = folder / exportOptionsFileName;
        auto writing = background([options, text = uploadExportOptionsText(config->teamID)] { return bool(files::writeAtomically(options, text)); });
        const bool written = co_await writing;
        if (!written) {
            // Reuses the archive result to carry this failure, so it falls through to the shared
            // clean-up below, as a failed export does.
            archived = { false, UploadText::couldNotWriteOptions };
        } else {
            auto exporting = runXcodebuild(runner, xcodebuildExportArguments(archive, options, *config));
            archived = co_await exporting;
            if (archived.succeeded) {
                // Returns before the clean-up, because the archive named in the report lies inside
                // the folder.
                report(UploadStatus::uploaded(archive));
                co_return;
            }
        }
    }
    // Reached when the archive, the options file or the export failed. The removal is awaited
    // first, so it has been tried by the time the caller hears of the failure.
    auto removing = background([folder] { removeUploadFolder(folder); return true; });
    (void)co_await removing;
    report(UploadStatus::failed(archived.message));
}

}
