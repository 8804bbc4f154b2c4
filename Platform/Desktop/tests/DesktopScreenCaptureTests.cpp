/*
 * Puts windows of known colours on a private X display, captures regions of it and checks the
 * pixels. The tests share one path: list the shareable content, make a filter from a display and
 * the applications to leave out, capture a region at a size in pixels, then read the bitmap. A
 * filter can only be made under a compositing manager, so all tests but the first start one and
 * wait for it. Windows and manager draw in their own time, which is why a capture is repeated
 * until the expected colours are there.
 */
#include <cmath>
#include <optional>

#include <QImage>

#include <unistd.h>

#include "Foundation/Process.hpp"
#include "Platform/Desktop/DesktopScreenCapture.hpp"
#include "Platform/Desktop/X11.hpp"
#include "Platform/Desktop/tests/DesktopFixture.hpp"
// Last, and without the macros that clash with the names above.
#include "Tests/Support/Desktop/Xlib.hpp"
#undef Status
#undef None
#undef Bool

using namespace tarnwick;
using platform::Bitmap;
using platform::desktop::DesktopScreenCapture;

namespace {

// A window of this process, as the island is: it says our process identifier and is green.
struct OwnWindow {
    // Borrowed from `x11::display()`: the destructor destroys the window and leaves the connection
    // open.
    Display* d { platform::desktop::x11::display() };
    Window w { 0 };
    OwnWindow(int x, int y, int width, int height) {
        w = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, width, height, 0, 0, 0x00ff00);
        XSetWindowAttributes a;
        // Override-redirect keeps a window manager from moving or framing the window, so it lies
        // exactly where the test puts it.
        a.override_redirect = True;
        XChangeWindowAttributes(d, w, CWOverrideRedirect, &a);
        // Xlib takes the data of a format 32 property as an array of longs, whatever their width,
        // so the identifier is widened first. It is set before the window is mapped, so whoever
        // finds the window on the screen can already read its owner.
        const unsigned long pid = getpid();
        XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
        XMapRaised(d, w);
        XClearWindow(d, w);
        XSync(d, False);
    }
    ~OwnWindow() {
        XDestroyWindow(d, w);
        XSync(d, False);
    }
};

// Another application's menu: an override-redirect window that names no process, mapped above the rest.
struct PopUpWindow {
    Display* d { platform::desktop::x11::display() };
    Window w { 0 };
    Colormap colours { 0 };
    // `argb`: a 32-bit window, whose colour is premultiplied ARGB.
    PopUpWindow(int x, int y, int width, int height, unsigned long colour, bool argb = false) {
        XSetWindowAttributes a;
        a.override_redirect = True;
        a.background_pixel = colour;
        a.border_pixel = 0;
        XVisualInfo visual {};
        int depth = CopyFromParent;
        Visual* kind = CopyFromParent;
        unsigned long mask = CWOverrideRedirect | CWBackPixel;
        // A window whose depth differs from its parent's needs a colormap for its own visual and a
        // border pixel; without them the server answers XCreateWindow with BadMatch. If the screen
        // has no 32-bit visual, the window is made with the parent's depth and visual instead.
        if (argb && XMatchVisualInfo(d, DefaultScreen(d), 32, TrueColor, &visual)) {
            colours = XCreateColormap(d, DefaultRootWindow(d), visual.visual, AllocNone);
            a.colormap = colours;
            depth = 32;
            kind = visual.visual;
            mask |= CWColormap | CWBorderPixel;
        }
        w = XCreateWindow(d, DefaultRootWindow(d), x, y, unsigned(width), unsigned(height), 0, depth, InputOutput, kind, mask, &a);
        XMapRaised(d, w);
        XClearWindow(d, w);
        XSync(d, False);
    }
    ~PopUpWindow() {
        XDestroyWindow(d, w);
        // Zero unless the 32-bit visual was used. The window goes first, as it refers to the
        // colormap.
        if (colours) XFreeColormap(d, colours);
        XSync(d, False);
    }
};

class DesktopScreenCaptureTest : public test::DesktopFixture {
protected:
    DesktopScreenCapture capture { screens, test::privateDisplayName() };

