/*
 * Runs the software updater end to end against a simulated HTTP service and alert, with real
 * archives, signatures and folders on disk. The fixture signs an archive with a key pair of its
 * own, serves a feed and the archive, starts a check and then runs the loop, which delivers the
 * responses. Results are read from the lines that the delegate records and from the installation
 * folder, where versions holds unpacked releases and current links to the one in use. Responses
 * must be set before the loop runs, and the recorded lines cleared before a further cycle.
 */
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "Foundation/Bytes.hpp"
#include "Platform/FeedSoftwareUpdates.hpp"
#include "Platform/UpdateArchive.hpp"
#include "Tests/Support/Platform/SimFixture.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick::platform {
namespace {

namespace fs = std::filesystem;

// An Ed25519 key pair made for the test.
struct KeyPair {
    // The context is needed only to generate the key; the key itself stays with the pair. An
    // Ed25519 public key is 32 raw bytes, and n must state the room in publicKey before the call.
    KeyPair() {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(ctx);
        EVP_PKEY_keygen(ctx, &key);
        EVP_PKEY_CTX_free(ctx);
        std::size_t n = 32;
        publicKey.resize(32);
        EVP_PKEY_get_raw_public_key(key, publicKey.data(), &n);
    }
    ~KeyPair() { EVP_PKEY_free(key); }
    // Ed25519 hashes inside the algorithm, so no digest is named and the message goes in by one
    // call rather than in updates. The signature is 64 bytes long whatever the message.
    Bytes sign(const Bytes& message) const {
        EVP_MD_CTX* md = EVP_MD_CTX_new();
        EVP_DigestSignInit(md, nullptr, nullptr, nullptr, key);
        Bytes signature(64);
        std::size_t n = signature.size();
        EVP_DigestSign(md, signature.data(), &n, message.data(), message.size());
        EVP_MD_CTX_free(md);
        return signature;
    }
    EVP_PKEY* key { nullptr };
    Bytes publicKey;
};

// A tar.xz archive of files (path, contents, mode).
Bytes archiveOf(const std::vector<std::tuple<std::string, std::string, int>>& files) {
    // libarchive writes into this fixed 1 MiB block and does not grow it, so the packed files must
    // fit.
    std::vector<unsigned char> buffer(1 << 20);
    std::size_t used = 0;
    struct archive* a = archive_write_new();
    archive_write_add_filter_xz(a);
    archive_write_set_format_pax_restricted(a);
    archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
    for (const auto& [path, contents, mode] : files) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, path.c_str());
        // The tar header holds the size, so it must be set before the header is written and match
        // the data that follows.
        archive_entry_set_size(e, la_int64_t(contents.size()));
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, mode);
        archive_write_header(a, e);
        archive_write_data(a, contents.data(), contents.size());
        archive_entry_free(e);
    }
    // Closing flushes the xz stream and the end of the archive; used has its final value only
    // after that.
    archive_write_close(a);
    archive_write_free(a);
    return Bytes(buffer.begin(), buffer.begin() + std::ptrdiff_t(used));
}

// Turns the delegate's calls into one list of text lines, so that a test can compare both the
// outcome and its order. A cycle that finds an update and succeeds gives "found 1.2" and then
// "finished".
struct Reports final : SoftwareUpdaterDelegate {
    void didFindValidUpdate(const UpdateItem& item) override { lines.push_back("found " + item.displayVersion); }
    void updaterDidNotFindUpdate() override { lines.push_back("not found"); }
    void didFinishUpdateCycle(UpdateCheck, const std::optional<Error>& error) override {
        lines.push_back(error ? "failed: " + error->message : "finished");
    }
    std::vector<std::string> lines;
};

class FeedUpdates : public test::SimFixture {
protected:
    const std::string feedURL = "https://updates.example/feed.json";
    const std::string archiveURL = "https://updates.example/Tarnwick-1.2.tar.xz";

