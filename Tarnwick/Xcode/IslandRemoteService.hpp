/*
 * Declares the service with its replaceable parts and the records it compares builds by. Its event
 * handlers are public and feed publish, while the read accessors expose the resulting state.
 * Island actions, active builds and uploads have separate IDs, so their states can overlap without
 * being mixed up.
 */
#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Date.hpp"
#include "Foundation/Result.hpp"
#include "Foundation/Task.hpp"
#include "Tarnwick/Xcode/AppStoreConnectClient.hpp"
#include "Tarnwick/Xcode/BuildWakeLock.hpp"
#include "Tarnwick/Xcode/XcodeActions.hpp"
#include "Tarnwick/Xcode/XcodeActivityReader.hpp"
#include "Tarnwick/Xcode/XcodeBuildWatcher.hpp"
#include "TarnwickKit/BuildActivityState.hpp"

namespace tarnwick {

class BuildEstimator;
class IslandViewModel;
class UserDefaults;
struct UploadStatus;

// The one place that follows build activity for the island: actions sent from the island, builds started in
// Xcode, Xcode's task count and uploads with their processing. It keeps the machine awake while work runs,
// feeds the estimator and records every state; the newest one is what the status intent narrates.
// Main thread only.
class IslandRemoteService {
public:
    static constexpr const char* taskCountSettingKey = "tarnwick.showBuildTaskCount";
    // Seconds for which a finished island action still claims a matching build from the watcher.
    static constexpr double signatureHold = 12;
    // Seconds after an island failure during which a build log may still add its diagnostics.
    static constexpr double diagnosticsWindow = 180;
    static constexpr double processingInterval = 30;
    static constexpr double processingTimeout = 3600;
    // Must stay above processingTimeout, or the processing state would go stale while the watch is
    // still waiting.
    static constexpr double processingStaleAfter = 4200;
    static constexpr const char* uploadTitle = "App Store Connect";
    static constexpr const char* uploadWakeReason = "Tarnwick: App Store Connect upload in progress";

    // Lets the caller replace what the service depends on. It can be moved but not copied, because
    // it owns the watcher.
    struct Parts {
        std::shared_ptr<platform::IdleInhibitor> inhibitor;
        // Unset: the shared estimator and the standard defaults.
        BuildEstimator* estimator { nullptr };
        // Like the estimator, a plain pointer that is not owned; the object must outlive the
        // service.
        UserDefaults* defaults { nullptr };
        // Moved into the service on construction; unset gives a new XcodeBuildWatcher.
        std::unique_ptr<XcodeBuildWatcher> watcher;
        // An empty path is replaced by ASCConfig::defaultPath().
        std::filesystem::path configurationPath;
        // Makes the processing watch's client; unset: from the configuration's key over the platform's HTTP.
        std::function<Result<std::shared_ptr<AppStoreConnectClient>>(const ASCConfig&)> makeClient;
    };

    // The last failed island action, kept until its diagnostics arrive or another action ends
    // without failing.
    struct IslandFailure {
        BuildActivityState state;
        // The title at the moment of failure, used for matching; the state's own title was fixed
        // when the action began.
        std::string scheme;
        bool isTest { false };
        Date at;
    };
    // Identifies a build by scheme and test flag, since the watcher's IDs are unrelated to those
    // the island creates.
    struct BuildSignature {
        std::string scheme;
        bool isTest { false };
        // Exclusive: the signature no longer matches once this moment is reached.
        Date expiresAt;
    };

    // Connects the model's, the watcher's and the reader's callbacks; starts nothing.
    explicit IslandRemoteService(IslandViewModel& viewModel);
    // The view model is held by reference and must stay alive as long as the service is used.
    IslandRemoteService(IslandViewModel& viewModel, Parts parts);
    ~IslandRemoteService();
    // The installed callbacks capture this, so the service must stay at one address.
    IslandRemoteService(const IslandRemoteService&) = delete;
    IslandRemoteService& operator=(const IslandRemoteService&) = delete;