    // Runs events until the task completes or the wait gives up, in which case the result is
    // empty. `T` is itself a Result in these tests, so callers check twice: that an answer came,
    // then that it is ok.
    template <class T> std::optional<T> await(Task<T> task) {
        std::optional<T> got;
        task.onCompletion([&](const T& v) { got.emplace(v); });
        waitFor([&] { return got.has_value(); }, 10);
        return got;
    }
    // A compositing manager owns this selection for screen 0 for as long as it runs, so no owner
    // means no manager.
    bool compositing() {
        Display* d = platform::desktop::x11::display();
        return XGetSelectionOwner(d, XInternAtom(d, "_NET_WM_CM_S0", False)) != 0;
    }
    // DISPLAY sends the child's windows to the private display, where the capture looks. A failed
    // start is recorded as a test failure here, and the caller still gets the object.
    std::unique_ptr<Process> start(const char* program, std::vector<std::string> arguments) {
        auto p = std::make_unique<Process>(program, std::move(arguments), loop);
        p->environment.set("DISPLAY", test::privateDisplayName());
        EXPECT_TRUE(p->start().ok()) << program;
        return p;
    }
    platform::ShareableDisplay mainDisplay() { return { screens.screens()[0].displayID, screens.screens()[0].frame }; }
};

TEST_F(DesktopScreenCaptureTest, WithoutACompositingManagerTheFilterCannotBeMade) {
    ASSERT_FALSE(compositing());
    // Listing works without a compositing manager and gives both displays; only making the filter
    // fails.
    const auto content = await(capture.shareableContent(false, true));
    ASSERT_TRUE(content && content->ok());
    EXPECT_EQ((*content)->displays.size(), 2u);
    EXPECT_FALSE(capture.makeFilter(mainDisplay(), {}).ok());
}

TEST_F(DesktopScreenCaptureTest, UnderACompositingManagerTheRegionShowsOtherWindowsButNotOurs) {
    auto manager = start("/usr/bin/xcompmgr", {});
    ASSERT_TRUE(waitFor([&] { return compositing(); }, 10));
    auto red = start("/usr/bin/xlogo", { "-bg", "red", "-fg", "red", "-geometry", "300x200+100+100" });
    OwnWindow island(150, 150, 100, 50);
    const auto self = getpid();

    // Our window is listed once it is mapped; xlogo names no process, so it is never taken for ours.
    std::optional<Result<platform::ShareableContent>> content;
    ASSERT_TRUE(waitFor([&] {
        content = await(capture.shareableContent(false, true));
        if (!content || !content->ok()) return false;
        const auto& apps = (*content)->applications;
        return std::any_of(apps.begin(), apps.end(), [&](const auto& a) { return a.processID == self; });
    }, 10));
    // The shareable windows are the window list's: the same windows with the same numbers, owners, titles and frames.
    ASSERT_TRUE(waitFor([&] {
        content = await(capture.shareableContent(false, true));
        if (!content || !content->ok()) return false;
        const auto listed = panels.windowList();
        const auto& windows = (*content)->windows;
        // The two lists are compared index by index, so their order must agree too. They are read
        // one after the other and a window may be mapped in between; any difference therefore just
        // leads to another round with fresh lists.
        if (windows.size() != listed.size() || windows.empty()) return false;
        for (std::size_t i = 0; i < windows.size(); ++i) {
            // A window without an owning application counts as process 0, which the window list
            // must give for it as well.
            const auto owner = windows[i].owningApplication ? windows[i].owningApplication->processID : 0;
            if (windows[i].windowID != listed[i].windowNumber || owner != listed[i].ownerPID || windows[i].title != listed[i].name
                || windows[i].frame != listed[i].bounds)
                return false;
        }
        return true;
    }, 10));
    ASSERT_TRUE(capture.makeFilter(mainDisplay(), {}).ok());
    ASSERT_TRUE(waitFor([&] {
        // The probe covers 110 to 130 both ways: inside the red window, which starts at 100, and
        // clear of ours, which starts at 150.
        const auto probe = await(capture.captureImage(capture.makeFilter(mainDisplay(), {}).value(), { { 110, 110, 20, 20 }, 4, 4 }));
        return probe && probe->ok() && (*probe)->pixel(1, 1).red > 0.9;
    }, 10)) << "the red window is drawn";
    // xlogo mapped after our window, so it lies above it: raise ours, and with nothing left out it shows.
    XRaiseWindow(island.d, island.w);
    XSync(island.d, False);
    // 190 to 210 across and 165 to 185 down lies wholly inside our window, which spans 150 to 250
    // and 150 to 200.
    const auto unfiltered = await(capture.captureImage(capture.makeFilter(mainDisplay(), {}).value(), { { 190, 165, 20, 20 }, 4, 4 }));
    ASSERT_TRUE(unfiltered && unfiltered->ok());
    EXPECT_GT((*unfiltered)->pixel(1, 1).green, 0.9) << "our window, when it is not left out";

    std::vector<platform::ShareableApplication> ours;
    // The list given to makeFilter names the applications to leave out. `content` is the last list
    // read above, which has our window in it.
    for (const auto& a : (*content)->applications)
        if (a.processID == self) ours.push_back(a);
    const auto filter = capture.makeFilter(mainDisplay(), ours);
    ASSERT_TRUE(filter.ok());
    // The island's rectangle and its surroundings, 120 × 70 points at 24 × 14 pixels.
    const auto without = await(capture.captureImage(*filter, { { 140, 140, 120, 70 }, 24, 14 }));
    ASSERT_TRUE(without && without->ok());
    const Bitmap& image = **without;
    ASSERT_EQ(image.width(), 24);
    ASSERT_EQ(image.height(), 14);
    // At 5 points a pixel, our window starts 10 points in from the left and the top, so it would
    // fill columns 2 to 21 and rows 2 to 11. The whole image has to be red, both there and around
    // it.
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 24; ++x) {
            const auto c = image.pixel(x, y);
            EXPECT_GT(c.red, 0.9) << x << "," << y;
            EXPECT_LT(c.green, 0.1) << "none of the island's green at " << x << "," << y;
        }

}

