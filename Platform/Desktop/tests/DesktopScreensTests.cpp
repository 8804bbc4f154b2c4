/*
 * Checks that the X screens of the private display are laid out side by side in one coordinate
 * space, and that a second reading gives equal screens, identifiers included.
 */
#include "Platform/Desktop/tests/DesktopFixture.hpp"

using namespace tarnwick;

using DesktopScreensTest = test::DesktopFixture;

TEST_F(DesktopScreensTest, EveryXScreenJoinsOneSpaceWithTheFirstAsMain) {
    const auto all = screens.screens();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].frame, (Rect { 0, 0, 1512, 982 }));
    // It starts where the first screen ends, at 1512, and both end at y = 982, as −98 + 1080 =
    // 982.
    EXPECT_EQ(all[1].frame, (Rect { 1512, -98, 1920, 1080 }));
    EXPECT_EQ(screens.mainDisplayID(), all[0].displayID);
    EXPECT_NE(all[0].displayID, all[1].displayID);
    for (const auto& s : all) {
        EXPECT_NE(s.displayID, 0u);
        EXPECT_FALSE(s.hasNotch());
        EXPECT_EQ(s.safeAreaInsets.top, 0);
        EXPECT_EQ(s.backingScaleFactor, 1);
    }
    // 2000 lies past the first screen's 1512 and inside the second's 1512 to 3432.
    EXPECT_EQ(screens.screen(Point { 2000, 500 })->displayID, all[1].displayID);
}

TEST_F(DesktopScreensTest, IdentifiersStayTheSameWhenReadAgain) {
    const auto before = screens.screens();
    platform::desktop::DesktopScreens again;
    EXPECT_EQ(again.screens(), before);
}