    fs::path root() const { return tarnwick::test::TemporaryHome::current()->path(); }
    // Builds a fresh updater over the same folders, so a later call sees what an earlier one
    // installed. It replaces the previous updater in updates, which keeps the new one alive for
    // the test.
    std::shared_ptr<SoftwareUpdaterController> controller(std::string key, std::string current = "1.0") {
        FeedSoftwareUpdates::Setup setup;
        setup.http = sim.services().http;
        setup.menus = sim.services().menus;
        setup.staging = root() / "caches/Updates";
        setup.installation = root() / "data/Installation";
        setup.relaunch = [this](const fs::path& p) { relaunched.push_back(p); };
        if (unpacks) setup.unpack = unpackUpdateArchive;
        updates = std::make_unique<FeedSoftwareUpdates>(setup);
        return updates->makeStandardController({ feedURL, std::move(key), std::move(current) }, reports);
    }
    // The feed of a release signed as `version`; `offered` relabels it the way a feed host could.
    void serveFeed(const std::string& version, const Bytes& archive, std::optional<std::string> offered = std::nullopt) {
        const std::uint64_t build = 7;
        // The signature covers version, build and archive together. The feed may then carry
        // offered in place of version, while the signature still belongs to version.
        const Bytes signature = keys.sign(FeedSoftwareUpdates::signedData(version, build, archive));
        nlohmann::json feed { { "version", offered.value_or(version) }, { "build", build }, { "url", archiveURL },
                              { "length", archive.size() }, { "signature", base64::encode(signature) } };
        sim.http.respond(feedURL, 200, feed.dump());
    }
    // Installs `version` through the feed as the user would; true when it finished without an error.
    bool update(const std::string& version, const std::string& current) {
        reports->lines.clear();
        auto c = controller(key(), current);
        serveFeed(version, archive);
        sim.http.respond(archiveURL, HttpResponse { 200, archiveURL, {}, archive });
        c->checkForUpdates();
        loop.runUntilIdle();
        // A cycle that finds nothing or that the user declines also ends with "finished", so the
        // folders have to show whether something was installed.
        return !reports->lines.empty() && reports->lines.back() == "finished";
    }
    // Throws when the versions folder does not exist, so it suits only tests that got as far as
    // making it. The iterator gives no fixed order, hence the sort.
    std::vector<std::string> versionFolders() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(root() / "data/Installation/versions")) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string key() const { return base64::encode(keys.publicKey); }
    bool installed() const { return fs::exists(root() / "data/Installation/current"); }

    KeyPair keys;
    std::shared_ptr<Reports> reports = std::make_shared<Reports>();
    std::unique_ptr<FeedSoftwareUpdates> updates;
    std::vector<fs::path> relaunched;
    // An unpacker in the setup; without one an update does not install.
    bool unpacks { true };
    Bytes archive = archiveOf({ { "tarnwick", "#!/bin/sh\necho new\n", 0755 }, { "share/readme.txt", "hello", 0644 } });
};

TEST_F(FeedUpdates, OnlyANewerVersionCountsAsFound) {
    // The running version is 1.9. Parts compare as numbers, so 1.10 is newer although it sorts
    // before 1.9 as text, and 1.9.0 is equal to it, not newer.
    const struct {
        const char* version;
        const char* expected;
    } cases[] = { { "1.10", "found 1.10" }, { "2.0", "found 2.0" }, { "1.9", "not found" }, { "1.9.0", "not found" },
                  { "1.2", "not found" }, { "0.9", "not found" } };
    for (const auto& c : cases) {
        reports->lines.clear();
        auto updater = controller(key(), "1.9")->updater();
        serveFeed(c.version, archive);
        updater->checkForUpdateInformation();
        // The response waits for the loop, so the check is still open at this point.
        EXPECT_FALSE(updater->canCheckForUpdates()) << "busy while it checks";
        loop.runUntilIdle();
        EXPECT_EQ(reports->lines, (std::vector<std::string> { c.expected, "finished" })) << c.version;
        EXPECT_TRUE(updater->canCheckForUpdates());
    }
    EXPECT_FALSE(installed()) << "a background check installs nothing";
}

