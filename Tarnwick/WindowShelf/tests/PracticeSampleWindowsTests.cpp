// The practice's five sample windows: their identities, ordinals and main windows, and pictures that are
// drawings rather than kept bitmaps.
#include <gtest/gtest.h>

#include "Tarnwick/WindowShelf/WindowShelfService.hpp"

namespace tarnwick {
namespace {

// Checks the fixed practice list against a table written out here, field by field, then checks
// that the picture map agrees with that list by id and by size.
TEST(PracticeSampleWindows, EachAppsFirstWindowIsItsMainWindow) {
    const struct {
        const char* id;
        const char* bundle;
        const char* title;
        int ordinal;
        bool isMain;
    } expected[] = {
        { "practice-window-0", "com.apple.Notes", "Weekend Plans", 0, true },
        { "practice-window-1", "com.apple.Notes", "Groceries", 1, false },
        { "practice-window-2", "com.apple.mail", "Inbox", 0, true },
        { "practice-window-3", "com.apple.mail", "Trip Itinerary", 1, false },
        { "practice-window-4", "com.apple.iCal", "September", 0, true },
    };
    const auto& windows = practiceSampleWindows();
    // Stops the test on a mismatch, because the loop takes its length from the list and would
    // otherwise index past the table's end.
    ASSERT_EQ(windows.size(), std::size(expected));
    for (std::size_t n = 0; n < windows.size(); ++n) {
        const WindowShelfItem& w = windows[n];
        SCOPED_TRACE(w.id);
        EXPECT_EQ(w.id, expected[n].id);
        EXPECT_EQ(w.bundleIdentifier, expected[n].bundle);
        EXPECT_EQ(w.title, expected[n].title);
        EXPECT_EQ(w.accessibilityTitle, expected[n].title);
        EXPECT_EQ(w.ordinal, expected[n].ordinal);
        EXPECT_EQ(w.isMain, expected[n].isMain);
        EXPECT_EQ(w.processIdentifier, -1);
        EXPECT_EQ(w.frame, (Rect { 0, 0, 1040, 800 }));
        EXPECT_FALSE(w.isMinimized || w.launchDate || w.document || w.windowID);
    }
}

TEST(PracticeSampleWindows, EveryWindowHasADrawnPictureOfItsFullSize) {
    const auto& images = practiceSampleWindowImages();
    // Equal counts, with a lookup by id that succeeds for each window, mean the map holds no
    // picture beyond these, as the ids are distinct.
    ASSERT_EQ(images.size(), practiceSampleWindows().size());
    for (const auto& w : practiceSampleWindows()) {
        const auto image = images.find(w.id);
        // The entry is dereferenced next, so a missing id has to end the test here.
        ASSERT_NE(image, images.end()) << w.id;
        EXPECT_TRUE(image->second.isDrawn());
        EXPECT_EQ(image->second.width(), 1040);
        EXPECT_EQ(image->second.height(), 800);
    }
}

}
}
