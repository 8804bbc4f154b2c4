// What the icon cache answers, drawn through the Qt canvas from a fixture icon theme and checked against a
// reference picture.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <fstream>

#include "Foundation/SerialQueue.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/DesktopImageCodec.hpp"
#include "Platform/Desktop/DesktopWorkspace.hpp"
#include "Platform/Desktop/IconTheme.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Apps/AppIconCache.hpp"
#include "Tarnwick/PagesCore/TileIconView.hpp"
#include "Tests/Support/Desktop/PictureSheet.hpp"
#include "Tests/Support/TemporaryHome.hpp"
#include "UI/Image.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using platform::Bitmap;
using platform::Color;

// Draws a diagonal gradient shape with a white bar on it and saves it as PNG. All measures are
// fractions of `side`, so at 32 the bar runs from 12.8 to 19.2 across and from 9.6 to 22.4 down. A
// failed save returns only from this helper; the caller carries on with the failure recorded.
void writePng(const fs::path& file, int side, QColor from, QColor to, bool round) {
    fs::create_directories(file.parent_path());
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before the antialiased edges blend
    // into it.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, side, side);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    if (round) p.drawEllipse(QRectF(side * 0.08, side * 0.08, side * 0.84, side * 0.84));
    else p.drawRoundedRect(QRectF(side * 0.1, side * 0.1, side * 0.8, side * 0.8), side * 0.2, side * 0.2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(side * 0.4, side * 0.3, side * 0.2, side * 0.4));
    p.end();
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
}

// The temporary stream closes at the end of its statement, so the file is complete when this
// returns.
void writeText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// Member order matters: `sim` holds on to `loop`, and the cache's icon source reads `theme`
// through `this`. Members are destroyed in reverse, so the cache goes first, while everything its
// worker may still use is alive.
struct AppIconPictures : ::testing::Test {
    VirtualRunLoop loop;
    test::TemporaryHome home;
    platform::sim::SimMachine sim { loop };
    fs::path share = home.path() / "fixture-share";
    std::unique_ptr<platform::desktop::IconTheme> theme;
    std::unique_ptr<AppIconCache> cache;