TEST_F(FeedUpdates, AFeedThatCannotBeReadFailsTheCycle) {
    // Broken at three depths: no JSON, an object with only a version, and one that has no build
    // and names a plain http address. Version 2.0 is newer than the default 1.0, so a lenient
    // reader would report it as found.
    for (const std::string body : { "not json", R"({"version":"2.0"})", R"({"version":"2.0","url":"http://x/a","length":3,"signature":"AA=="})" }) {
        reports->lines.clear();
        auto updater = controller(key())->updater();
        sim.http.respond(feedURL, 200, body);
        updater->checkForUpdateInformation();
        loop.runUntilIdle();
        ASSERT_EQ(reports->lines.size(), 1u) << body;
        EXPECT_EQ(reports->lines[0], "failed: The update feed could not be read.");
    }
}

TEST_F(FeedUpdates, WithoutAnUnpackerAVerifiedUpdateFailsAndLeavesNothingBehind) {
    unpacks = false;
    EXPECT_FALSE(update("1.2", "1.0"));
    EXPECT_EQ(reports->lines.back(), "failed: The update could not be unpacked.");
    EXPECT_FALSE(installed());
    EXPECT_TRUE(versionFolders().empty());
    EXPECT_TRUE(relaunched.empty());
}

TEST_F(FeedUpdates, TheUserInitiatedUpdateInstallsAVerifiedNewerVersionAndRelaunchesFromIt) {
    auto c = controller(key());
    serveFeed("1.2", archive);
    sim.http.respond(archiveURL, HttpResponse { 200, archiveURL, {}, archive });
    c->checkForUpdates();
    loop.runUntilIdle();
    EXPECT_EQ(reports->lines, (std::vector<std::string> { "found 1.2", "finished" }));
    // No answer is queued, and the simulated alert then takes the install;
    // DecliningTheUpdateInstallsNothing queues button 1 instead.
    ASSERT_EQ(sim.menus.alerts().size(), 1u) << "asked once";
    EXPECT_EQ(sim.menus.alerts()[0].buttons[0], "Install Update");
    const fs::path current = root() / "data/Installation/current";
    ASSERT_TRUE(fs::is_symlink(current));
    EXPECT_TRUE(fs::read_symlink(current).string().starts_with("versions/1.2-"));
    EXPECT_TRUE(fs::exists(current / "share/readme.txt"));
    struct stat st {};
    ASSERT_EQ(stat((current / "tarnwick").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    ASSERT_EQ(stat((root() / "data/Installation").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(relaunched, (std::vector<fs::path> { current / "tarnwick" }));
    EXPECT_TRUE(fs::is_empty(root() / "caches/Updates")) << "the staged archive goes once installed";
}

TEST_F(FeedUpdates, NothingIsInstalledForABadArchiveOrKey) {
    Bytes changed = archive;
    // One flipped bit keeps the length as stated in the feed, so the signature has to catch the
    // change.
    changed[changed.size() / 2] ^= 0x01;
    Bytes longer = archive;
    // One byte more than the feed's length. No exact message is expected, so this case checks only
    // that the cycle fails.
    longer.push_back(0);
    const std::string otherKey = base64::encode(KeyPair().publicKey);
    const struct {
        const char* name;
        std::string key;
        Bytes served;
        std::string expected;
    } cases[] = {
        { "changed archive", key(), changed, "failed: The update's signature is not valid." },
        { "another key", otherKey, archive, "failed: The update's signature is not valid." },
        { "malformed key", "not base64!", archive, "failed: The update's signature is not valid." },
        { "short key", base64::encode(Bytes(16, 1)), archive, "failed: The update's signature is not valid." },
        { "longer than stated", key(), longer, "" },
    };
    for (const auto& c : cases) {
        reports->lines.clear();
        auto updater = controller(c.key);
        // The feed is signed with the fixture's key over the unchanged archive in all five cases;
        // only the key given to the updater or the served bytes differ.
        serveFeed("1.2", archive);
        sim.http.respond(archiveURL, HttpResponse { 200, archiveURL, {}, c.served });
        updater->checkForUpdates();
        loop.runUntilIdle();
        ASSERT_EQ(reports->lines.size(), 2u) << c.name;
        if (!c.expected.empty()) EXPECT_EQ(reports->lines[1], c.expected) << c.name;
        else EXPECT_TRUE(reports->lines[1].starts_with("failed: ")) << c.name;
        EXPECT_FALSE(installed()) << c.name;
        EXPECT_TRUE(relaunched.empty()) << c.name;
        std::error_code ec;
        EXPECT_TRUE(!fs::exists(root() / "data/Installation/versions", ec) || fs::is_empty(root() / "data/Installation/versions"))
            << c.name << ": nothing left behind";
    }
}

TEST_F(FeedUpdates, AnArchiveThatWouldLeaveItsFolderOrHoldsNoAppIsRefused) {
    // The first archive does hold the program, so only the path with .. can be the reason to
    // refuse it. The second has ordinary paths but no tarnwick.
    for (const auto& files : { std::vector<std::tuple<std::string, std::string, int>> { { "../escape", "x", 0644 }, { "tarnwick", "x", 0755 } },
                               std::vector<std::tuple<std::string, std::string, int>> { { "share/readme.txt", "x", 0644 } } }) {
        reports->lines.clear();
        const Bytes bad = archiveOf(files);
        auto updater = controller(key());
        // serveFeed signs the bad archive too, so the signature matches and the refusal has to
        // come from the archive's contents.
        serveFeed("1.2", bad);
        sim.http.respond(archiveURL, HttpResponse { 200, archiveURL, {}, bad });
        updater->checkForUpdates();
        loop.runUntilIdle();
        ASSERT_EQ(reports->lines.size(), 2u);
        EXPECT_TRUE(reports->lines[1].starts_with("failed: "));
        EXPECT_FALSE(installed());
        EXPECT_FALSE(fs::exists(root() / "data/Installation/escape"));
        EXPECT_FALSE(fs::exists(root() / "data/escape"));
    }
}

TEST_F(FeedUpdates, AnOlderSignedArchiveRelabelledAsNewerIsRefused) {
    const Bytes older = archiveOf({ { "tarnwick", "#!/bin/sh\necho old\n", 0755 } });
    for (const char* signedAs : { "0.9", "1.0" }) {
        reports->lines.clear();
        auto c = controller(key(), "1.0");
        // The updater checks the signature against the 1.2 it reads in the feed, while the signed
        // data says 0.9 or 1.0, so the two differ although key and archive are right.
        serveFeed(signedAs, older, "1.2");
        sim.http.respond(archiveURL, HttpResponse { 200, archiveURL, {}, older });
        c->checkForUpdates();
        loop.runUntilIdle();
        EXPECT_EQ(reports->lines, (std::vector<std::string> { "found 1.2", "failed: The update's signature is not valid." })) << signedAs;
        EXPECT_FALSE(installed()) << signedAs;
    }
}

TEST_F(FeedUpdates, EachSwitchKeepsTheNewVersionAndTheOneBeforeIt) {
    // The folders go from 1.1, to 1.1 and 1.2, to 1.2 and 1.3. The three updates share one root,
    // and each names the version before it as the running one.
    ASSERT_TRUE(update("1.1", "1.0"));
    ASSERT_TRUE(update("1.2", "1.1"));
    ASSERT_TRUE(update("1.3", "1.2"));
    const auto folders = versionFolders();
    ASSERT_EQ(folders.size(), 2u) << "two updates after the first leave two folders";
    EXPECT_TRUE(folders[0].starts_with("1.2-"));
    EXPECT_TRUE(folders[1].starts_with("1.3-"));
    EXPECT_EQ(fs::read_symlink(root() / "data/Installation/current"), fs::path("versions") / folders[1]);
}

TEST_F(FeedUpdates, TheNextLoginStartsTheCurrentVersionNotTheFolderItRunsFrom) {
    ASSERT_TRUE(update("1.2", "1.0"));
    const fs::path installation = root() / "data/Installation";
    // canonical() resolves current, which gives the path inside versions that a running program
    // sees for itself.
    const fs::path running = fs::canonical(installation / "current/tarnwick");
    ASSERT_EQ(running.parent_path().parent_path(), fs::canonical(installation / "versions"));
    EXPECT_EQ(FeedSoftwareUpdates::launchPath(running), fs::canonical(installation) / "current/tarnwick");
    EXPECT_EQ(FeedSoftwareUpdates::launchPath("/opt/build/Tarnwick/tarnwick"), fs::path("/opt/build/Tarnwick/tarnwick"))
        << "a program outside an installation starts itself";
    fs::remove(installation / "current");
    EXPECT_EQ(FeedSoftwareUpdates::launchPath(running), running) << "no current link: the program itself";
}

TEST_F(FeedUpdates, DecliningTheUpdateInstallsNothing) {
    auto c = controller(key());
    serveFeed("1.2", archive);
    sim.http.respond(archiveURL, HttpResponse { 200, archiveURL, {}, archive });
    sim.menus.answerNextAlert(1);
    c->checkForUpdates();
    loop.runUntilIdle();
    EXPECT_EQ(reports->lines, (std::vector<std::string> { "found 1.2", "finished" }));
    EXPECT_FALSE(installed());
}

TEST(VersionOrder, ComparesDottedNumbers) {
    EXPECT_TRUE(isNewerVersion("1.10", "1.9"));
    EXPECT_TRUE(isNewerVersion("2", "1.9.9"));
    // A missing part counts as zero, so 2.0 is not newer than 2.
    EXPECT_FALSE(isNewerVersion("2.0", "2"));
    EXPECT_FALSE(isNewerVersion("1.2", "1.10"));
    // Text that is not numbers joined by single dots does not count as newer, even where its
    // leading number is higher.
    EXPECT_FALSE(isNewerVersion("1.2beta", "1.0"));
    EXPECT_FALSE(isNewerVersion("", "1.0"));
    EXPECT_FALSE(isNewerVersion("1..2", "1.0"));
    EXPECT_FALSE(isNewerVersion("3.0", "?")) << "nothing is newer than an unknown version";
}

}
}
