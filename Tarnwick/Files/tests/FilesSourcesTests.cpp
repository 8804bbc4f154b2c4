/*
 * Checks how a list of file sources is keyed, changed, encoded, loaded and repaired. Plain values
 * come first: folder keys, adding, removing and equality. Next comes the JSON form, then loading
 * and storing through UserDefaults, where an unreadable list must survive under another key. The
 * last two tests move folders and call refreshBookmarks, with a simulated trash or simulated
 * bookmarks installed through ScopedFilesPlatform where the real file system would not give the
 * case.
 */
#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Platform/Sim/SimFileServices.hpp"
#include "Tarnwick/Files/FilesPlatform.hpp"
#include "Tarnwick/Files/FilesSources.hpp"
#include "Tarnwick/Files/tests/FilesTestSupport.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::FilesScratch;

TEST(FilesSources, FolderKeysAndIdentity) {
    struct Case {
        fs::path url;
        std::string key;
    };
    // The key comes from the path's text: "." and "x/.." are folded away and a trailing slash is
    // dropped, except for "/", which would otherwise become empty.
    for (const auto& c : std::vector<Case> { { "/Volumes/Data/Projects/", "/Volumes/Data/Projects" },
                                             { "/Volumes/Data/Projects", "/Volumes/Data/Projects" },
                                             { "/Volumes/./Data/x/../Projects", "/Volumes/Data/Projects" },
                                             { "/", "/" } })
        EXPECT_EQ(FilesSourceList::folderKey(c.url), c.key) << c.url;
    EXPECT_EQ(FilesSource::folder("/").id(), "folder:/");
    EXPECT_EQ(FilesSource::pinned().id(), "pinned");
    EXPECT_NE(FilesSource::folder("/a/"), FilesSource::folder("/a")) << "sources compare by exact URL";

    FilesSourceList list;
    EXPECT_EQ(list.allSources(), std::vector { FilesSource::pinned() });
    list.addFolder("/Volumes/Data/Projects/");
    list.addFolder("/Volumes/Data/Other");
    list.addFolder("/Volumes/Data/Projects");
    EXPECT_EQ(list.folders.size(), 2u);
    // Folder sources compare by exact URL, so this also proves that the slash given in the first
    // add was not kept. The third add matched by key, left the count at 2 and took the active
    // place back from Other.
    EXPECT_EQ(list.active, FilesSource::folder("/Volumes/Data/Projects")) << "the first of equal folders is made active";
    EXPECT_EQ(list.bookmarks.size(), 0u) << "no bookmark for folders that do not exist";
    // Equality leaves bookmarks out, which is why later tests compare the bookmark maps in a line
    // of their own.
    auto withBookmark = list;
    withBookmark.bookmarks["/Volumes/Data/Other"] = { 1 };
    EXPECT_EQ(withBookmark, list);

    list.removeFolder("/Volumes/Data/Other");
    EXPECT_EQ(list.active, FilesSource::folder("/Volumes/Data/Projects"));
    // Removing an unlisted folder changes nothing; removing the active one falls back to the
    // pinned source.
    list.removeFolder("/Nowhere");
    EXPECT_EQ(list.folders.size(), 1u);
    list.removeFolder("/Volumes/Data/Projects");
    EXPECT_EQ(list.active, FilesSource::pinned());
}

TEST(FilesSources, TheStoredFormReadsBothWays) {
    FilesSourceList list;
    list.folders = { "/Volumes/Data/Projects" };
    list.active = FilesSource::folder("/Volumes/Data/Projects");
    list.bookmarks["/Volumes/Data/Projects"] = { 1, 2, 3 };
    const auto text = list.encoded();
    ASSERT_TRUE(text);
    // Keys are written in alphabetical order and folders as file URLs ending in a slash, while
    // bookmarks keep the slashless folder key. The bytes 1, 2, 3 become "AQID" in Base64.
    EXPECT_EQ(*text, "{\"active\":{\"folder\":{\"_0\":\"file:///Volumes/Data/Projects/\"}},\"bookmarks\":"
                     "{\"/Volumes/Data/Projects\":\"AQID\"},\"folders\":[\"file:///Volumes/Data/Projects/\"]}");
    const auto back = FilesSourceList::decode(bytesOf(*text));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, list);
    EXPECT_EQ(back->bookmarks, list.bookmarks);

    // Bookmarks may be absent or null, but a missing folders array or a URL that is not a file URL
    // fails the whole decode.
    EXPECT_EQ(*FilesSourceList::decode(bytesOf("{\"folders\":[],\"active\":{\"pinned\":{}}}")), FilesSourceList {});
    EXPECT_EQ(*FilesSourceList::decode(bytesOf("{\"folders\":[],\"active\":{\"pinned\":{}},\"bookmarks\":null}")), FilesSourceList {});
    const auto both = FilesSourceList::decode(bytesOf("{\"folders\":[],\"active\":{\"pinned\":{},\"folder\":{\"_0\":\"file:///a\"}}}"));
    ASSERT_FALSE(both);
    ASSERT_TRUE(both.error().underlying);
    EXPECT_EQ(both.error().underlying->message, "Invalid number of keys found, expected one.");
    EXPECT_FALSE(FilesSourceList::decode(bytesOf("{\"active\":{\"pinned\":{}}}")));
    EXPECT_FALSE(FilesSourceList::decode(bytesOf("{\"folders\":[\"http://x/\"],\"active\":{\"pinned\":{}}}")));
}

