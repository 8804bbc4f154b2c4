/*
 * Creates practice sandboxes in a scratch environment and inspects the folders, samples and tray
 * they leave on disk. A sandbox is built in one call that lays out its folders, draws or writes
 * four samples and opens a tray of its own, or else returns an error. Creating another one clears
 * away earlier sandboxes, after moving the items the user left there to the Trash. The Sim's image
 * codec and a replaceable Trash let the tests provoke failures in both steps. Each test finishes
 * the pending file work before its loop and scratch folder go.
 */
#include <sys/stat.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "Foundation/FileSystem.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimFileServices.hpp"
#include "Platform/Sim/SimImageCodec.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Files/FilesCatalogPersistence.hpp"
#include "Tarnwick/Files/FilesPlatform.hpp"
#include "Tarnwick/Files/FilesPracticeSandbox.hpp"
#include "Tarnwick/Files/FilesSources.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/Files/tests/FilesTestSupport.hpp"
#include "Tarnwick/Files/tests/FinishFilesWork.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::FilesScratch;
using test::readText;

TEST(FilesPracticeSandbox, LivesInAPrivateFolderOfApplicationSupportWithItsFourSamples) {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim(loop);
    FilesScratch s;
    const auto sandbox = FilesPracticeSandbox::create();
    ASSERT_TRUE(sandbox) << sandbox.error().message;
    // The first star opens the result, the second the pointer it holds.
    const auto& box = **sandbox;
    EXPECT_EQ(box.root.parent_path(), Paths::applicationSupport() / "Tarnwick/Practice");
    struct stat st {};
    // lstat looks at the entry itself, so a link put in the folder's place would not pass with its
    // target's mode. Masking with 0777 drops the file type bits and leaves 0700: access for the
    // owner alone.
    ASSERT_EQ(::lstat(box.root.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::lstat(box.root.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(readText(box.samples / "Groceries.txt"), "Groceries\n\n- Peaches\n- Sourdough\n- Oat milk\n- Basil\n- Lemons\n");
    EXPECT_EQ(readText(box.samples / "Trip Budget.csv"), "Item,Cost\nTrain tickets,84\nHotel,260\nMuseum,32\nDinners,140\n");
    EXPECT_EQ(box.sampleURLs, (std::vector { box.samples / "Weekend Plans.pdf", box.samples / "Beach.png",
                                             box.samples / "Groceries.txt", box.samples / "Trip Budget.csv" }));
    // A directory is listed in no set order, so both lists are sorted before comparing. Equality
    // also proves there is no fifth file, while the check above fixes the order of sampleURLs.
    std::vector<fs::path> written;
    for (const auto& item : fs::directory_iterator(box.samples)) written.push_back(item.path());
    std::sort(written.begin(), written.end());
    auto expected = box.sampleURLs;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(written, expected);
    // The drawn samples in the Sim's plain forms: the page's size and its texts in order, the picture's size.
    const Bytes page = *files::readFile(box.samples / "Weekend Plans.pdf");
    EXPECT_EQ(page, platform::sim::SimImageCodec::plainDocument(
                        { 612, 792 }, { "Weekend Plans", "Saturday", "  A walk by the water", "  Lunch with friends at noon",
                                        "Sunday", "  Farmers market", "  A little time to unwind" }));
    const auto beach = sim.imageCodec.decode(*files::readFile(box.samples / "Beach.png"));
    ASSERT_TRUE(beach);
    EXPECT_EQ(beach->width(), 1200);
    EXPECT_EQ(beach->height(), 800);
    // The working folders exist from the start but hold nothing, and the samples do not count as
    // the user's items.
    for (const auto& folder : { box.organized, box.root / "Catalog", box.root / "Operations" })
        EXPECT_TRUE(fs::is_empty(folder)) << folder;
    EXPECT_TRUE(box.userItems().empty());

    // Its tray is its own: a local catalog in "Catalog", no stored sources, nothing shared.
    auto adding = box.store->addFiles(box.sampleURLs);
    ASSERT_TRUE(loop.runUntil([&] { return adding.isFinished(); }));
    EXPECT_EQ(adding.result()->size(), box.sampleURLs.size());
    EXPECT_TRUE(fs::exists(box.root / "Catalog/tray.json"));
    EXPECT_FALSE(fs::exists(Paths::applicationSupport() / "Tarnwick/Files/tray.json"));
    EXPECT_FALSE(fs::exists(Paths::appGroup(filesCollectionAppGroup)));
    EXPECT_FALSE(UserDefaults::standard().object(FilesSourceList::defaultsKey));
    // Lets the catalog writes already queued finish before the remaining work is wound up, so none
    // of them runs into the removal of the scratch folder.
    box.store->persistence->queue().drain();
    test::finishFilesWork(loop);
}

TEST(FilesPracticeSandbox, APlatformThatCannotDrawFailsTheSampleWithTheGenericWriteError) {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim(loop);
    FilesScratch s;
    // Set before the sandbox is created, because the samples are drawn during create(). The PDF is
    // the one named in the error, and no sandbox is returned without it.
    sim.imageCodec.failDrawing(true);
    const auto failed = FilesPracticeSandbox::create();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().domain, "NSCocoaErrorDomain");
    EXPECT_EQ(failed.error().code, 512);
    EXPECT_NE(failed.error().message.find("Weekend Plans.pdf"), std::string::npos) << failed.error().message;
    // Without a codec at all, the same.
    const auto none = FilesPracticeSandbox::create(nullptr);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().code, 512);
    test::finishFilesWork(loop);
}

TEST(FilesPracticeSandbox, AnEarlierSandboxGoesButWhatTheUserLeftInItGoesToTheTrash) {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim(loop);
    FilesScratch s;
    platform::sim::Trash trash;
    trash.folder = s.folder("Trash");
    // Directs trashing to the local Trash for the length of the test, so nothing reaches a real
    // one.
    ScopedFilesPlatform scoped({ .trash = &trash });
    const auto first = FilesPracticeSandbox::create();
    ASSERT_TRUE(first);
    const fs::path earlier = (*first)->root;
    s.file("unused");
    // An item in the "organized" folder counts as the user's, while the catalog file written next
    // is the sandbox's own. Only the first is trashed; the second goes with the folder.
    std::ofstream((*first)->organized / "Moved here.txt") << "the user's own";
    std::ofstream(earlier / "Catalog/tray.json") << "{}";
    const fs::path neighbour = FilesPracticeSandbox::parentFolder() / "SomethingElse";
    fs::create_directories(neighbour);
    // The link carries the sandbox prefix, so the cleanup picks it up as a candidate. Its target
    // lies outside, and the file there shows whether the cleanup went through the link.
    fs::create_directory_symlink(s.folder("Outside"), FilesPracticeSandbox::parentFolder() / (std::string(FilesPracticeSandbox::folderPrefix) + "link"));
    std::ofstream(s.root / "Outside/keep.txt") << "keep";

    const auto second = FilesPracticeSandbox::create();
    ASSERT_TRUE(second);
    EXPECT_FALSE(fs::exists(earlier));
    // The first sandbox object is still alive, so its paths can be read although the folders are
    // gone. One entry means the untouched samples were not trashed.
    EXPECT_EQ(trash.trashed, std::vector { (*first)->organized / "Moved here.txt" });
    EXPECT_EQ(readText(s.root / "Trash/Moved here.txt"), "the user's own");
    EXPECT_TRUE(fs::exists(neighbour));
    EXPECT_EQ(readText(s.root / "Outside/keep.txt"), "keep") << "a link is removed, never followed";
    EXPECT_TRUE(fs::exists((*second)->root));

    // Without a Trash to take the user's item, the earlier folder stays.
    trash.folder.reset();
    std::ofstream((*second)->samples / "Notes.md") << "mine";
    // Creation succeeds although the earlier folder could not be cleared: keeping the user's file
    // matters more than a full cleanup, and it is no reason to fail.
    ASSERT_TRUE(FilesPracticeSandbox::create());
    EXPECT_EQ(readText((*second)->samples / "Notes.md"), "mine");
    test::finishFilesWork(loop);
}

}
}