TEST_F(DesktopScreenCaptureTest, OverrideRedirectWindowsAboveOthersAreCaptured) {
    auto manager = start("/usr/bin/xcompmgr", {});
    ASSERT_TRUE(waitFor([&] { return compositing(); }, 10));
    auto red = start("/usr/bin/xlogo", { "-bg", "red", "-fg", "red", "-geometry", "300x200+100+100" });
    const auto content = await(capture.shareableContent(false, true));
    ASSERT_TRUE(content && content->ok());
    const auto filter = capture.makeFilter(mainDisplay(), {});
    ASSERT_TRUE(filter.ok());
    ASSERT_TRUE(waitFor([&] {
        const auto probe = await(capture.captureImage(*filter, { { 110, 110, 20, 20 }, 4, 4 }));
        return probe && probe->ok() && (*probe)->pixel(1, 1).red > 0.9;
    }, 10)) << "the red window is drawn";

    // The filter was made before this window existed, yet the capture has to show it: a filter
    // fixes what is left out, not which windows are there.
    PopUpWindow menu(150, 150, 100, 50, 0x0000ff);
    // Its left half over the red window, 20 × 10 pixels of 40 × 20 points.
    std::optional<Result<Bitmap>> shot;
    ASSERT_TRUE(waitFor([&] {
        // At 2 points a pixel from x = 130, the pop-up's edge at 150 falls on column 10. Column 15
        // is therefore inside it and column 3 still on the red window.
        shot = await(capture.captureImage(*filter, { { 130, 150, 40, 20 }, 20, 10 }));
        return shot && shot->ok() && (**shot).pixel(15, 5).blue > 0.9;
    }, 10)) << "the pop-up is in the capture";
    const Bitmap& image = **shot;
    for (int y = 0; y < 10; ++y) {
        EXPECT_GT(image.pixel(3, y).red, 0.9) << "the red window left of the pop-up, row " << y;
        EXPECT_GT(image.pixel(16, y).blue, 0.9) << "the pop-up over it, row " << y;
        EXPECT_LT(image.pixel(16, y).red, 0.1) << y;
    }

    // A translucent pop-up lets the window below show through, as the compositing manager draws it: half
    // blue over red.
    PopUpWindow shadow(110, 260, 60, 30, 0x80000080, true);
    ASSERT_TRUE(waitFor([&] {
        shot = await(capture.captureImage(*filter, { { 120, 270, 10, 10 }, 2, 2 }));
        return shot && shot->ok() && (**shot).pixel(1, 1).blue > 0.4;
    }, 10)) << "the translucent pop-up is in the capture";
    // Alpha 128 of 255 lets 127 of the red's 255 through, and the premultiplied blue adds its 128
    // as it is, so both channels come to about 0.5.
    const auto mixed = (**shot).pixel(1, 1);
    EXPECT_NEAR(mixed.red, 0.5, 0.02);
    EXPECT_NEAR(mixed.blue, 0.5, 0.02);
    EXPECT_LT(mixed.green, 0.02);
}


