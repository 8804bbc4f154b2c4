/*
 * Drives the Finder integration on a virtual run loop against simulated file provider domains,
 * checking which bundles count as installed, how saves are gathered into one signal, how callers
 * share a registration and what a refused opening says. The fixture owns the loop, scratch folder,
 * store and domains, and make() builds an integration whose environment points back at them. Tests
 * first wait for the store with loaded(), then move the clock with advance and let queued work
 * run. An integration takes its domains when it is made, so a test that replaces them makes a new
 * integration too.
 */
#include <gtest/gtest.h>

#include "Foundation/DistributedNotificationCenter.hpp"
#include "Foundation/Logger.hpp"
#include "Foundation/NotificationCenter.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimFileProviderDomains.hpp"
#include "Tarnwick/Files/FilesCatalogPersistence.hpp"
#include "Tarnwick/Files/FilesFinderImportHost.hpp"
#include "Tarnwick/Files/FilesFinderIntegration.hpp"
#include "Tarnwick/Files/FilesReferenceCatalog.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/Files/tests/FilesTestSupport.hpp"
#include "Tarnwick/Files/tests/FinishFilesWork.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using Integration = FilesFinderIntegration;

TEST(FinderIntegrationInstalledCheck, OnlyABundleDirectlyInAnApplicationsFolderCounts) {
    test::FilesScratch s;
    const fs::path home = s.root / "home";
    fs::create_directories(home / "Applications" / "Tarnwick.app");
    fs::create_directories(s.root / "build" / "Tarnwick.app");
    // The link lies in build but points at the bundle in the home Applications folder. A check of
    // the unresolved parent folder would answer false for it.
    fs::create_directory_symlink(home / "Applications" / "Tarnwick.app", s.root / "build" / "Linked.app");
    // The parent must be /Applications or the given home's Applications itself: one folder deeper
    // fails, and so does a name not ending in .app. The last row starts with /Applications as text
    // but normalizes to /tmp/Tarnwick.app, so a prefix comparison would wrongly accept it.
    const struct {
        fs::path bundle;
        bool installed;
    } cases[] = {
        { "/Applications/Tarnwick.app", true },
        { "/Applications/Tarnwick.app/", true },
        { "/Applications/Utilities/Tarnwick.app", false },
        { "/Applications/Tarnwick", false },
        { "/Applications/Tarnwick.bundle", false },
        { home / "Applications" / "Tarnwick.app", true },
        { home / "Applications" / "Sub" / "Tarnwick.app", false },
        { s.root / "build" / "Tarnwick.app", false },
        { s.root / "build" / "Linked.app", true },  // links are resolved first
        { "/Applications/../tmp/Tarnwick.app", false },
    };
    for (const auto& c : cases) EXPECT_EQ(Integration::isBundleInApplications(c.bundle, home), c.installed) << c.bundle;
}

class FinderIntegration : public ::testing::Test {
public:
    // The order of these members matters, because the initializers run top to bottom: center needs
    // loop, makeStore() reads s, and make() reads s, domains, store and center.
    VirtualRunLoop loop;
    test::FilesScratch s;
    DistributedNotificationCenter center { loop };
    std::shared_ptr<platform::sim::FileProviderDomains> domains { std::make_shared<platform::sim::FileProviderDomains>() };
    std::shared_ptr<FilesTrayStore> store { makeStore() };
    std::vector<fs::path> revealed;
    bool revealWorks { true };
    std::shared_ptr<Integration> integration { make("/Applications/Tarnwick.app") };

    // An import host is given time to start and finish its work before the integration goes. Then
    // the catalog queue is drained and remaining work finished while the loop and scratch folder
    // still exist, since members are destroyed only after this body.
    ~FinderIntegration() override {
        if (const auto host = integration ? integration->importHost() : nullptr)
            loop.runUntil([&] { return host->isStarted() && !host->isProcessing(); }, 10);
        integration.reset();
        store->persistence->queue().drain();
        test::finishFilesWork(loop);
    }

