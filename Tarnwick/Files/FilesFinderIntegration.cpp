/*
 * Registers the tray's file provider domain and signals it when the tray has been saved. start()
 * launches the import host and observes the store; each matching notification reaches
 * scheduleUpdate(), which restarts a delay before runUpdate() registers the domain and signals it.
 * openInFinder() goes through the same registration but returns its failures, where the background
 * path logs them. Overlapping callers of registerDomainIfNeeded() share one attempt through
 * m_registrationTask. The object must be owned by a shared_ptr: without one shared_from_this()
 * throws and the weak pointers used for updates never lock.
 */
#include "Tarnwick/Files/FilesFinderIntegration.hpp"

#include <system_error>

#include "Foundation/Logger.hpp"
#include "Foundation/NotificationCenter.hpp"
#include "Platform/FileOpening.hpp"
#include "Tarnwick/Files/FilesFinderImportHost.hpp"
#include "Tarnwick/Files/FilesFinderImportInbox.hpp"
#include "Tarnwick/Files/FilesOperationRecords.hpp"
#include "Tarnwick/Files/FilesReferenceCatalog.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

const Logger integrationLog("com.tarnwick.files", "FinderIntegration");

void logIntegrationFailure(const char* what, const Error& e) {
    integrationLog.error("Tarnwick file manager {}: {} ({} {})", publicValue(std::string(what)), e.localizedDescription(),
                         publicValue(e.domain), e.code);
}

// Cancellation is kept out of the log because scheduleUpdate() cancels the previous update as a
// matter of course.
bool isCancellation(const Error& e) { return FilesBackendError::is(e, FilesBackendError::Case::cancelled); }

}

FilesFinderIntegration::Environment FilesFinderIntegration::applicationEnvironment() {
    Environment env;
    env.domains = platform::FileProviderDomains::installed();
    env.store = [] { return FilesTrayStore::shared(); };
    env.reveal = [](const fs::path& root) {
        const auto opening = platform::FileOpening::installed();
        if (!opening) return false;
        opening->revealItems({ root });
        return true;
    };
    // bundleURL stays unset, so isInstalledInApplications() goes by canServeDomains();
    // catalogDirectory stays empty, so start() asks FilesReferenceCatalog for the folder.
    return env;
}

FilesFinderIntegration::FilesFinderIntegration(Environment environment) : m_env(std::move(environment)) {}

FilesFinderIntegration::~FilesFinderIntegration() { m_updateTask.cancel(); }

FilesFinderIntegration& FilesFinderIntegration::shared() {
    static const auto integration = std::make_shared<FilesFinderIntegration>(applicationEnvironment());
    return *integration;
}

bool FilesFinderIntegration::isBundleInApplications(const fs::path& bundle, const fs::path& home) {
    std::error_code ec;
    // Links are resolved first, so a link to a bundle is judged by where the bundle really lies.
    // If resolving fails, the normalized path is used as given.
    fs::path resolved = fs::weakly_canonical(bundle.lexically_normal(), ec);
    if (ec) resolved = bundle.lexically_normal();
    // A trailing slash leaves an empty filename and so no extension: "/Applications/Tarnwick.app/"
    // must become "/Applications/Tarnwick.app" before the ".app" test.
    if (!resolved.has_filename()) resolved = resolved.parent_path();
    if (resolved.extension() != ".app") return false;
    const fs::path folder = resolved.parent_path();
    // Only direct children match: "/Applications/Tools/Tarnwick.app" has the parent
    // "/Applications/Tools" and is refused.
    return folder == fs::path("/Applications") || folder == (home / "Applications").lexically_normal();
}

bool FilesFinderIntegration::isInstalledInApplications() const {
    if (!m_env.domains) return false;
    if (m_env.bundleURL) return isBundleInApplications(*m_env.bundleURL, m_env.home);
    return m_env.domains->canServeDomains();
}

void FilesFinderIntegration::start() {
    // A second call does nothing, even if the first found no installation or no store, since the
    // observer is added in those cases too.
    if (m_observation) return;
    const auto store = m_env.store ? m_env.store() : nullptr;
    if (isInstalledInApplications() && store) {
        // Only a path here; the folders are made on the host's queue.
        fs::path catalog = m_env.catalogDirectory;
        if (catalog.empty()) {
            const auto made = FilesReferenceCatalog::make();
            if (made) catalog = (*made)->directory;
            else logIntegrationFailure("reference intake", made.error());
        }
        if (!catalog.empty()) {
            auto inbox = std::make_shared<FilesFinderImportInbox>(FilesFinderImportInbox::folderIn(catalog));
            m_importHost = std::make_shared<FilesFinderImportHost>(inbox, FilesFinderImportHost::Store::of(store), m_env.center);
            // The host is a parameter, not a capture: parameters are copied into the coroutine's
            // frame, while captures would die with this temporary lambda at the first suspension.
            [](std::shared_ptr<FilesFinderImportHost> host) -> Task<> {
                auto starting = host->start();
                const Status started = co_await starting;
                if (!started) logIntegrationFailure("reference intake", started.error());
            }(m_importHost);
        }
    }
    // The observer is held by this object, so a strong capture would be a cycle that keeps it
    // alive.
    std::weak_ptr<FilesFinderIntegration> weak = weak_from_this();
    // The store's raw pointer serves only for comparing identity and is never dereferenced; with
    // no store it is null and the callback ignores every notification.
    m_observation = NotificationCenter::defaultCenter().addObserver(
        filesCatalogDidChangeNotification, store.get(), [weak, only = store.get()](const Notification& n) {
            // Only the tray's own saves count.
            if (!only || n.object != only) return;
            if (const auto self = weak.lock()) self->scheduleUpdate();
        });
    scheduleUpdate();
}