// A small capture of a known layout, each pixel the average of the 10 × 10 pixels it covers: a red window
// and a blue one meeting inside a pixel, our own window over both left out, a translucent white one half
// over the blue and half over nothing, and black below the windows.
TEST_F(DesktopScreenCaptureTest, AScaledCaptureAveragesTheWindowsBelowAndLeavesOursOut) {
    auto manager = start("/usr/bin/xcompmgr", {});
    ASSERT_TRUE(waitFor([&] { return compositing(); }, 10));
    // Each window is mapped above the one before. Counted from the region's left edge at 100, red
    // covers 0 to 105, blue 105 to 160, glass 140 to 200 and our window 80 to 140.
    PopUpWindow red(100, 100, 105, 80, 0xff0000);
    PopUpWindow blue(205, 100, 55, 80, 0x0000ff);
    PopUpWindow glass(240, 100, 60, 80, 0x80808080, true);
    OwnWindow island(180, 100, 60, 80);
    const auto content = await(capture.shareableContent(false, true));
    ASSERT_TRUE(content && content->ok());
    std::vector<platform::ShareableApplication> ours;
    for (const auto& a : (*content)->applications)
        if (a.processID == getpid()) ours.push_back(a);
    // An empty list would make a filter that leaves nothing out, and our green would be in the
    // capture.
    ASSERT_FALSE(ours.empty());
    const auto filter = capture.makeFilter(mainDisplay(), ours);
    ASSERT_TRUE(filter.ok());

    // Columns and rows include both ends, and colours run from 0 to 255.
    struct Expected {
        int fromColumn, toColumn, fromRow, toRow;
        int red, green, blue;
        const char* what;
    };
    // Column 10 covers points 100 to 110 and red ends at 105, so red and blue each give half of
    // 255, rounded to 128. Glass adds its premultiplied 128 to the 127 that it lets through of a
    // full channel: 255 for blue over the blue window, 128 over nothing.
    const Expected expected[] = {
        { 0, 9, 0, 7, 255, 0, 0, "red, our window over it left out" },
        { 10, 10, 0, 7, 128, 0, 128, "half red, half blue" },
        { 11, 13, 0, 7, 0, 0, 255, "blue" },
        { 14, 15, 0, 7, 128, 128, 255, "half white over blue" },
        { 16, 19, 0, 7, 128, 128, 128, "half white over nothing" },
        { 0, 19, 8, 9, 0, 0, 0, "no window" },
    };
    // Compares every pixel, as the entries together cover the whole 20 × 10, with 2 levels a
    // channel allowed for rounding. It stays silent while polling, when a mismatch may only mean
    // that a window is not drawn yet; with `report` set, each mismatch becomes a test failure.
    const auto matches = [&](const Bitmap& image, bool report) {
        bool all = true;
        for (const Expected& e : expected)
            for (int y = e.fromRow; y <= e.toRow; ++y)
                for (int x = e.fromColumn; x <= e.toColumn; ++x) {
                    const auto c = image.pixel(x, y);
                    const int got[] = { int(std::lround(c.red * 255)), int(std::lround(c.green * 255)), int(std::lround(c.blue * 255)) };
                    const int want[] = { e.red, e.green, e.blue };
                    for (int k = 0; k < 3; ++k) {
                        const bool near = std::abs(got[k] - want[k]) <= 2;
                        all = all && near;
                        if (report) EXPECT_TRUE(near) << e.what << " at " << x << "," << y << ": channel " << k << " is " << got[k];
                    }
                }
        return all;
    };
    std::optional<Result<Bitmap>> shot;
    // The compositing manager may still be drawing the last window mapped.
    waitFor([&] {
        shot = await(capture.captureImage(*filter, { { 100, 100, 200, 100 }, 20, 10 }));
        // The width is checked first because `matches` reads as far as column 19.
        return shot && shot->ok() && (**shot).width() == 20 && matches(**shot, false);
    }, 10);
    ASSERT_TRUE(shot && shot->ok());
    ASSERT_EQ((**shot).width(), 20);
    ASSERT_EQ((**shot).height(), 10);
    // The outcome of the wait is not asserted. The last capture is compared once more with
    // reporting on, so a failure names the area, the pixel and the channel.
    matches(**shot, true);
}


