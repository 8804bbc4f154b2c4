/*
 * The tests check how an icon's name and size lead to a file through a theme, its parents, hicolor
 * and the pixmaps folder, how pictures are loaded as PNG, and how a window's own icon is chosen.
 * ThemeTree writes real themes under a temporary home before each of its tests, and make() gives
 * an IconTheme that reads them. The theme's name is asked for through a callback, so a test
 * switches themes by assigning themeName. Files must be written before the first lookup, which
 * builds the index, to be found under that name.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <fstream>
#include <thread>

#include "Platform/Desktop/DesktopWorkspace.hpp"
#include "Platform/Desktop/IconTheme.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick::platform::desktop {
namespace {

namespace fs = std::filesystem;

// A small tree of themes: Child inherits ParentA then ParentB, ParentA inherits Grand; hicolor and a
// pixmaps folder below them.
struct ThemeTree : ::testing::Test {
    // Members are built in this order, and each path below is made from the one before, so `home`
    // has to come first.
    test::TemporaryHome home;
    fs::path root = home.path() / "share";
    fs::path icons = root / "icons";
    fs::path pixmaps = root / "pixmaps";
    std::string themeName = "Child";

    void SetUp() override {
        theme("Child", "ParentA,ParentB",
              { { "48x48/apps", "Size=48\nType=Fixed" }, { "scalable/apps", "Size=128\nMinSize=16\nMaxSize=512\nType=Scalable" } });
        theme("ParentA", "Grand", { { "256x256/apps", "Size=256\nType=Fixed" } });
        theme("ParentB", "", { { "256x256/apps", "Size=256\nType=Fixed" } });
        theme("Grand", "", { { "256x256/apps", "Size=256\nType=Fixed" } });
        theme("hicolor", "",
              { { "32x32/apps", "Size=32\nType=Fixed" }, { "64x64/apps", "Size=64\nType=Threshold\nThreshold=4" },
                { "256x256/apps", "Size=256\nType=Fixed" } });
        png(icons / "Child/48x48/apps/both.png", 48);
        svg(icons / "Child/scalable/apps/vector.svg");
        // "both" also has an exact 256 in the parent, so a search that put size before theme would
        // find this one.
        png(icons / "ParentA/256x256/apps/both.png", 256);
        png(icons / "ParentA/256x256/apps/order.png", 256);
        png(icons / "ParentB/256x256/apps/order.png", 255);
        // Grand has a "deep" too and is reached through ParentA, so depth first finds it there
        // before ParentB is looked at.
        png(icons / "ParentB/256x256/apps/deep.png", 255);
        png(icons / "Grand/256x256/apps/deep.png", 254);
        png(icons / "hicolor/32x32/apps/sized.png", 32);
        png(icons / "hicolor/64x64/apps/sized.png", 64);
        png(icons / "hicolor/256x256/apps/sized.png", 256);
        png(pixmaps / "pixmap-only.png", 20);
    }

    // Writes the theme's index.theme, with a section for each of its folders, and makes the
    // folders even when no picture goes into them. An empty `inherits` leaves the line out.
    void theme(const std::string& name, const std::string& inherits, std::vector<std::pair<std::string, std::string>> dirs) {
        fs::create_directories(icons / name);
        std::ofstream out(icons / name / "index.theme");
        out << "[Icon Theme]\nName=" << name << "\n";
        if (!inherits.empty()) out << "Inherits=" << inherits << "\n";
        out << "Directories=";
        for (std::size_t i = 0; i < dirs.size(); ++i) out << (i ? "," : "") << dirs[i].first;
        out << "\n\n";
        for (const auto& [dir, keys] : dirs) {
            out << "[" << dir << "]\n" << keys << "\n\n";
            fs::create_directories(icons / name / dir);
        }
    }
    static void png(const fs::path& file, int side) {
        fs::create_directories(file.parent_path());
        QImage image(side, side, QImage::Format_ARGB32);
        image.fill(Qt::red);
        // A fatal assertion only returns from the function it is in, which therefore has to return
        // void.
        ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
    }
    static void svg(const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect x="0" y="0" width="16" height="16" fill="#00f"/></svg>)";
    }

    // The callback holds the fixture, so an IconTheme made here must not outlive it.
    IconTheme make() { return IconTheme({ { icons }, { pixmaps } }, [this] { return themeName; }); }
    // Paths are given from `base`, so a file in the pixmaps folder reads "../pixmaps/…" when seen
    // from the icons, and no file reads "none".
    static std::string relative(const std::optional<fs::path>& file, const fs::path& base) {
        return file ? fs::relative(*file, base).string() : "none";
    }
};

TEST_F(ThemeTree, NearestSizeInheritanceAndFallbacks) {
    IconTheme theme = make();
    // The folder at 64 with a threshold of 4 takes 60 to 68, so 67 is a match there. 40 matches no
    // folder: it is 8 from 32 and 20 from 60, so 32 is nearest. 200 is 56 from 256 but 132 from
    // 68, and 1000 is above them all, so both get 256. "vector" at 300 lies within its folder's 16
    // to 512. The last name would lead to a real file if it were joined to a folder as a path, and
    // still finds nothing.
    const std::tuple<const char*, int, std::string> cases[] = {
        // The theme's own nearest size wins over an exact size further up.
        { "both", 256, "Child/48x48/apps/both.png" },
        { "vector", 300, "Child/scalable/apps/vector.svg" },
        // Parents in their order, each depth first.
        { "order", 256, "ParentA/256x256/apps/order.png" },
        { "deep", 256, "Grand/256x256/apps/deep.png" },
        // hicolor last among themes: exact sizes, a threshold, then the nearest.
        { "sized", 32, "hicolor/32x32/apps/sized.png" },
        { "sized", 67, "hicolor/64x64/apps/sized.png" },
        { "sized", 40, "hicolor/32x32/apps/sized.png" },
        { "sized", 200, "hicolor/256x256/apps/sized.png" },
        { "sized", 1000, "hicolor/256x256/apps/sized.png" },
        { "pixmap-only", 256, "../pixmaps/pixmap-only.png" },
        { "missing", 256, "none" },
        { "../pixmaps/pixmap-only", 256, "none" },
    };
    for (const auto& [name, size, expected] : cases) EXPECT_EQ(relative(theme.lookup(name, size), icons), expected) << name << " @" << size;
}

TEST_F(ThemeTree, PicturesAsPngBytes) {
    IconTheme theme = make();
    const auto drawn = theme.load("vector", 256);
    ASSERT_TRUE(drawn);
    // The bytes are decoded again as PNG, which shows their format as well as the picture.
    const QImage vector = QImage::fromData(reinterpret_cast<const uchar*>(drawn->data.data()), int(drawn->data.size()), "PNG");
    EXPECT_EQ(vector.size(), QSize(256, 256)) << "drawn at the size asked for";
    EXPECT_EQ(QColor(vector.pixel(128, 128)), QColor(0, 0, 255));
    const auto file = theme.load("both.png", 48);
    ASSERT_TRUE(file) << "a name written with its extension";
    EXPECT_EQ(file->size, Size(48, 48));
    EXPECT_TRUE(theme.load((icons / "hicolor/32x32/apps/sized.png").string(), 256)) << "an absolute Icon value";
    std::ofstream(icons / "Child/48x48/apps/broken.png") << "not a png";
    // The index of `theme` was built by the loads above, before this file was written; only a new
    // IconTheme knows the name, and so gets as far as the broken bytes.
    IconTheme fresh = make();
    EXPECT_FALSE(fresh.load("broken", 48));
}

TEST_F(ThemeTree, IndexedOncePerThemeName) {
    IconTheme theme = make();
    ASSERT_TRUE(theme.lookup("both", 48));
    ASSERT_TRUE(theme.lookup("order", 256));
    EXPECT_EQ(theme.indexBuilds(), 1u);
    // A file added later is not seen: lookups read the index, not the folders.
    png(icons / "Child/48x48/apps/later.png", 48);
    EXPECT_FALSE(theme.lookup("later", 48));
    themeName = "ParentB";
    // ParentB is now the theme itself, so its own "order" is found, where Child reached ParentA's
    // first.
    EXPECT_EQ(relative(theme.lookup("order", 256), icons), "ParentB/256x256/apps/order.png");
    EXPECT_EQ(theme.indexBuilds(), 2u);
    themeName = "Child";
    // Coming back to Child reads the folders again, which is why the file added earlier is found
    // now.
    EXPECT_EQ(relative(theme.lookup("later", 48), icons), "Child/48x48/apps/later.png");
    // No theme named: the default theme (absent here), so hicolor.
    themeName = "";
    // Only Child and ParentA have "both", and hicolor leads to neither.
    EXPECT_EQ(relative(theme.lookup("both", 48), icons), "none");
    EXPECT_EQ(relative(theme.lookup("sized", 64), icons), "hicolor/64x64/apps/sized.png");
}

TEST_F(ThemeTree, LookupsFromSeveralThreads) {
    IconTheme theme = make();
    std::vector<std::thread> threads;
    std::atomic<int> found { 0 };
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (int n = 0; n < 50; ++n) found += theme.lookup("deep", 256) ? 1 : 0;
        });
    for (auto& t : threads) t.join();
    // Four threads with 50 lookups each make 200, all found. They start before there is an index,
    // yet it is built once and shared.
    EXPECT_EQ(found.load(), 200);
    EXPECT_EQ(theme.indexBuilds(), 1u);
}

TEST_F(ThemeTree, OldPixmapsAreReadAsPng) {
    std::ofstream(pixmaps / "old.xpm") << "/* XPM */\nstatic char * old_xpm[] = {\n\"2 2 1 1\",\n\"a c #FF0000\",\n\"aa\",\n\"aa\"};\n";
    IconTheme theme = make();
    const auto old = theme.load("old", 256);
    ASSERT_TRUE(old);
    // The picture keeps its own two by two pixels, though 256 was asked for.
    EXPECT_EQ(old->size, Size(2, 2));
    EXPECT_EQ(QImage::fromData(reinterpret_cast<const uchar*>(old->data.data()), int(old->data.size()), "PNG").pixelColor(0, 0),
              QColor(255, 0, 0));
}