void FilesFinderIntegration::scheduleUpdate() {
    if (!isInstalledInApplications()) return;
    // Cancelling the earlier task restarts the delay: saves at 0, 0.1 and 0.2 s lead to one update
    // at about 0.45 s.
    m_updateTask.cancel();
    m_updateTask = [](std::weak_ptr<FilesFinderIntegration> weak) -> Task<> {
        const bool slept = co_await sleep(updateDelay);
        if (!slept) co_return;
        // Locked only after the delay, so a waiting update doesn't prolong the object's life; from
        // here the strong reference covers all of runUpdate().
        const auto self = weak.lock();
        if (!self) co_return;
        auto updating = self->runUpdate();
        co_await updating;
    }(weak_from_this());
}

Task<> FilesFinderIntegration::runUpdate() {
    auto registering = registerDomainIfNeeded();
    const Status registered = co_await registering;
    // A newer scheduleUpdate() may have cancelled this task during registration; its own update
    // does the signalling.
    if (currentTaskIsCancelled()) co_return;
    if (!registered) {
        if (!isCancellation(registered.error()))
            logIntegrationFailure("collection", registered.error());
        co_return;
    }
    const auto manager = m_env.domains->managerForDomain(domain);
    if (!manager) co_return;
    // Only the working set: the root follows from it.
    auto signalling = manager->signalEnumerator(platform::fileProviderWorkingSetContainer);
    const Status signalled = co_await signalling;
    if (!signalled && !isCancellation(signalled.error()))
        logIntegrationFailure("collection", signalled.error());
}

Task<Status> FilesFinderIntegration::registerDomainIfNeeded() {
    // This check also guarantees that m_env.domains is not null, which registerOnce() relies on.
    if (!isInstalledInApplications()) co_return Status(FilesBackendError::message(notInstalledMessage));
    if (m_registrationTask) {
        // Awaits a copy, because the caller that began the registration resets the optional once
        // it finishes.
        const auto joined = *m_registrationTask;
        const Status shared = co_await joined;
        co_return shared;
    }
    const auto keep = shared_from_this();
    m_registrationTask = registerOnce();
    const auto mine = *m_registrationTask;
    const Status result = co_await mine;
    // Cleared on success and failure alike, so the result isn't cached: a later call can retry and
    // lists the domains afresh.
    m_registrationTask.reset();
    co_return result;
}

Task<Status> FilesFinderIntegration::registerOnce() {
    const auto store = m_env.store ? m_env.store() : nullptr;
    if (!store) co_return Status(FilesBackendError::message(mustFinishSavingMessage));
    auto loading = store->waitUntilLoaded();
    co_await loading;
    // Checked again after the wait, which alone doesn't show that loading succeeded or that no
    // save is pending.
    if (!store->loaded || store->hasUnsavedChanges.get() || store->savesInFlight > 0)
        co_return Status(FilesBackendError::message(mustFinishSavingMessage));
    auto listing = m_env.domains->domains();
    const auto listed = co_await listing;
    if (!listed) co_return Status(listed.error());
    // An existing domain counts as registered even when the user has turned it off; openInFinder()
    // tests that separately.
    for (const auto& d : *listed)
        if (d.identifier == domain.identifier) co_return Status();
    auto adding = m_env.domains->addDomain(domain);
    const Status added = co_await adding;
    co_return added;
}

Task<Status> FilesFinderIntegration::openInFinder() {
    const auto keep = shared_from_this();
    auto registering = registerDomainIfNeeded();
    const Status registered = co_await registering;
    if (!registered) co_return registered;
    auto listing = m_env.domains->domains();
    const auto listed = co_await listing;
    if (!listed) co_return Status(listed.error());
    // Starts false, so a domain missing from this second listing is reported as not enabled.
    bool enabled = false;
    for (const auto& d : *listed)
        if (d.identifier == domain.identifier) enabled = d.userEnabled;
    if (!enabled) co_return Status(FilesBackendError::message(notEnabledMessage));
    const auto manager = m_env.domains->managerForDomain(domain);
    if (!manager) co_return Status(FilesBackendError::message(unavailableMessage));
    auto signalling = manager->signalEnumerator(platform::fileProviderWorkingSetContainer);
    const Status signalled = co_await signalling;
    // Unlike in runUpdate(), a failed signal ends the call here, before the root is located or
    // revealed.
    if (!signalled) co_return signalled;
    auto locating = manager->userVisibleURL(platform::fileProviderRootContainer);
    const auto root = co_await locating;
    if (!root) co_return Status(root.error());
    if (!m_env.reveal || !m_env.reveal(*root)) co_return Status(FilesBackendError::message(couldNotOpenMessage));
    co_return Status();
}

}
