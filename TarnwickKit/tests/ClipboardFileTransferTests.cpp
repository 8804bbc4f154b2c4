#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

#include "Platform/LinuxSecurityScopedAccess.hpp"
#include "Tests/Support/FileModes.hpp"
#include "TarnwickKit/RemoteClipboardFileTransfer.hpp"
#include "Tests/Support/TemporaryHome.hpp"

using tarnwick::test::modeOf;

using namespace tarnwick;
namespace fs = std::filesystem;

namespace {

// Records which grants were started and stopped, and grants every one.
struct RecordingAccess final : platform::SecurityScopedAccess {
    std::vector<fs::path> started, stopped;
    bool startAccessing(const fs::path& p) override {
        started.push_back(p);
        return true;
    }
    void stopAccessing(const fs::path& p) override { stopped.push_back(p); }
};

struct TransferFixture {
    test::TemporaryHome home;
    fs::path dir = fs::path(home.path()) / "files";
    RecordingAccess access;

    TransferFixture() { fs::create_directories(dir); }

    Url file(const std::string& name, std::size_t size, char fill = 'x') {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary) << std::string(size, fill);
        return Url::fileUrl(p, false);
    }
    Url sparse(const std::string& name, off_t size) {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary).flush();
        fs::resize_file(p, std::uintmax_t(size));
        return Url::fileUrl(p, false);
    }
};

int openDescriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

ShareTransferHeader header(const std::string& name, std::int64_t size) {
    return ShareTransferHeader::forFile(name, std::nullopt, size, Uuid::random());
}

// Sends a source's files through a receiver as the link would.
std::optional<RemoteClipboardCopyResult> copy(RemoteClipboardFileSource& source, RemoteClipboardFileReceiver& receiver) {
    if (auto refused = receiver.begin(source.manifest())) return refused;
    for (std::size_t i = 0; i < source.manifest().files.size(); ++i) {
        for (std::int64_t index = 0;; ++index) {
            auto piece = source.read(i, 1'000'000);
            if (!piece || piece->empty()) break;
            if (auto failed = receiver.append({ source.manifest().files[i].id, index, std::move(piece).value() })) return failed;
        }
    }
    return receiver.finish(source.manifest().id);
}

}

TEST(RemoteClipboardFiles, RejectsManifestsByTheFirstRuleThatFails) {
    const auto h = header("a.txt", 10);
    ShareTransferHeader link = ShareTransferHeader::forURL("https://example.com", Uuid::random());
    ShareTransferHeader unnamed = h;
    unnamed.fileName.reset();
    unnamed.id = Uuid::random();
    const std::vector<ShareTransferHeader> none;
    std::vector<ShareTransferHeader> tooMany;
    for (int i = 0; i < 33; ++i) tooMany.push_back(header("f", 1));
    struct Case {
        std::vector<ShareTransferHeader> files;
        std::optional<std::string> reason;
    };
    const Case cases[] = {
        { none, "Choose between 1 and 32 files to copy." },
        { tooMany, "Choose between 1 and 32 files to copy." },
        { { h, h }, "Choose between 1 and 32 files to copy." },
        { { link }, "That file transfer is invalid." },
        { { unnamed }, "The file has no name." },
        { { header("a", 300 << 20), header("b", 300 << 20) }, "Copy files totaling up to 512 MB at a time." },
        { { header("a", 256 << 20), header("b", 256 << 20) }, std::nullopt },
        { { header("empty", 0) }, std::nullopt },
    };
    for (const auto& c : cases) EXPECT_EQ((RemoteClipboardFiles { Uuid::random(), "clip", c.files }).rejectionReason(), c.reason);
}

TEST(RemoteClipboardFileSource, VetsEveryFileAndLeavesNothingOpenWhenItFails) {
    TransferFixture f;
    const auto message = [&](const std::vector<Url>& urls) {
        auto made = RemoteClipboardFileSource::make("clip", urls, f.access);
        return made ? std::string("ok") : made.error().message;
    };
    std::vector<Url> many;
    for (int i = 0; i < 33; ++i) many.push_back(f.file("f" + std::to_string(i), 1));
    EXPECT_EQ(message({}), "Choose between 1 and 32 files to copy.");
    EXPECT_EQ(message(many), "Choose between 1 and 32 files to copy.");
    EXPECT_TRUE(f.access.started.empty());

    const int before = openDescriptors();
    fs::create_directories(f.dir / "folder");
    auto made = RemoteClipboardFileSource::make(
        "clip", { f.file("one", 1), f.file("two", 2), Url::fileUrl(f.dir / "folder", true) }, f.access);
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error().domain, kClipboardFilesErrorDomain);
    EXPECT_EQ(made.error().code, 1);
    EXPECT_EQ(made.error().message, "Copy individual files; folders aren’t supported yet.");
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(f.access.stopped, f.access.started);

    fs::create_symlink(f.dir / "one", f.dir / "link");
    EXPECT_EQ(message({ Url::fileUrl(f.dir / "link", false) }), "Copy individual files; folders aren’t supported yet.");
    EXPECT_EQ(message({ *Url::parse("https://example.com/a.txt") }), "That file is no longer available on your computer.");
    EXPECT_EQ(message({ f.sparse("limit", off_t(ShareLimits::maxFileBytes)) }), "ok");
    EXPECT_EQ(message({ f.sparse("over", off_t(ShareLimits::maxFileBytes) + 1) }), "Files over 512 MB can’t be copied.");
    EXPECT_EQ(message({ f.sparse("a", 300 << 20), f.sparse("b", 300 << 20) }), "Copy files totaling up to 512 MB at a time.");
}