// Busy content at scales that are no whole number: the capture is the screen as the compositing manager
// shows it, smoothly scaled, within a level a channel.
TEST_F(DesktopScreenCaptureTest, AScaledCaptureOfBusyContentIsTheSmoothlyScaledScreen) {
    auto manager = start("/usr/bin/xcompmgr", {});
    ASSERT_TRUE(waitFor([&] { return compositing(); }, 10));
    auto busy = start("/usr/bin/xlogo", { "-bw", "0", "-geometry", "1000x500+200+0" });
    ASSERT_TRUE(await(capture.shareableContent(false, true)));
    const auto filter = capture.makeFilter(mainDisplay(), {});
    ASSERT_TRUE(filter.ok());
    Display* d = platform::desktop::x11::display();
    // The first case scales by 3.125 across, the second by about 2.34. Both regions lie inside the
    // logo's window, which spans 200 to 1200 across and 0 to 500 down.
    const struct {
        QRect region;
        int width, height;
    } cases[] = { { { 500, 0, 400, 160 }, 128, 51 }, { { 300, 10, 600, 400 }, 256, 171 } };
    for (const auto& c : cases) {
        // The largest difference from the root's pixels, read once the logo is drawn.
        int worst = 256;
        // `worst` starts above 255, the largest difference there can be, so a run that never gets
        // both images fails the check after the wait.
        waitFor([&] {
            const auto got = await(capture.captureImage(*filter, { { double(c.region.x()), double(c.region.y()), double(c.region.width()),
                                                                     double(c.region.height()) }, c.width, c.height }));
            // Read after the capture, so a redraw between the two shows as a difference; that
            // round fails and both are taken again.
            XImage* image = XGetImage(d, DefaultRootWindow(d), c.region.x(), c.region.y(), unsigned(c.region.width()),
                                      unsigned(c.region.height()), AllPlanes, ZPixmap);
            if (!got || !got->ok() || !image) {
                if (image) XDestroyImage(image);
                return false;
            }
            QImage full(c.region.width(), c.region.height(), QImage::Format_RGB32);
            for (int y = 0; y < c.region.height(); ++y)
                for (int x = 0; x < c.region.width(); ++x) full.setPixel(x, y, QRgb(XGetPixel(image, x, y)) | 0xff000000u);
            XDestroyImage(image);
            const QImage expected = full.scaled(c.width, c.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            bool drawn = false;
            worst = 0;
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x) {
                    const auto p = (**got).pixel(x, y);
                    const QRgb q = expected.pixel(x, y);
                    // A blank window would match its own scaled picture perfectly, so a round only
                    // counts once some pixel is dark, which shows that the logo is there.
                    drawn = drawn || qRed(q) < 128;
                    worst = std::max({ worst, std::abs(int(std::lround(p.red * 255)) - qRed(q)), std::abs(int(std::lround(p.green * 255)) - qGreen(q)),
                                       std::abs(int(std::lround(p.blue * 255)) - qBlue(q)) });
                }
            return drawn && worst <= 1;
        }, 10);
        EXPECT_LE(worst, 1) << c.region.width() << " x " << c.region.height() << " at " << c.width << " x " << c.height;
    }
    // The server offers shared memory: the samples, of either size, read their pixels back through it.
    EXPECT_GT(capture.sharedReads(), 1);
}

}
