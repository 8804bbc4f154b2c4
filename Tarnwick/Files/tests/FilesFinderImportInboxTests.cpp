/*
 * Checks the folder protocol through which one side submits bookmarks and the other answers them,
 * using real files, links, pipes and locks. A request is written, listed, marked as committing,
 * and finally replaced by a reply that the submitter collects; each test enters this path at one
 * of these steps. The time is handed in by the tests, so expiry is exact. The host lease is tested
 * against a forked process that holds the lock file.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "Foundation/Logger.hpp"
#include "Tarnwick/Files/FilesFinderImportInbox.hpp"
#include "Tarnwick/Files/tests/FilesTestSupport.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using Inbox = FilesFinderImportInbox;

// A fixed moment used as the present throughout, so that lifetimes can be compared to the second
// without waiting.
const Date inboxNow = Date::fromTimeIntervalSince1970(1'800'000'000);

// Gives a valid key only for the digits and the letters a to f, in lower case; other characters
// serve as bad keys of the right length.
std::string keyOf(char c) { return std::string(64, c); }

class ImportInbox : public ::testing::Test {
protected:
    test::FilesScratch s;
    // The folder is not created here. Helpers that write into it make it first, and one test
    // relies on its absence.
    Inbox inbox { s.root / "FilesCollection" / "FinderImports" };

    // The expiry is relative to the fixed present: 15 is still waiting, -1 ran out a second ago.
    Inbox::Request request(char c, double expiresIn = 15, bool committing = false, std::string bookmark = "bookmark") {
        return { keyOf(c), bytesOf(bookmark), inboxNow.addingTimeInterval(expiresIn), committing };
    }
    // Writes the file directly and so gets round the checks in submit, which makes expired,
    // claimed and misnamed requests possible. With fileKey the file name no longer agrees with the
    // key inside the record.
    fs::path put(const Inbox::Request& r, std::optional<std::string> fileKey = std::nullopt) {
        fs::create_directories(inbox.directory);
        const auto path = inbox.directory / ((fileKey ? *fileKey : r.key) + ".request");
        std::ofstream(path, std::ios::binary) << *Inbox::encodeRequest(r);
        return path;
    }
    // A missing file gives an empty optional quietly, while a read error also fails the test.
    std::optional<Inbox::Request> stored(char c) {
        const auto got = inbox.readRequest(keyOf(c));
        EXPECT_TRUE(got) << got.error().message;
        return got ? *got : std::nullopt;
    }
};

TEST_F(ImportInbox, KeysAreSixtyFourLowerCaseHexadecimalDigits) {
    const struct {
        std::string key;
        bool valid;
    } cases[] = {
        { keyOf('a'), true },
        { "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", true },
        { std::string(63, 'a'), false },
        { std::string(65, 'a'), false },
        { keyOf('A'), false },
        { std::string(63, 'a') + "F", false },
        { std::string(63, 'a') + "g", false },
        { std::string(63, 'a') + "/", false },
        { "", false },
    };
    // Every invalid key must be refused before a path is built from it. The case ending in a slash
    // matters most, as it would otherwise lead out of the plain file name.
    for (const auto& c : cases) {
        const auto url = inbox.fileURL(c.key, "request");
        EXPECT_EQ(bool(url), c.valid) << c.key;
        if (!url) EXPECT_EQ(url.error().message, Inbox::invalidKeyMessage);
        else EXPECT_EQ(*url, inbox.directory / (c.key + ".request"));
    }
    // The well-known SHA-256 value of "abc", which pins the key to the plain hash of the item text
    // in lower case.
    EXPECT_EQ(Inbox::requestKey("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(ImportInbox, ReadingTakesRegularFilesUpToTwoMebibytesAndNothingElse) {
    fs::create_directories(inbox.directory);
    // A valid record padded with spaces to an exact size.
    auto padded = [&](char c, std::size_t size) {
        std::string text = *Inbox::encodeRequest(request(c));
        // Trailing spaces leave the record valid, so only the size can decide between the file at
        // the limit and the one that is a single byte longer.
        text.resize(size, ' ');
        std::ofstream(inbox.directory / (keyOf(c) + ".request"), std::ios::binary) << text;
    };
    padded('a', Inbox::recordByteLimit);
    padded('b', Inbox::recordByteLimit + 1);
    fs::create_directories(inbox.directory / (keyOf('c') + ".request"));
    put(request('d'), "target");
    // The link leads to a perfectly good record, so the refusal is about the link itself and not
    // about what it points to.
    fs::create_symlink(inbox.directory / "target.request", inbox.directory / (keyOf('e') + ".request"));
    // An ordinary open of a pipe for reading would block until a writer came, and the test would
    // hang. Reading must find out what the file is without waiting.
    ASSERT_EQ(::mkfifo((inbox.directory / (keyOf('f') + ".request")).c_str(), 0600), 0);

    EXPECT_EQ(stored('a'), request('a')) << "exactly 2 MiB is read";
    for (char c : { 'b', 'c', 'e', 'f' }) {
        const auto read = inbox.readRequest(keyOf(c));
        ASSERT_FALSE(read) << c;
        EXPECT_EQ(read.error().message, Inbox::unsupportedRecordMessage) << c;
    }
    EXPECT_EQ(*inbox.readRequest(keyOf('9')), std::nullopt) << "a missing file is no record";

    // The record lacks the committing field. The file is of an accepted kind and size, so the
    // error has to come from decoding and must differ from the one for unsupported files.
    std::ofstream(inbox.directory / (keyOf('1') + ".request")) << R"({"key":"x","bookmark":"AA==","expiresAt":1})";
    const auto partial = inbox.readRequest(keyOf('1'));
    ASSERT_FALSE(partial);
    EXPECT_NE(partial.error().message, Inbox::unsupportedRecordMessage) << "a missing key is the decoder's error";
}

TEST_F(ImportInbox, ListingDropsExpiredRequestsAndSkipsBadFilesWithoutStoppingTheOthers) {
    LogCapture log;
    put(request('a'));                                    // waiting
    const auto expired = put(request('b', -1));           // expired: removed
    // A claim protects a request from expiry: work on it has begun and must be able to end in a
    // reply.
    put(request('c', -100, true));                        // expired but committing: listed
    const auto misnamed = put(request('d'), keyOf('e'));  // record's key differs from its name: left
    const auto invalid = put(request('f'), "not-a-key");  // invalid stem: logged, left
    std::ofstream(inbox.directory / (keyOf('7') + ".request")) << "{ not json";
    fs::create_directories(inbox.directory / (keyOf('8') + ".request"));
    // The record is good but the extension is not, so the file is neither listed nor counted among
    // the logged ones.
    std::ofstream(inbox.directory / (keyOf('9') + ".old")) << *Inbox::encodeRequest(request('9'));  // ignored
    const auto reply = inbox.directory / (keyOf('a') + ".reply");
    std::ofstream(reply) << "{}";

    const auto listed = inbox.pendingRequests(inboxNow);
    ASSERT_TRUE(listed) << listed.error().message;
    std::set<std::string> keys;
    for (const auto& r : *listed) keys.insert(r.key);
    EXPECT_EQ(keys, (std::set<std::string> { keyOf('a'), keyOf('c') }));
    EXPECT_FALSE(fs::exists(expired));
    EXPECT_TRUE(fs::exists(misnamed));
    EXPECT_TRUE(fs::exists(invalid));
    EXPECT_TRUE(fs::exists(reply)) << "replies are never removed by the application";
    int logged = 0;
    for (const auto& m : log.messages()) logged += m.find("Tarnwick file manager reference intake:") != std::string::npos;
    // The misnamed record is not one of the three; it is passed over without a word in the log.
    EXPECT_EQ(logged, 3) << "the invalid name, the undecodable file and the folder";

    // Listing claims nothing, so a second call finds the same two requests.
    EXPECT_EQ(inbox.pendingRequests(inboxNow)->size(), 2u) << "the bad files keep nothing else from being listed";
}

TEST_F(ImportInbox, ClaimingChecksTheBookmarkAndTheExpiry) {
    // A request that has gone is a plain false and not an error, so a caller can tell a lost claim
    // from a failing disk.
    EXPECT_EQ(*inbox.markCommitting(request('a'), inboxNow), false) << "no file";

    // The same key with other bytes, as after a withdrawal and a new submission. Claiming must
    // compare the stored bookmark, or the wrong file would be pinned under this key.
    put(request('a', 15, false, "other"));
    EXPECT_EQ(*inbox.markCommitting(request('a'), inboxNow), false) << "rewritten with other bytes";
    EXPECT_FALSE(stored('a')->committing);

    put(request('b', -1));
    EXPECT_EQ(*inbox.markCommitting(request('b', -1), inboxNow), false) << "expired while waiting";

    put(request('c', -60, true));
    // Expiry is ignored once the request is committing, so claiming again succeeds even a minute
    // late, and the old expiry is kept.
    EXPECT_EQ(*inbox.markCommitting(request('c', -60, true), inboxNow), true) << "already committing";
    EXPECT_EQ(stored('c')->expiresAt, request('c', -60).expiresAt);

    put(request('d'));
    EXPECT_EQ(*inbox.markCommitting(request('d'), inboxNow), true);
    EXPECT_EQ(stored('d'), request('d', 15, true)) << "only committing changes";
}

TEST_F(ImportInbox, ReplyingWritesOneOfEntryAndErrorAndRemovesTheRequest) {
    const auto id = Uuid::random();
    const auto r = request('a');
    put(r);
    auto done = inbox.writeReply(r, id, std::nullopt);
    ASSERT_TRUE(done.status) << done.status.error().message;
    // Reported apart from the status, because the reply can be on disk although removing the
    // request failed.
    EXPECT_TRUE(done.replyWritten);
    EXPECT_FALSE(fs::exists(inbox.directory / (r.key + ".request")));
    const std::string text = test::readText(inbox.directory / (r.key + ".reply"));
    // The side that does not apply is left out of the file entirely and not written as null.
    EXPECT_EQ(text.find("\"error\""), std::string::npos) << text;
    EXPECT_EQ(*inbox.readReplyRecord(r.key), (Inbox::Reply { Inbox::bookmarkDigest(r.bookmark), id, std::nullopt }));
    EXPECT_EQ(Inbox::bookmarkDigest(bytesOf("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    // No request file: still written; a second reply replaces the first.
    done = inbox.writeReply(r, std::nullopt, "Refused.");
    // Neither a missing request nor an existing reply is an obstacle, and the new refusal carries
    // nothing over from the earlier success.
    EXPECT_TRUE(done.status);
    EXPECT_EQ(test::readText(inbox.directory / (r.key + ".reply")).find("entryID"), std::string::npos);
    EXPECT_EQ(inbox.readReplyRecord(r.key)->value().error, "Refused.");
}

TEST_F(ImportInbox, AReplyWhoseRequestCannotBeRemovedStandsAndSaysSo) {
    const auto r = request('a');
    // A folder under the request's name cannot be unlinked, whoever runs the test.
    fs::create_directories(inbox.directory / (r.key + ".request") / "inside");
    const auto done = inbox.writeReply(r, Uuid::random(), std::nullopt);
    // The two results part here: the status reports the request that stayed, while the reply with
    // its entry id remains readable.
    EXPECT_FALSE(done.status);
    EXPECT_TRUE(done.replyWritten);
    EXPECT_TRUE(inbox.readReplyRecord(r.key)->value().entryID);
}

// Holds "host.lock" in another process with `operation` until the returned pid is killed.
pid_t holdLockElsewhere(const fs::path& path, int operation) {
    // The child sends one byte through this pipe once it has tried the lock, so the parent never
    // goes on before the lock is held.
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        // The lock lasts as long as this descriptor is open. The child therefore sleeps in the
        // loop below and never returns into the test runner it was forked from.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        const char ok = (fd >= 0 && ::flock(fd, operation) == 0) ? '1' : '0';
        (void)::write(ready[1], &ok, 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    // Starts as a failure, so a child that dies without writing is not taken for a holder.
    char ok = '0';
    (void)::read(ready[0], &ok, 1);
    ::close(ready[0]);
    return ok == '1' ? pid : -1;
}

// Killing the child closes its descriptor and with it the lock. Waiting for it makes sure that
// this has happened before the next probe, and leaves no dead process behind.
void endHolder(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

TEST_F(ImportInbox, TheHostLeaseIsSharedAndTheProbeSeesIt) {
    EXPECT_EQ(*inbox.isHostRunning(), false) << "no host.lock yet: made and found free";
    EXPECT_TRUE(fs::exists(inbox.hostLockURL()));
    // Readable and writable by the owner alone, mode 0600.
    EXPECT_EQ(fs::status(inbox.hostLockURL()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    const pid_t exclusive = holdLockElsewhere(inbox.hostLockURL(), LOCK_EX);
    ASSERT_GT(exclusive, 0);
    // The lease is a shared lock and cannot stand beside an exclusive one. The attempt returns at
    // once with its message and does not wait.
    const auto refused = inbox.acquireHostLease();
    endHolder(exclusive);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, Inbox::intakeStartingMessage);

    const pid_t shared = holdLockElsewhere(inbox.hostLockURL(), LOCK_SH);
    ASSERT_GT(shared, 0);
    // Shared locks get along, so a second host may hold the lease at the same time. The other
    // holder is ended before the probe, which leaves this lease as the only thing it can see.
    auto lease = inbox.acquireHostLease();
    endHolder(shared);
    ASSERT_TRUE(lease) << lease.error().message;
    Inbox extension { inbox.directory };
    EXPECT_EQ(*extension.isHostRunning(), true);
    *lease = nullptr;
    EXPECT_EQ(*extension.isHostRunning(), false) << "dropping the lease releases the lock";

    fs::remove(inbox.hostLockURL());
    // A link under the lock's name must not be followed, or a file elsewhere would be created or
    // locked. ELOOP is what open reports when told not to follow one.
    fs::create_symlink(s.root / "elsewhere", inbox.hostLockURL());
    const auto linked = inbox.isHostRunning();
    ASSERT_FALSE(linked);
    EXPECT_EQ(linked.error().code, ELOOP);
}

TEST_F(ImportInbox, TheExtensionSubmitsCollectsAndWithdraws) {
    const std::string key = Inbox::requestKey("item-1");
    const Bytes bookmark = bytesOf("bookmark");
    EXPECT_EQ(inbox.submit(key, {}, inboxNow).error().message, Inbox::invalidBookmarkMessage);
    EXPECT_EQ(inbox.submit(key, Bytes(Inbox::bookmarkByteLimit + 1, 1), inboxNow).error().message,
              Inbox::invalidBookmarkMessage);
    EXPECT_FALSE(fs::exists(inbox.directory)) << "refused before the folder is touched";
    // Exactly at the limit is still accepted. The exchange is then withdrawn so that the key is
    // free for the steps below.
    EXPECT_TRUE(inbox.submit(key, Bytes(Inbox::bookmarkByteLimit, 1), inboxNow));
    EXPECT_EQ(*inbox.discardExchange(key), true);

    ASSERT_TRUE(inbox.submit(key, bookmark, inboxNow));
    ASSERT_TRUE(inbox.submit(key, bookmark, inboxNow.addingTimeInterval(5)));
    // A request lives 15 seconds from its latest submission: 5 seconds later plus 15 gives 20.
    EXPECT_EQ(inbox.readRequest(key)->value().expiresAt, inboxNow.addingTimeInterval(20)) << "a repeat renews the expiry";
    // A waiting request is never overwritten with other bytes; the submitter has to withdraw it
    // first.
    EXPECT_EQ(inbox.submit(key, bytesOf("other"), inboxNow).error().message, Inbox::aliasChangedMessage);

    const auto r = inbox.readRequest(key)->value();
    ASSERT_EQ(*inbox.markCommitting(r, inboxNow), true);
    // After the claim the entry may be on its way into the tray, so the submitter can no longer
    // take the request back.
    EXPECT_EQ(*inbox.discardExchange(key), false) << "a committing request stays";
    EXPECT_TRUE(inbox.submit(key, bookmark, inboxNow.addingTimeInterval(9)));
    EXPECT_TRUE(inbox.readRequest(key)->value().committing) << "a committing request is kept as it is";

    // A refusal is cleared by the next submission; a success survives a repeat of the same bookmark.
    ASSERT_TRUE(inbox.writeReply(r, std::nullopt, "No.").status);
    ASSERT_TRUE(inbox.submit(key, bookmark, inboxNow));
    // The old refusal has to go, or the submitter would read it as the answer to its new request.
    EXPECT_FALSE(fs::exists(inbox.directory / (key + ".reply")));
    const auto id = Uuid::random();
    ASSERT_TRUE(inbox.writeReply(r, id, std::nullopt).status);
    EXPECT_TRUE(inbox.submit(key, bookmark, inboxNow));
    // The standing success already answers the same bookmark, so submit succeeds without leaving a
    // request for the host. Other bytes under this key are refused and do not disturb the reply.
    EXPECT_FALSE(fs::exists(inbox.directory / (key + ".request")));
    EXPECT_EQ(inbox.submit(key, bytesOf("other"), inboxNow).error().message, Inbox::differentOriginalMessage);
    // readReply takes the reply off the disk, unlike readReplyRecord, so the id is seen exactly
    // once.
    EXPECT_EQ(inbox.readReply(key)->value().entryID, id);
    EXPECT_EQ(*inbox.readReply(key), std::nullopt) << "a collected reply is gone";
}

}
}
