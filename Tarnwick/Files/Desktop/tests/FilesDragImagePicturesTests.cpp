// The drag image of the Files tiles drawn through the desktop codec, for one file and for three, against their
// reference pictures.
#include <fstream>

#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/DesktopImageCodec.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Files/FilesNativeTileView.hpp"
#include "Tarnwick/Island/IslandEnvironment.hpp"
#include "Tests/Support/BuildFolder.hpp"
#include "Tests/Support/Desktop/ReferencePictures.hpp"

namespace tarnwick {

TEST(FilesDragImagePictures, OneFileShowsADocumentAndThreeABadgedStack) {
    VirtualRunLoop loop;
    // Qt needs its application object before fonts can be used, so this comes before the shaper.
    platform::desktop::QtTextShaper::ensureApplication();
    const platform::desktop::QtTextShaper shaper;
    setIslandTextShaper(&shaper);
    platform::Services services;
    services.imageCodec = std::make_shared<platform::desktop::DesktopImageCodec>();
    // The services and the shaper are locals installed globally. The previous services are put
    // back and the shaper is cleared at the end, or later tests would reach destroyed objects.
    auto* previous = platform::Services::install(&services);
    for (const std::size_t count : { std::size_t(1), std::size_t(3) }) {
        const auto image = filesDragImage(count);
        EXPECT_EQ(image.size, (Size { 64, 64 }));
        ASSERT_FALSE(image.data.empty()) << count;
        const auto pixels = services.imageCodec->pixelSize(image.data);
        ASSERT_TRUE(pixels);
        // 64 points at two pixels each make 128.
        EXPECT_EQ(pixels->width, 128) << "drawn at two pixels a point";
        // The count is part of the name, so the pictures for one and three files don't overwrite
        // each other and each meets its own reference.
        const auto file = test::buildFolder() / ("files-drag-image-" + std::to_string(count) + ".png");
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(image.data.data()), std::streamsize(image.data.size()));
        EXPECT_TRUE(test::matchesReference(file));
    }
    platform::Services::install(previous);
    setIslandTextShaper(nullptr);
}

}