    std::shared_ptr<FilesTrayStore> makeStore() {
        FilesTrayStore::Configuration c;
        c.sharesFinderCatalog = true;
        auto p = std::make_shared<FilesCatalogPersistence>(s.root / "Catalog", true);
        return std::make_shared<FilesTrayStore>(c, p);
    }
    // Without a bundle path, being installed depends on whether the domains can be served. The
    // store is handed over as a closure, so it is looked up when asked for. The reveal closure
    // records the path before answering, so a refused reveal is recorded as well.
    std::shared_ptr<Integration> make(std::optional<fs::path> bundle) {
        Integration::Environment env;
        env.domains = domains;
        env.bundleURL = std::move(bundle);
        env.home = s.root / "home";
        env.store = [this] { return store; };
        env.reveal = [this](const fs::path& p) {
            revealed.push_back(p);
            return revealWorks;
        };
        env.center = &center;
        env.catalogDirectory = s.root / "FilesCollection";
        return std::make_shared<Integration>(env);
    }
    // An ASSERT leaves only this helper, not the calling test, and it requires a void return type.
    void loaded() {
        auto loading = store->waitUntilLoaded();
        ASSERT_TRUE(loop.runUntil([&] { return loading.isFinished() && store->loaded; }, 10));
    }
    // Returns a value, so it has to use EXPECT. An opening that times out is reported there and
    // then yields a default Status.
    Status open() {
        auto opening = integration->openInFinder();
        EXPECT_TRUE(loop.runUntil([&] { return opening.isFinished(); }, 10));
        return opening.result().value_or(Status());
    }
};

TEST_F(FinderIntegration, ABurstOfSavesGivesOneSignalAQuarterSecondAfterTheLast) {
    loaded();
    integration->start();
    // The second start must add nothing: one signal, one domain and one host are expected below.
    integration->start();
    EXPECT_TRUE(integration->isStarted());
    loop.advance(Integration::updateDelay);
    ASSERT_TRUE(loop.runUntil([&] { return domains->signalled.size() == 1; }, 10));
    EXPECT_EQ(domains->added.size(), 1u) << "the first update registers the domain";
    ASSERT_TRUE(integration->importHost());
    ASSERT_TRUE(loop.runUntil([&] { return integration->importHost()->isStarted(); }, 10)) << "one host, started once";

    domains->signalled.clear();
    // Each post is followed by 0.01 s, so the last save is 0.01 s old when the loop ends. The next
    // advance makes that the delay minus 0.01, still quiet, and 0.03 more makes it the delay plus
    // 0.02. By the quiet check the first save is already the delay plus 0.08 old, so a wait
    // counted from the first save would have signalled.
    for (int i = 0; i < 10; ++i) {
        NotificationCenter::defaultCenter().post(filesCatalogDidChangeNotification, store.get());
        loop.advance(0.01);
        loop.runUntilIdle();
    }
    NotificationCenter::defaultCenter().post(filesCatalogDidChangeNotification, this);  // not the tray's: ignored
    loop.advance(Integration::updateDelay - 0.02);
    loop.runUntilIdle();
    EXPECT_TRUE(domains->signalled.empty()) << "still within the quiet period after the last save";
    loop.advance(0.03);
    ASSERT_TRUE(loop.runUntil([&] { return !domains->signalled.empty(); }, 10));
    // Leaves time for a stray second signal to turn up before the exact list is compared.
    loop.advance(1);
    loop.runUntilIdle();
    EXPECT_EQ(domains->signalled, std::vector<std::string> { platform::fileProviderWorkingSetContainer });
    EXPECT_EQ(domains->added.size(), 1u) << "a registered domain is not added again";
}