    // Ends watching, reading and processing and releases the wake lock. Recorded states and the
    // connected callbacks remain.
    void stop();

    XcodeBuildWatcher& buildWatcher() { return *m_buildWatcher; }
    XcodeActivityReader& activityReader() { return m_activityReader; }
    BuildWakeLock& wakeLock() { return m_wakeLock; }
    const std::optional<BuildActivityState>& lastBuildState() const { return m_lastBuildState; }
    const std::optional<Date>& lastBuildStateObservedAt() const { return m_lastBuildStateObservedAt; }
    const std::map<std::string, BuildActivityState>& activeBuildStates() const { return m_activeBuildStates; }
    const std::vector<std::string>& activeBuildOrder() const { return m_activeBuildOrder; }
    const std::optional<IslandFailure>& lastIslandFailure() const { return m_lastIslandFailure; }
    const std::set<std::string>& ignoredBuildIDs() const { return m_ignoredBuildIDs; }
    const std::optional<std::string>& uploadBuildID() const { return m_uploadBuildID; }
    bool isIslandBuildInFlight() const { return m_islandBuildInFlight; }
    // A finished task stays in the optional until it is replaced or stop clears it, so its
    // presence alone is not enough.
    bool isWatchingProcessing() const { return m_processingTask.has_value() && !m_processingTask->isFinished(); }
    bool isCheckingUpload() const { return m_checkingUpload; }

    void handleXcodeOutcome(xcode::XcodeSchemeAction action, const XcodeOutcome& outcome);
    void buildStarted(const std::string& id, bool isTest, const std::string& scheme);
    void buildFinished(const std::string& id, bool isTest, const BuildLogInspection& inspection, const std::string& scheme);
    void updateTaskCount(const std::optional<BuildTaskCount>& count);
    void handleUploadStatus(const UploadStatus& status);
    void publish(const BuildActivityState& state);

private:
    std::string islandTitle() const;
    bool showsTaskCount() const;
    BuildEstimator& estimator();
    void attachDiagnosticsToIslandFailure(const std::string& scheme, bool isTest, const BuildLogInspection& inspection);
    void finishUpload(const std::string& buildID, std::optional<std::filesystem::path> archive);
    void startProcessingWatch(const std::string& buildID, std::shared_ptr<AppStoreConnectClient> client, ArchiveIdentity identity);
    void handleProcessingResult(const ProcessingOutcome& outcome, const std::string& buildID);

    IslandViewModel& m_viewModel;
    // Must stay declared before m_wakeLock and m_buildWatcher, which are initialised from it.
    Parts m_parts;
    BuildWakeLock m_wakeLock;
    std::optional<Task<>> m_processingTask;
    // Raised by each upload check and by stop; an answer carrying an older value is dropped.
    int m_processingGeneration { 0 };
    bool m_checkingUpload { false };
    std::optional<IslandFailure> m_lastIslandFailure;
    // Also true while an upload is archiving or sending, but not during its processing.
    bool m_islandBuildInFlight { false };
    std::optional<BuildSignature> m_recentIslandBuildSignature;
    // An ID stays here from the ignored start of a build until its end is reported.
    std::set<std::string> m_ignoredBuildIDs;
    std::unique_ptr<XcodeBuildWatcher> m_buildWatcher;
    XcodeActivityReader m_activityReader;
    std::optional<BuildTaskCount> m_currentTaskCount;
    std::optional<BuildActivityState> m_lastBuildState;
    std::optional<Date> m_lastBuildStateObservedAt;
    std::map<std::string, BuildActivityState> m_activeBuildStates;
    // Holds the same IDs as m_activeBuildStates in order of first appearance, which the map cannot
    // give. Both must be changed together.
    std::vector<std::string> m_activeBuildOrder;
    std::optional<std::string> m_islandBuildID;
    std::optional<std::string> m_islandBuildTitle;
    std::optional<std::string> m_uploadBuildID;
    // Only its lifetime matters, not its value: callbacks hold it weakly and do nothing once it is
    // gone.
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

}