TEST(RemoteClipboardFileSource, ReadsInPiecesOfAtMostTheChunkSize) {
    TransferFixture f;
    auto source = RemoteClipboardFileSource::make("clip", { f.file("photo.png", 200'000) }, f.access).value();
    const auto& h = source->manifest().files[0];
    EXPECT_EQ(h.fileName, "photo.png");
    EXPECT_EQ(h.typeIdentifier, "public.png");
    EXPECT_EQ(h.byteCount, 200'000);
    EXPECT_EQ(source->read(0, 1'000'000)->size(), 196'608u);
    EXPECT_EQ(source->read(0, 1'000'000)->size(), 200'000u - 196'608u);
    EXPECT_TRUE(source->read(0, 1'000'000)->empty());
}

TEST(RemoteClipboardFileReceiver, ThirtyTwoFilesArriveWholeInPrivateFolders) {
    TransferFixture f;
    std::vector<Url> urls;
    for (int i = 0; i < 30; ++i) urls.push_back(f.file("file" + std::to_string(i) + ".bin", std::size_t(i) * 14'000, char('a' + i % 26)));
    urls.push_back(f.file("a.txt", 3));
    fs::create_directories(f.dir / "other");
    urls.push_back(f.file("other/A.txt", 0));
    auto source = RemoteClipboardFileSource::make("clip-7", urls, f.access).value();
    RemoteClipboardFileReceiver receiver(fs::path(f.home.path()) / "inbox" / "clipboard");
    const auto result = copy(*source, receiver);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->error(), std::nullopt);
    EXPECT_EQ(result->content.id, "clip-7");
    ASSERT_EQ(result->files.size(), 32u);
    for (std::size_t i = 0; i < 30; ++i) {
        std::ifstream in(result->files[i].url, std::ios::binary);
        const std::string body((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(body, std::string(i * 14'000, char('a' + i % 26))) << i;
        EXPECT_EQ(modeOf(result->files[i].url), 0600u);
    }
    // Names are made unique ignoring case; an empty file arrives empty.
    EXPECT_EQ(result->files[30].url.filename(), "a.txt");
    EXPECT_EQ(result->files[31].url.filename(), "A 2.txt");
    EXPECT_EQ(fs::file_size(result->files[31].url), 0u);
    EXPECT_EQ(modeOf(result->files[0].url.parent_path()), 0700u);
    EXPECT_EQ(modeOf(receiver.root()), 0700u);
    EXPECT_EQ(modeOf(receiver.root().parent_path()), 0700u);
    EXPECT_EQ(receiver.activeTransfers(), 0u);

    const auto provider = result->files[30].itemProvider();
    ASSERT_TRUE(provider.has_value());
    EXPECT_EQ(provider->suggestedName, "a.txt");
    EXPECT_EQ(provider->typeIdentifier, "public.plain-text");
    EXPECT_EQ((RemoteClipboardReceivedFile { receiver.root() / "x.png", std::nullopt }).itemProvider(), std::nullopt);

    receiver.discardReceived({ { f.dir / "one" / "two", std::nullopt } });
    EXPECT_TRUE(fs::exists(result->files[0].url));
    receiver.discardReceived({ result->files[0] });
    EXPECT_FALSE(fs::exists(result->files[0].url.parent_path()));
}

TEST(RemoteClipboardFileReceiver, AChunkOutOfOrderOrTooLargeInterruptsTheTransfer) {
    TransferFixture f;
    RemoteClipboardFileReceiver receiver(fs::path(f.home.path()) / "inbox");
    const auto h = header("a.bin", 300'000);
    const RemoteClipboardFiles manifest { Uuid::random(), "clip", { h } };
    const std::string interrupted = "That file copy was interrupted. Try copying it again.";
    struct Case {
        const char* name;
        ShareChunk chunk;
    };
    const Case cases[] = {
        { "index 1 first", { h.id, 1, Bytes(10, 1) } },
        { "empty", { h.id, 0, {} } },
        { "over the chunk size", { h.id, 0, Bytes(196'609, 1) } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(receiver.begin(manifest), std::nullopt);
        const auto failed = receiver.append(c.chunk);
        ASSERT_TRUE(failed.has_value());
        EXPECT_EQ(failed->error(), interrupted);
        EXPECT_EQ(receiver.activeTransfers(), 0u);
        // What follows for the failed transfer is dropped.
        EXPECT_EQ(receiver.append({ h.id, 0, Bytes(10, 1) }), std::nullopt);
        EXPECT_EQ(receiver.finish(manifest.id), std::nullopt);
    }
    ASSERT_EQ(receiver.begin(manifest), std::nullopt);
    EXPECT_EQ(receiver.append({ h.id, 0, Bytes(196'608, 1) }), std::nullopt);
    EXPECT_EQ(receiver.finish(manifest.id)->error(), "The file arrived incomplete. Try copying it again.");
    // Nothing is left of failed transfers.
    EXPECT_TRUE(fs::is_empty(receiver.root()));
}

TEST(RemoteClipboardFileReceiver, RefusesARootOthersCanWriteOrThatIsALink) {
    TransferFixture f;
    const fs::path home = f.home.path();
    const fs::path open = home / "open";
    fs::create_directories(open);
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    const fs::path elsewhere = home / "elsewhere";
    fs::create_directories(elsewhere);
    ASSERT_EQ(chmod(elsewhere.c_str(), 0700), 0);
    const fs::path link = home / "link";
    fs::create_symlink(elsewhere, link);
    const RemoteClipboardFiles manifest { Uuid::random(), "clip", { header("a.bin", 5) } };
    for (const fs::path& root : { open, link }) {
        SCOPED_TRACE(root.string());
        RemoteClipboardFileReceiver receiver(root);
        const auto refused = receiver.begin(manifest);
        ASSERT_TRUE(refused.has_value());
        EXPECT_EQ(refused->error(), "There isn’t enough available storage to receive that file.");
        EXPECT_EQ(refused->content.id, "clip");
        EXPECT_EQ(receiver.activeTransfers(), 0u);
    }
    // Nothing was made in either, and the open folder was left as it was.
    EXPECT_TRUE(fs::is_empty(open));
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_EQ(modeOf(open), 0777u);
}

TEST(RemoteClipboardFileReceiver, RunsAtMostFourTransfersAndCancelsByEntry) {
    TransferFixture f;
    RemoteClipboardFileReceiver receiver(fs::path(f.home.path()) / "inbox");
    std::vector<RemoteClipboardFiles> manifests;
    for (int i = 0; i < 5; ++i)
        manifests.push_back({ Uuid::random(), "clip" + std::to_string(i % 2), { header("a", 5) } });
    for (int i = 0; i < 4; ++i) EXPECT_EQ(receiver.begin(manifests[std::size_t(i)]), std::nullopt);
    const std::string busy = "Another file copy is still finishing. Try again.";
    EXPECT_EQ(receiver.begin(manifests[4])->error(), busy);
    receiver.cancel("clip9");
    EXPECT_EQ(receiver.activeTransfers(), 4u);
    receiver.cancel("clip0");
    EXPECT_EQ(receiver.activeTransfers(), 2u);
    EXPECT_EQ(receiver.begin(manifests[1])->error(), busy);
    receiver.cancelAll();
    EXPECT_EQ(receiver.activeTransfers(), 0u);
    EXPECT_TRUE(fs::is_empty(receiver.root()));
}

TEST(RemoteClipboardFileReceiver, PruningRemovesOnlyItsOwnOldFolders) {
    TransferFixture f;
    const fs::path root = fs::path(f.home.path()) / "shared";
    fs::create_directories(root);
    const std::string old = Uuid::random().uuidString();
    fs::create_directories(root / old);
    std::ofstream(root / "notes.txt") << "mine";
    const std::string target = Uuid::random().uuidString();
    fs::create_directories(root / target);
    fs::create_symlink(root / target, root / Uuid::random().uuidString());
    std::string lower = Uuid::random().uuidString();
    for (auto& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    fs::create_directories(root / lower);
    struct statx st {};
    if (statx(AT_FDCWD, (root / old).c_str(), 0, STATX_BTIME, &st) != 0 || !(st.stx_mask & STATX_BTIME))
        GTEST_SKIP() << "this file system keeps no creation times";

    const double born = double(st.stx_btime.tv_sec) + double(st.stx_btime.tv_nsec) / 1e9;
    const auto beginAt = [&](double age) {
        RemoteClipboardFileReceiver receiver(root, [&] { return Date { born + age }; });
        receiver.begin({ Uuid::random(), "clip", { header("a", 0) } });
        receiver.cancelAll();
    };
    beginAt(86'399);
    EXPECT_TRUE(fs::exists(root / old));
    beginAt(86'401 + 5);
    EXPECT_FALSE(fs::exists(root / old));
    EXPECT_FALSE(fs::exists(root / target));
    // A caller's file, a link named like a UUID and a lower-case name are not the receiver's.
    EXPECT_TRUE(fs::exists(root / "notes.txt"));
    EXPECT_TRUE(fs::exists(root / lower));
    std::size_t links = 0;
    for (const auto& e : fs::directory_iterator(root)) links += e.is_symlink();
    EXPECT_EQ(links, 1u);
}