TEST(FilesSources, LoadingCollapsesDuplicatesAndKeepsAnUnreadableListAsideBeforeReplacingIt) {
    FilesScratch s;
    auto& defaults = UserDefaults::standard();
    const auto a = s.folder("A");
    // One folder is listed twice, with and without the slash, and the active folder is not in the
    // list. Loading must keep one entry, fall back to pinned and add the missing bookmark.
    const std::string twice = "{\"folders\":[\"file://" + a.string() + "\",\"file://" + a.string() +
                              "/\"],\"active\":{\"folder\":{\"_0\":\"file:///unlisted\"}}}";
    defaults.set(FilesSourceList::defaultsKey, PlistValue(bytesOf(twice)));
    const auto loaded = FilesSourceList::load(defaults);
    EXPECT_EQ(loaded.folders, std::vector { a });
    EXPECT_EQ(loaded.active, FilesSource::pinned());
    EXPECT_EQ(loaded.bookmarks.count(a.string()), 1u) << "a bookmark made where there was none";
    EXPECT_EQ(FilesSourceList::decode(*defaults.data(FilesSourceList::defaultsKey))->folders, loaded.folders)
        << "the repaired list was written back";

    const Bytes broken = bytesOf("{\"folders\":[],\"active\":{}}");
    defaults.set(FilesSourceList::defaultsKey, PlistValue(broken));
    EXPECT_EQ(FilesSourceList::load(defaults), FilesSourceList {});
    EXPECT_EQ(*defaults.data(FilesSourceList::defaultsKey), broken) << "loading leaves an unreadable list alone";
    FilesSourceList::store(defaults, FilesSourceList {});
    bool kept = false;
    // The end of the rescue key is not known here, so the search goes by prefix and then compares
    // the bytes.
    for (const auto& [key, value] : defaults.dictionaryRepresentation())
        if (key.starts_with(std::string(FilesSourceList::defaultsKey) + ".unreadable-") && value.data() && *value.data() == broken)
            kept = true;
    EXPECT_TRUE(kept);
}

TEST(FilesSources, RepairFollowsARenameButNotATrashedFolder) {
    FilesScratch s;
    const auto a = s.folder("Work/A"), b = s.folder("Work/B");
    FilesSourceList list;
    list.addFolder(b);
    // A is added last and is therefore active, so its rename below has to change the folder, the
    // active source and the bookmark key together.
    list.addFolder(a);
    EXPECT_EQ(list.bookmarks.size(), 2u);
    EXPECT_FALSE(list.refreshBookmarks()) << "nothing moved";

    fs::rename(a, s.root / "Work/A2");
    EXPECT_TRUE(list.refreshBookmarks());
    EXPECT_EQ(list.folders, (std::vector { b, s.root / "Work/A2" }));
    EXPECT_EQ(list.active, FilesSource::folder(s.root / "Work/A2"));
    EXPECT_EQ(list.bookmarks.count(FilesSourceList::folderKey(s.root / "Work/A2")), 1u);
    EXPECT_EQ(list.bookmarks.count(FilesSourceList::folderKey(a)), 0u);

    platform::sim::Trash trash;
    // The simulated trash covers all of Work, so B2 counts as trashed although the rename is of
    // the same sort as the one followed above.
    trash.folders = { s.root / "Work" };
    ScopedFilesPlatform scoped({ .trash = &trash });
    fs::rename(b, s.root / "Work/B2");
    const auto before = list;
    EXPECT_FALSE(list.refreshBookmarks()) << "a folder in the Trash is not followed";
    EXPECT_EQ(list.folders, before.folders);
    EXPECT_EQ(list.bookmarks, before.bookmarks);
}

TEST(FilesSources, TwoFoldersThatResolveToOneCollapseToTheFirst) {
    FilesScratch s;
    const auto a = s.folder("A");
    platform::sim::Bookmarks bookmarks;
    ScopedFilesPlatform scoped({ .bookmarks = &bookmarks });
    FilesSourceList list;
    list.addFolder(a);
    list.addFolder(s.folder("B"));
    // B's bookmark now leads to A, giving two entries for one path. B was active, so the active
    // source must move to the entry that is kept.
    bookmarks.relocate(s.root / "B", a);
    EXPECT_TRUE(list.refreshBookmarks());
    EXPECT_EQ(list.folders, std::vector { a });
    EXPECT_EQ(list.active, FilesSource::folder(a)) << "the active folder follows to where it now is";
}

}
}
