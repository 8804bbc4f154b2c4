/*
 * Turns outcomes of island actions, builds reported by the watcher, toolbar task counts and upload
 * progress into BuildActivityState records, all of which end in publish. The in-flight flag and
 * the recent signature are shared between the island and watcher paths, so that one build seen
 * from both sides is recorded once. An upload passes from handleUploadStatus to finishUpload, then
 * to a background check and, if that succeeds, a processing watch whose result closes it.
 * Asynchronous answers are filtered by a lifetime token and a generation number, because the
 * service may have been destroyed, stopped or given a newer upload while they were pending.
 */
#include "Tarnwick/Xcode/IslandRemoteService.hpp"

#include "Foundation/RunLoop.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/Uuid.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Xcode/BuildEstimator.hpp"
#include "Tarnwick/Xcode/XcodeUpload.hpp"

namespace tarnwick {

namespace {
std::string freshBuildID() { return Uuid::random().uuidString(); }

// Maps by name between two enums that happen to share theirs, so nothing depends on the order of
// their enumerators.
XcodeSchemeAction kitAction(xcode::XcodeSchemeAction action) {
    switch (action) {
    case xcode::XcodeSchemeAction::build: return XcodeSchemeAction::build;
    case xcode::XcodeSchemeAction::run: return XcodeSchemeAction::run;
    case xcode::XcodeSchemeAction::test: return XcodeSchemeAction::test;
    case xcode::XcodeSchemeAction::stop: return XcodeSchemeAction::stop;
    }
    return XcodeSchemeAction::build;
}

// A failure keeps its missing message as none, which lets attachDiagnosticsToIslandFailure fill it
// in later. A dispatch error without text becomes an empty string instead.
BuildStatus islandOutcomeStatus(XcodeSchemeAction action, const XcodeOutcome& outcome) {
    switch (outcome.kind) {
    case XcodeOutcome::Kind::dispatched: return BuildStatus::Dispatched { action };
    case XcodeOutcome::Kind::running: return BuildStatus::Running { action };
    case XcodeOutcome::Kind::succeeded: return BuildStatus::Succeeded { action };
    case XcodeOutcome::Kind::failed: return BuildStatus::Failed { action, outcome.text };
    case XcodeOutcome::Kind::cancelled: return BuildStatus::Cancelled { action };
    case XcodeOutcome::Kind::dispatchError: return BuildStatus::DispatchError { outcome.text.value_or("") };
    }
    return BuildStatus::Dispatched { action };
}

// What the background check hands back to the main thread: both values are needed to start the
// watch, so a partial result is never passed on.
struct UploadCheck {
    std::shared_ptr<AppStoreConnectClient> client;
    ArchiveIdentity identity;
};

// Reads the configuration, the archive's identity and the key off the main thread.
Task<> checkUploadForProcessing(std::weak_ptr<int> alive, std::filesystem::path configuration, std::filesystem::path archive,
                                std::function<Result<std::shared_ptr<AppStoreConnectClient>>(const ASCConfig&)> makeClient,
                                std::function<void(std::optional<UploadCheck>)> done) {
    // The lambda works on its own copies, since it runs off the main thread and must not touch the
    // service. Each step that fails ends the check with nullopt, and the caller does not learn
    // which one it was.
    auto checking = background([configuration, archive, makeClient]() -> std::optional<UploadCheck> {
        const auto config = ASCConfig::load(configuration);
        if (!config) return std::nullopt;
        auto identity = readArchiveIdentity(archive);
        if (!identity) return std::nullopt;
        auto client = makeClient(*config);
        if (!client) return std::nullopt;
        return UploadCheck { *client, *identity };
    });
    std::optional<UploadCheck> check = co_await checking;
    // The service may be destroyed while this coroutine is suspended. The callback passed by
    // finishUpload uses a raw this without a test of its own, so it relies on this one.
    if (alive.lock()) done(std::move(check));
}

// The parameters are taken by value because the coroutine frame must own them across the
// suspension; references to the caller's objects could dangle by then.
Task<> runProcessingWatch(std::shared_ptr<AppStoreConnectClient> client, ArchiveIdentity identity,
                          std::function<void(ProcessingOutcome)> done) {
    auto waiting = client->waitForProcessing(identity.bundleIdentifier, identity.version, identity.build,
                                             IslandRemoteService::processingInterval, IslandRemoteService::processingTimeout);
    ProcessingOutcome outcome = co_await waiting;
    // A cancelled watch reports nothing, so stop or a newer watch can replace it without a late
    // result being published.
    if (!currentTaskIsCancelled()) done(std::move(outcome));
}
}

IslandRemoteService::IslandRemoteService(IslandViewModel& viewModel) : IslandRemoteService(viewModel, Parts {}) {}

// m_parts is initialised first, and the wake lock and watcher are then built from it, so this
// relies on the members' declaration order. A supplied watcher is moved out, which leaves
// m_parts.watcher null afterwards.
IslandRemoteService::IslandRemoteService(IslandViewModel& viewModel, Parts parts)
    : m_viewModel(viewModel), m_parts(std::move(parts)), m_wakeLock(m_parts.inhibitor),
      m_buildWatcher(m_parts.watcher ? std::move(m_parts.watcher) : std::make_unique<XcodeBuildWatcher>()) {
    if (m_parts.configurationPath.empty()) m_parts.configurationPath = ASCConfig::defaultPath();
    if (!m_parts.makeClient) {
        // The HTTP client is fetched once here and captured, so the factory needs neither this nor
        // the services when the background check calls it. Without installed services a null
        // client is passed on.
        std::shared_ptr<platform::HttpClient> http = platform::Services::isInstalled() ? platform::Services::current().http : nullptr;
        m_parts.makeClient = [http](const ASCConfig& config) { return AppStoreConnectClient::make(config, http); };
    }
    // The callbacks below hold a raw this. Those set on the view model are not removed on
    // destruction, so the expired token is what makes them do nothing afterwards.
    std::weak_ptr<int> alive = m_alive;
    m_viewModel.onXcodeOutcome = [this, alive](xcode::XcodeSchemeAction action, XcodeOutcome outcome) {
        if (alive.lock()) handleXcodeOutcome(action, outcome);
    };
    m_activityReader.onUpdate = [this, alive](std::optional<BuildTaskCount> count) {
        if (alive.lock()) updateTaskCount(count);
    };
    m_viewModel.onUploadStatus = [this, alive](const UploadStatus& status) {
        if (alive.lock()) handleUploadStatus(status);
    };
    m_buildWatcher->onStarted = [this, alive](const std::string& id, bool isTest, const std::string& scheme) {
        if (alive.lock()) buildStarted(id, isTest, scheme);
    };
    m_buildWatcher->onFinished = [this, alive](const std::string& id, bool isTest, const BuildLogInspection& inspection,
                                               const std::string& scheme) {
        if (alive.lock()) buildFinished(id, isTest, inspection, scheme);
    };
}

IslandRemoteService::~IslandRemoteService() {
    // The token goes first, so that any callback arriving during the rest of the teardown finds it
    // expired.
    m_alive.reset();
    if (m_processingTask) m_processingTask->cancel();
    m_activityReader.onUpdate = nullptr;
}

void IslandRemoteService::stop() {
    m_buildWatcher->stop();
    // This reports an empty count synchronously through updateTaskCount, which clears the model's
    // text and republishes a running last state without its figures.
    m_activityReader.stop();
    if (m_processingTask) m_processingTask->cancel();
    m_processingTask.reset();
    // Cancelling covers a running watch, but an upload check still in the background has no stored
    // task. Moving the generation on makes its answer be dropped.
    ++m_processingGeneration;
    m_wakeLock.release();
}

// Prefers the active scheme, then the selected workspace, then a fixed name. The result also
// serves as the scheme in signatures and estimator keys, so it has to equal the watcher's scheme
// name for the two to match.
std::string IslandRemoteService::islandTitle() const {
    if (const auto& scheme = m_viewModel.activeXcodeScheme.get()) return *scheme;
    if (const auto& workspace = m_viewModel.selectedXcodeWorkspace.get()) return *workspace;
    return "Xcode";
}

// Read afresh at each build start, so a changed setting takes effect with the next start and does
// not stop a reader already running.
bool IslandRemoteService::showsTaskCount() const {
    return (m_parts.defaults ? *m_parts.defaults : UserDefaults::standard()).boolForKey(taskCountSettingKey);
}

BuildEstimator& IslandRemoteService::estimator() { return m_parts.estimator ? *m_parts.estimator : BuildEstimator::shared(); }

// Called for every step of an island action. The first step in progress creates the build ID and
// fixes the title, later steps reuse them, and the final one publishes under them before they are
// cleared.
void IslandRemoteService::handleXcodeOutcome(xcode::XcodeSchemeAction islandAction, const XcodeOutcome& outcome) {
    const XcodeSchemeAction action = kitAction(islandAction);
    const BuildStatus status = islandOutcomeStatus(action, outcome);
    const bool inProgress = status.isInProgress();
    const Date now = Clock::date();
    if (!inProgress) {
        m_islandBuildInFlight = false;
        // Stopping the reader republishes a running state without counts, so it has to come before
        // the final state is published below.
        m_activityReader.stop();
        // An upload still in flight needs the machine awake, so the end of another action leaves
        // the lock held.
        if (!m_viewModel.uploadInFlight) m_wakeLock.release();
    } else {
        m_islandBuildInFlight = true;
        // start begins with a stop, so a further step in progress clears the old count and begins
        // reading anew.
        if (showsTaskCount()) m_activityReader.start();
        m_wakeLock.acquire("Tarnwick: Xcode " + std::string(xcode::xcodeVerb(islandAction)) + " in progress");
    }
    const std::string title = islandTitle();
    if (inProgress && !m_islandBuildID) {
        m_islandBuildID = freshBuildID();
        m_islandBuildTitle = title;
    }
    // An action that ends without a step in progress, such as a failed dispatch, has no stored ID
    // and gets one for this single state.
    const std::string buildID = m_islandBuildID.value_or(freshBuildID());
    const std::string shownTitle = m_islandBuildTitle.value_or(title);
    const bool isTest = action == XcodeSchemeAction::test;
    // While the action runs the signature does not expire. Afterwards it holds for 12 seconds,
    // because the watcher may report the same build late: an action ending at second 100 still
    // claims a matching start at 105, but not one at 112.
    m_recentIslandBuildSignature = BuildSignature { title, isTest, inProgress ? Date::distantFuture() : now.addingTimeInterval(signatureHold) };

    // Failed runs are finished like successful ones; cancelled and undispatched ones are
    // discarded. The key is the current title, not the one fixed for display.
    if (status.as<BuildStatus::Failed>() || status.as<BuildStatus::Succeeded>())
        estimator().finish(title, isTest, now);
    else if (status.as<BuildStatus::Cancelled>() || status.as<BuildStatus::DispatchError>())
        estimator().discard(title, isTest);

    BuildActivityState state;
    state.status = status;
    state.buildID = buildID;
    state.title = shownTitle;
    if (inProgress) {
        if (const auto run = estimator().currentRun(title, isTest)) {
            state.startedAtEpoch = run->first.timeIntervalSince1970();
            state.estimatedDuration = run->second;
            if (m_currentTaskCount) {
                state.tasksCompleted = m_currentTaskCount->completed;
                state.tasksTotal = m_currentTaskCount->total;
            }
        }
        // The stale date is asked of the state itself, so this comes after the status, start and
        // duration are filled in.
        state.staleAtEpoch = state.staleDate(now).timeIntervalSince1970();
    }
    publish(state);

    // The failure is kept because the watcher may deliver the build log later, and its diagnostics
    // are then added to this state. Any other final outcome drops an older failure, while a step
    // in progress leaves it alone.
    if (status.as<BuildStatus::Failed>())
        m_lastIslandFailure = IslandFailure { state, title, isTest, now };
    else if (!inProgress)
        m_lastIslandFailure.reset();
    // Cleared after publishing, so the next action starts with its own ID and title.
    if (!inProgress) {
        m_islandBuildID.reset();
        m_islandBuildTitle.reset();
    }
}

// The watcher also sees builds the island itself caused. Those are remembered as ignored here, and
// the rest get an estimator run and a running state.
void IslandRemoteService::buildStarted(const std::string& id, bool isTest, const std::string& scheme) {
    const Date now = Clock::date();
    const auto& signature = m_recentIslandBuildSignature;
    // During an island action or an upload's archiving and sending, any build is ignored whatever
    // its scheme. After that, scheme and test flag must both match a signature that has not
    // expired.
    if (m_islandBuildInFlight
        || (signature && signature->isTest == isTest && signature->scheme == scheme && signature->expiresAt > now)) {
        // The ID is kept so that buildFinished can recognise the end of this build, even if the
        // signature has expired by then.
        m_ignoredBuildIDs.insert(id);
        return;
    }
    estimator().start(scheme, isTest);
    // Starting the reader clears the previous count synchronously, so figures of an earlier build
    // do not reach the state made below.
    if (showsTaskCount()) m_activityReader.start();
    BuildActivityState state;
    // The watcher distinguishes tests from everything else, so a run started in Xcode is shown as
    // a build.
    state.status = BuildStatus::Running { isTest ? XcodeSchemeAction::test : XcodeSchemeAction::build };
    state.buildID = id;
    state.title = scheme;
    if (const auto run = estimator().currentRun(scheme, isTest)) {
        state.startedAtEpoch = run->first.timeIntervalSince1970();
        state.estimatedDuration = run->second;
    }
    if (m_currentTaskCount) {
        state.tasksCompleted = m_currentTaskCount->completed;
        state.tasksTotal = m_currentTaskCount->total;
    }
    state.staleAtEpoch = state.staleDate(now).timeIntervalSince1970();
    publish(state);
}

// Takes one of three ways: an ignored build may add diagnostics to the island's failure, a build
// ending during an island action is just forgotten, and any other gets a final state.
void IslandRemoteService::buildFinished(const std::string& id, bool isTest, const BuildLogInspection& inspection,
                                        const std::string& scheme) {
    // erase returns the number of removed entries, so this both tests for the ID and forgets it.
    if (m_ignoredBuildIDs.erase(id)) {
        attachDiagnosticsToIslandFailure(scheme, isTest, inspection);
        return;
    }
    if (m_islandBuildInFlight) {
        // Nothing is recorded while the island's own action runs, but the build is over: it must not come back
        // as the current state, still running, once the island's action ends.
        m_activeBuildStates.erase(id);
        std::erase(m_activeBuildOrder, id);
        return;
    }
    m_activityReader.stop();
    estimator().finish(scheme, isTest, Clock::date());
    const XcodeSchemeAction action = isTest ? XcodeSchemeAction::test : XcodeSchemeAction::build;
    BuildActivityState state;
    if (inspection.succeeded)
        state.status = BuildStatus::Succeeded { action };
    else
        state.status = BuildStatus::Failed {
            action, inspection.diagnostics.empty() ? std::nullopt : std::optional(inspection.diagnostics.front().summary())
        };
    state.buildID = id;
    state.title = scheme;
    // Without diagnostics the counts stay at their defaults, even if the inspection carries
    // numbers.
    if (!inspection.diagnostics.empty()) {
        state.diagnostics = inspection.diagnostics;
        state.errorCount = inspection.errorCount;
        state.warningCount = inspection.warningCount;
    }
    publish(state);
}

void IslandRemoteService::attachDiagnosticsToIslandFailure(const std::string& scheme, bool isTest,
                                                          const BuildLogInspection& inspection) {
    // The scheme is compared with the title current when the action failed, not with the title
    // displayed for it.
    if (!m_lastIslandFailure || m_lastIslandFailure->scheme != scheme || m_lastIslandFailure->isTest != isTest) return;
    // The limit is exclusive: a log arriving 179 seconds after the failure is used, one at 180 is
    // not.
    if (Clock::date().timeIntervalSince(m_lastIslandFailure->at) >= diagnosticsWindow) return;
    if (m_lastIslandFailure->state.diagnostics || inspection.diagnostics.empty()) return;
    BuildActivityState state = m_lastIslandFailure->state;
    state.diagnostics = inspection.diagnostics;
    state.errorCount = inspection.errorCount;
    state.warningCount = inspection.warningCount;
    // A message from Xcode itself is kept. The new status is complete before the assignment
    // replaces the value that failed points into.
    if (const auto* failed = state.status.as<BuildStatus::Failed>(); failed && !failed->message)
        state.status = BuildStatus::Failed { failed->action, inspection.diagnostics.front().summary() };
    // Dropped once used, so a second log cannot change the same failure again.
    m_lastIslandFailure.reset();
    // The state keeps the island's build ID. With no build active it becomes the last state; while
    // another build is shown as running, that one stays.
    publish(state);
}

// A count of 12 of 340 gives the text "12 / 340", and no count removes it. The figures go to the
// last state alone, as the toolbar does not say which build they belong to.
void IslandRemoteService::updateTaskCount(const std::optional<BuildTaskCount>& count) {
    m_currentTaskCount = count;
    m_viewModel.buildTaskText = count ? std::optional(std::to_string(count->completed) + " / " + std::to_string(count->total))
                                      : std::nullopt;
    if (m_lastBuildState && m_lastBuildState->status.isInProgress()) {
        // Changed as a copy, because publish assigns to m_lastBuildState while reading its
        // argument.
        BuildActivityState state = *m_lastBuildState;
        state.tasksCompleted = count ? std::optional(count->completed) : std::nullopt;
        state.tasksTotal = count ? std::optional(count->total) : std::nullopt;
        publish(state);
    }
}

// Keeps the active builds and decides which state is the last one. A state in progress always
// becomes the last; a final state does so when no other build is active.
void IslandRemoteService::publish(const BuildActivityState& state) {
    const Date now = Clock::date();
    // Without an ID the state cannot be matched to later ones, so it is recorded as the last but
    // never as active.
    if (!state.buildID) {
        m_lastBuildState = state;
        m_lastBuildStateObservedAt = now;
        return;
    }
    const std::string& id = *state.buildID;
    if (state.status.isInProgress()) {
        // A build enters the order at its first state and keeps that place through later updates.
        if (!m_activeBuildStates.count(id)) m_activeBuildOrder.push_back(id);
        m_activeBuildStates[id] = state;
        m_lastBuildState = state;
        m_lastBuildStateObservedAt = now;
        return;
    }
    m_activeBuildStates.erase(id);
    std::erase(m_activeBuildOrder, id);
    // If the build shown has ended while others run, the most recently started of them takes over.
    // With A started before B, the end of B brings back A's running state, while the end of A
    // leaves B's in place.
    if (m_lastBuildState && m_lastBuildState->buildID == state.buildID && !m_activeBuildOrder.empty()
        && m_activeBuildStates.count(m_activeBuildOrder.back())) {
        m_lastBuildState = m_activeBuildStates.at(m_activeBuildOrder.back());
        m_lastBuildStateObservedAt = now;
    } else if (m_activeBuildStates.empty()) {
        m_lastBuildState = state;
        m_lastBuildStateObservedAt = now;
    }
}

// An upload sets the same in-flight flag and signature as an island action, so the builds its
// archiving causes are not recorded separately.
void IslandRemoteService::handleUploadStatus(const UploadStatus& upload) {
    const bool inFlight = upload.kind == UploadStatus::Kind::archiving || upload.kind == UploadStatus::Kind::uploading;
    m_islandBuildInFlight = inFlight;
    const Date now = Clock::date();
    m_recentIslandBuildSignature = BuildSignature { islandTitle(), false, inFlight ? Date::distantFuture() : now.addingTimeInterval(signatureHold) };
    if (inFlight && !m_uploadBuildID) m_uploadBuildID = freshBuildID();
    const std::string buildID = m_uploadBuildID.value_or(freshBuildID());

    // The wake lock and the upload's ID are kept past this return; finishUpload settles both once
    // it knows whether processing can be watched.
    if (upload.kind == UploadStatus::Kind::uploaded) {
        // Whether the processing can be followed is read off the main thread; the state follows the answer.
        finishUpload(buildID, upload.archivePath);
        return;
    }
    BuildActivityState state;
    state.buildID = buildID;
    state.title = uploadTitle;
    if (inFlight) {
        m_wakeLock.acquire(uploadWakeReason);
        state.status = upload.kind == UploadStatus::Kind::archiving ? BuildStatus(BuildStatus::Archiving {}) : BuildStatus(BuildStatus::Uploading {});
        state.staleAtEpoch = state.staleDate(now).timeIntervalSince1970();
    } else {
        // Every kind other than archiving, uploading and uploaded ends here and is published as a
        // failed upload.
        m_wakeLock.release();
        state.status = BuildStatus::UploadFailed { upload.message };
        m_uploadBuildID.reset();
    }
    publish(state);
}

// Ends the upload at once when there is no archive path; otherwise the background check decides
// between a plain uploaded state and a processing watch.
void IslandRemoteService::finishUpload(const std::string& buildID, std::optional<std::filesystem::path> archive) {
    auto uploadedWithoutWatch = [this, buildID] {
        m_wakeLock.release();
        BuildActivityState state;
        state.status = BuildStatus::Uploaded {};
        state.buildID = buildID;
        state.title = uploadTitle;
        publish(state);
        m_uploadBuildID.reset();
    };
    if (!archive) {
        uploadedWithoutWatch();
        return;
    }
    m_checkingUpload = true;
    // Makes the answer of any earlier check or watch outdated: after a step from 1 to 2, a result
    // carrying 1 is dropped.
    const int generation = ++m_processingGeneration;
    std::weak_ptr<int> alive = m_alive;
    auto check = checkUploadForProcessing(alive, m_parts.configurationPath, *archive, m_parts.makeClient,
                                          [this, generation, buildID, uploadedWithoutWatch](std::optional<UploadCheck> found) {
                                              if (generation != m_processingGeneration) return;
                                              m_checkingUpload = false;
                                              // A check that finds nothing does not mean the
                                              // upload failed, so the state is still Uploaded.
                                              if (!found) {
                                                  uploadedWithoutWatch();
                                                  return;
                                              }
                                              startProcessingWatch(buildID, found->client, found->identity);
                                          });
    (void)check;
}

void IslandRemoteService::startProcessingWatch(const std::string& buildID, std::shared_ptr<AppStoreConnectClient> client,
                                               ArchiveIdentity identity) {
    if (m_processingTask) m_processingTask->cancel();
    m_wakeLock.acquire(uploadWakeReason);
    BuildActivityState state;
    state.status = BuildStatus::Processing {};
    state.buildID = buildID;
    state.title = uploadTitle;
    // The watch may last 3600 seconds, so the state goes stale after 4200, ten minutes later, and
    // does not expire while an answer can still come.
    state.staleAtEpoch = Clock::date().addingTimeInterval(processingStaleAfter).timeIntervalSince1970();
    publish(state);
    m_viewModel.showEvent(xcodeBanner("clock.arrow.2.circlepath", "Processing on App Store Connect…", std::nullopt,
                                              IslandEvent::Tint::blue, 1800));
    std::weak_ptr<int> alive = m_alive;
    // finishUpload has already raised the generation for this upload, so the watch takes the
    // current value and is outdated by the next one.
    const int generation = m_processingGeneration;
    m_processingTask = runProcessingWatch(std::move(client), std::move(identity), [this, alive, generation, buildID](ProcessingOutcome outcome) {
        if (!alive.lock() || generation != m_processingGeneration) return;
        handleProcessingResult(outcome, buildID);
    });
}

void IslandRemoteService::handleProcessingResult(const ProcessingOutcome& outcome, const std::string& buildID) {
    BuildActivityState state;
    state.buildID = buildID;
    state.title = uploadTitle;
    IslandEvent banner;
    if (std::holds_alternative<ProcessingOutcome::Ready>(outcome.value)) {
        state.status = BuildStatus::ReadyToTest {};
        banner = xcodeBanner("checkmark.seal.fill", "Ready to Test", "Processing finished on App Store Connect",
                                     IslandEvent::Tint::green, 6);
    } else if (const auto* failed = std::get_if<ProcessingOutcome::Failed>(&outcome.value)) {
        state.status = BuildStatus::UploadFailed { failed->message };
        banner = xcodeBanner("xmark.icloud.fill", "Upload Failed", uploadFailureDetail(failed->message),
                                     IslandEvent::Tint::amber, 5);
    } else {
        // Neither ready nor failed: the upload itself went through, so it is reported as uploaded
        // without a claim about testing.
        state.status = BuildStatus::Uploaded {};
        banner = xcodeBanner("checkmark.icloud.fill", "Uploaded to App Store Connect", std::nullopt,
                                     IslandEvent::Tint::green, 5);
    }
    publish(state);
    m_viewModel.showEvent(banner);
    m_uploadBuildID.reset();
    // An island action may have started during processing and still needs the lock; its own end
    // will release it.
    if (!m_islandBuildInFlight) m_wakeLock.release();
}

}