TEST(WindowIcons, TheLargestPictureThatFitsElseTheSmallest) {
    // Lays pictures out one after another as a window's icon property does: width, height, then
    // one item for each pixel, so sides 16 and 48 make 2 + 256 + 2 + 2304 = 2564 items. `drop`
    // cuts items off the end.
    const auto property = [](std::vector<int> sides, std::size_t drop = 0) {
        std::vector<unsigned long> out;
        for (const int side : sides) {
            out.push_back(side);
            out.push_back(side);
            out.insert(out.end(), std::size_t(side) * side, 0xff00ff00u);
        }
        out.resize(out.size() - drop);
        return out;
    };
    // 300 is passed over while a smaller picture fits, yet it is taken before 512 when neither
    // does. With one item missing, the 48 is incomplete and the 16 before it is used. No items, or
    // a size of zero, give an empty picture.
    const std::tuple<const char*, std::vector<unsigned long>, double> cases[] = {
        { "two that fit", property({ 16, 48 }), 48 },
        { "one too large", property({ 16, 300 }), 16 },
        { "none fit", property({ 512, 300 }), 300 },
        { "a truncated last picture", property({ 16, 48 }, 1), 16 },
        { "nothing", {}, 0 },
        { "a zero size", { 0, 0 }, 0 },
    };
    for (const auto& [name, items, side] : cases) EXPECT_EQ(netWmIconPicture(items).size.width, side) << name;
}

TEST(FileTypeIcons, MissingFilesGetTheirTypesOrTheGenericIcon) {
    // Neither file exists, so there is only the name to go by, and the second has no extension to
    // tell a type from.
    for (const char* path : { "/no/such/folder/notes.txt", "/no/such/folder/file-without-type" }) {
        const ImageData icon = fileTypeIcon(path);
        EXPECT_FALSE(icon.data.empty()) << path;
    }
}

}
}
