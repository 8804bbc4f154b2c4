/*
 * Checks that a cursor shape set with a panel lands on that panel's own QWindow, that a shape set
 * without one becomes the application-wide override cursor, and that the arrow undoes either.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWindow>

#include "Platform/Desktop/DesktopCursors.hpp"
#include "Platform/Desktop/tests/DesktopFixture.hpp"

namespace tarnwick::platform::desktop {
namespace {

using DesktopCursorsTest = test::DesktopFixture;

// Finds the window by the native id the panel reports. Null when Qt lists no window with that id,
// so the caller asserts before using it.
QWindow* qtWindow(const DesktopPanel& panel) {
    for (QWindow* w : QGuiApplication::allWindows())
        if (w->winId() == panel.xWindow()) return w;
    return nullptr;
}

TEST_F(DesktopCursorsTest, ShapesGoOnThePanelsWindowAndTheArrowClearsThem) {
    PanelConfiguration config;
    config.contentRect = { 100, 100, 200, 80 };
    auto panel = std::static_pointer_cast<DesktopPanel>(panels.makePanel(config));
    panel->orderFrontRegardless();
    QWindow* window = qtWindow(*panel);
    ASSERT_TRUE(window);
    DesktopCursors cursors;
    cursors.set(CursorShape::iBeam, panel);
    EXPECT_EQ(window->cursor().shape(), Qt::IBeamCursor);
    cursors.set(CursorShape::resizeLeftRight, panel);
    EXPECT_EQ(window->cursor().shape(), Qt::SizeHorCursor);
    cursors.set(CursorShape::arrow, panel);
    EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);

    cursors.set(CursorShape::pointingHand);
    ASSERT_TRUE(QGuiApplication::overrideCursor());
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
    // The arrow removes the override altogether; an override holding an arrow would still fail the
    // check.
    cursors.set(CursorShape::arrow);
    EXPECT_FALSE(QGuiApplication::overrideCursor());
}

}
}