    void SetUp() override {
        const fs::path hicolor = share / "icons/hicolor";
        // Each folder holding a picture below has its own section here. Tiny gets a file only in
        // the fixed 32 pixel folder, which leaves no larger source for it.
        writeText(hicolor / "index.theme", "[Icon Theme]\nName=hicolor\nDirectories=32x32/apps,256x256/apps,scalable/apps,scalable/mimetypes\n\n"
                                           "[32x32/apps]\nSize=32\nType=Fixed\n\n[256x256/apps]\nSize=256\nType=Fixed\n\n"
                                           "[scalable/apps]\nSize=128\nMinSize=16\nMaxSize=512\nType=Scalable\n\n"
                                           "[scalable/mimetypes]\nSize=128\nMinSize=16\nMaxSize=512\nType=Scalable\n");
        writePng(hicolor / "256x256/apps/org.example.Mail.png", 256, QColor(255, 160, 40), QColor(220, 60, 20), true);
        // Only a small size: drawn up from 32 pixels.
        writePng(hicolor / "32x32/apps/org.example.Tiny.png", 32, QColor(120, 220, 120), QColor(20, 120, 60), false);
        // The raw strings need the `svg` delimiter because `url(#g)"` contains the two characters
        // that would end a plain raw string.
        writeText(hicolor / "scalable/apps/org.example.Editor.svg",
                  R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1">)svg"
                  R"svg(<stop offset="0" stop-color="#5ac8fa"/><stop offset="1" stop-color="#0a4fd6"/></linearGradient></defs>)svg"
                  R"svg(<rect x="6" y="6" width="52" height="52" rx="12" fill="url(#g)"/><path d="M20 44 L40 20 L46 26 L26 50 Z" fill="#fff"/></svg>)svg");
        writeText(hicolor / "scalable/mimetypes/text-plain.svg",
                  R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><path d="M14 4 H40 L52 16 V60 H14 Z" fill="#f4f4f4" stroke="#888" stroke-width="2"/>)"
                  R"(<path d="M20 26 H46 M20 34 H46 M20 42 H40" stroke="#555" stroke-width="3"/></svg>)");
        writeText(hicolor / "scalable/mimetypes/application-x-generic.svg",
                  R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><path d="M14 4 H40 L52 16 V60 H14 Z" fill="#d9d9de" stroke="#777" stroke-width="2"/></svg>)");
        // The theme is given only folders under `share` and a fixed theme name, not the desktop's
        // own setting.
        theme = std::make_unique<platform::desktop::IconTheme>(platform::desktop::IconTheme::Folders { { share / "icons" }, { share / "pixmaps" } },
                                                               [] { return std::string("hicolor"); });
        // One identifier serves as bundle identifier, entry name and `Icon=` value, and the last
        // must equal the base name of a picture written above.
        for (const char* id : { "org.example.Editor", "org.example.Mail", "org.example.Tiny" }) {
            const fs::path entry = share / "applications" / (std::string(id) + ".desktop");
            writeText(entry, std::string("[Desktop Entry]\nType=Application\nName=") + id + "\nExec=true\nIcon=" + id + "\n");
            auto spec = platform::sim::AppSpec::named(id, id);
            // The location is the entry file itself, so its extension later tells applications
            // from documents in the icon source.
            spec.bundleURL = entry;
            sim.workspace.install(spec);
        }
        AppIconCache::Setup setup;
        setup.codec = std::make_shared<platform::desktop::DesktopImageCodec>();
        // Called on the cache's worker. `org.example.Mail.desktop` takes the entry branch,
        // `/home/someone/notes.txt` the file type branch.
        setup.iconSource = [this](const fs::path& file) {
            return file.extension() == ".desktop" ? platform::desktop::entryIcon(file, *theme)
                                                  : platform::desktop::fileTypeIcon(file, *theme);
        };
        // Setting a function here replaces the user default, so a stored setting cannot influence
        // the run.
        setup.lookupHost = [] { return std::string(); };
        cache = std::make_unique<AppIconCache>(std::move(setup));
    }

    // Drains the worker first, then lets the loop deliver what was posted. An arrival may ask for
    // further work, so the pair repeats a fixed six times.
    void settle() {
        for (int round = 0; round < 6; ++round) {
            ASSERT_TRUE(cache->worker().drain());
            loop.runUntilIdle();
        }
    }
};

// At scale 2 a 256 pixel picture measures 128 points, hence the resizing to fit `side`.
ui::View picture(const Bitmap& image, double side) {
    return ui::Image(image, 2).resizable().interpolation(ui::Interpolation::high).scaledToFit().frame(ui::size(side, side));
}

TEST_F(AppIconPictures, WhatTheCacheAnswers) {
    const std::vector<std::string> apps { "org.example.Editor", "org.example.Mail", "org.example.Tiny" };
    test::PictureSheet sheet(loop, { 0.5, 0.5, 0.52, 1 });
    int row = 0;
    for (const bool dark : { false, true }) {
        // Set before any request, as the cache keys carry the appearance word.
        sim.appearance.setDark(dark);
        // The first call is a miss that only starts the work; its empty answer is ignored and the
        // picture is read after settling.
        for (const auto& id : apps) cache->flatIcon(id);
        settle();
        const ui::Environment env = ui::Environment {}.with<ui::ColorSchemeKey>(dark ? ui::ColorScheme::dark : ui::ColorScheme::light);
        const ui::Color plate = dark ? ui::Color(0.1, 0.1, 0.12) : ui::Color(0.93, 0.93, 0.95);
        for (const auto& id : apps) {
            const auto flat = cache->flatIcon(id);
            // Stops the test before `*flat` is dereferenced below.
            ASSERT_TRUE(flat) << id;
            EXPECT_EQ(flat->width(), 256);
            // A card's tile (30 points), then the dock's sizes.
            Tile tile = Tile::defaultTiles().front();
            tile.action = TileAction::openApp(id);
            tile.systemImage = "app.fill";
            sheet.cell(ui::View(TileIconView { .tile = tile, .icons = cache.get() }).frame(ui::size(30, 30)).padding(6).background(plate), env, row);
            // With the tile above, each application fills three cells, so a row has nine.
            for (const double side : { 44.0, 64.0 }) sheet.cell(picture(*flat, side).padding(6).background(plate), env, row);
        }
        ++row;
    }
    // A file's type icon, the generic icon of a missing file, a window's own icon and a remote icon.
    cache->fileIcon("/home/someone/notes.txt");
    // The loop ended with dark set, so these requests and the reads after settling both use Dark
    // keys, although the last row's plate is light.
    cache->fileIcon("/no/such/file");
    // Each picture in the property is width, height, then its ARGB pixels row by row. The small
    // one takes 2 + 256 values, the large one 2 + 2304.
    std::vector<unsigned long> property { 16, 16 };
    for (int i = 0; i < 256; ++i) property.push_back(0xff3060c0u);
    property.push_back(48);
    property.push_back(48);
    // Rows are the outer loop to match that layout. At (24, 24) the distance is 0, giving an
    // opaque pixel with red and green 120; at (0, 0) it is 1152, not below 484, so the pixel is
    // transparent.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            property.push_back((x - 24) * (x - 24) + (y - 24) * (y - 24) < 22 * 22 ? 0xff000000u | (std::uint32_t(x * 5) << 16) | (std::uint32_t(y * 5) << 8) | 0x80u
                                                                                : 0u);
    // This application is launched without being installed, so no entry file was written for it
    // and the picture has to come from the process.
    auto viewer = platform::sim::AppSpec::named("Viewer", "org.example.Viewer");
    viewer.icon = platform::desktop::netWmIconPicture(property);
    ASSERT_EQ(viewer.icon.size, Size(48, 48)) << "the largest picture of the property";
    auto running = sim.workspace.launch(viewer);
    loop.runUntilIdle();
    // Identifier, process and launch date together form the key, so the later read must pass the
    // same three.
    cache->runningApplicationIcon("org.example.Viewer", running->processIdentifier(), running->launchDate());
    settle();
    const auto notes = cache->fileIcon("/home/someone/notes.txt");
    const auto missing = cache->fileIcon("/no/such/file");
    const auto window = cache->runningApplicationIcon("org.example.Viewer", running->processIdentifier(), running->launchDate());
    ASSERT_TRUE(notes && missing && window);

    // Left uninitialised because the gradient covers every pixel. The artwork is opaque into its
    // corners, so a transparent pixel at (4, 4) afterwards can only come from the rounding.
    QImage art(512, 512, QImage::Format_ARGB32);
    {
        // The painter's scope ends before the image is encoded, so drawing is finished by then.
        QPainter p(&art);
        QLinearGradient g(0, 0, 512, 512);
        g.setColorAt(0, QColor(250, 60, 120));
        g.setColorAt(1, QColor(90, 40, 200));
        p.fillRect(art.rect(), g);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(156, 156, 200, 200));
    }
    QByteArray artBytes;
    {
        QBuffer buffer(&artBytes);
        buffer.open(QIODevice::WriteOnly);
        art.save(&buffer, "PNG");
    }
    // Answers directly on the calling thread, so no settling is needed and no lookup takes part.
    const auto remote = cache->normalizedRemoteIcon(Bytes(artBytes.begin(), artBytes.end()));
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->image.width(), 256);
    EXPECT_EQ(remote->image.pixel(4, 4).alpha, 0) << "outside the rounded square";
    EXPECT_GT(remote->image.pixel(128, 128).alpha, 0.99);
    const ui::Color plate(0.93, 0.93, 0.95);
    const ui::Environment env;
    // The window's picture is only 48 pixels wide, so unlike the others it is enlarged here.
    for (const auto& image : { *notes, *missing, *window, remote->image }) sheet.cell(picture(image, 64).padding(6).background(plate), env, row);
    EXPECT_TRUE(sheet.write("app-icons.png"));
}

}
}