TEST_F(FinderIntegration, ConcurrentCallersShareOneRegistration) {
    loaded();
    // The delay keeps the first registration in flight while the other two calls arrive. Without
    // it they could simply find the domain registered.
    domains->delay = 1;
    auto first = integration->registerDomainIfNeeded();
    auto second = integration->registerDomainIfNeeded();
    auto opening = integration->openInFinder();
    for (int i = 0; i < 10 && !opening.isFinished(); ++i) {
        loop.advance(1);
        loop.runUntilIdle();
    }
    ASSERT_TRUE(loop.runUntil([&] { return first.isFinished() && second.isFinished() && opening.isFinished(); }, 10));
    EXPECT_TRUE(*first.result() && *second.result());
    EXPECT_TRUE(*opening.result()) << opening.result()->error().message;
    EXPECT_EQ(domains->added.size(), 1u);
    EXPECT_EQ(revealed, std::vector<fs::path> { domains->rootURL });
}

TEST_F(FinderIntegration, OpeningRefusesWithTheReasonForEachFailure) {
    loaded();
    // Each row scripts a single fault into an otherwise working setup and names the message it
    // must give.
    const struct {
        const char* name;
        std::function<void(FinderIntegration&)> script;
        std::string message;
    } cases[] = {
        { "not installed", [](FinderIntegration& f) { f.integration = f.make("/opt/build/Tarnwick.app"); },
          Integration::notInstalledMessage },
        { "no domain service", [](FinderIntegration& f) {
              f.domains = nullptr;
              f.integration = f.make(std::nullopt);
          }, Integration::notInstalledMessage },
        { "a save still running", [](FinderIntegration& f) { f.store->hasUnsavedChanges = true; },
          Integration::mustFinishSavingMessage },
        { "turned off by the user", [](FinderIntegration& f) {
              // The domain is already registered, but its last field is false, which the opening
              // must report as not enabled instead of adding the domain again.
              f.domains->registered.push_back({ Integration::domainIdentifier, "tarnwick", false });
          }, Integration::notEnabledMessage },
        { "no manager", [](FinderIntegration& f) { f.domains->hasManager = false; }, Integration::unavailableMessage },
        { "the file manager refuses", [](FinderIntegration& f) { f.revealWorks = false; }, Integration::couldNotOpenMessage },
        { "listing fails", [](FinderIntegration& f) { f.domains->listingFailure = Error("NSFileProviderErrorDomain", -2005, "Gone."); },
          "Gone." },
    };
    for (const auto& c : cases) {
        // Everything a script can change is set up afresh, including the domains that one row sets
        // to null, so no fault reaches the next row.
        domains = std::make_shared<platform::sim::FileProviderDomains>();
        integration = make("/Applications/Tarnwick.app");
        store->hasUnsavedChanges = false;
        revealWorks = true;
        c.script(*this);
        const Status opened = open();
        ASSERT_FALSE(opened) << c.name;
        EXPECT_EQ(opened.error().message, c.message) << c.name;
    }
    // The same setup without a fault opens, which shows that the refusals came from the scripts.
    domains = std::make_shared<platform::sim::FileProviderDomains>();
    integration = make("/Applications/Tarnwick.app");
    revealWorks = true;
    EXPECT_TRUE(open());
}

TEST_F(FinderIntegration, AnInstallationThatCannotServeTheLocationStartsNothing) {
    loaded();
    domains->canServe = false;
    integration = make(std::nullopt);
    integration->start();
    // Gives an update time to run, so the empty checks below mean that nothing was scheduled, not
    // that it is still waiting.
    loop.advance(1);
    loop.runUntilIdle();
    EXPECT_FALSE(integration->importHost());
    EXPECT_TRUE(domains->added.empty());
    EXPECT_EQ(open().error().message, Integration::notInstalledMessage);

    // Where the domains can be served, the same environment is installed.
    domains->canServe = true;
    integration = make(std::nullopt);
    EXPECT_TRUE(integration->isInstalledInApplications());
}

}
}
