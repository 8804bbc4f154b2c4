// Glass whose pixels cannot show is not blurred: under a view drawn transparent, clipped away, or over nothing.
// Drawn through the Qt canvas, as a panel draws it.
#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/Materials.hpp"
#include "UI/UI.hpp"

namespace tarnwick::ui {
namespace {

// Each place puts the same glass where one cause decides whether it needs a blur. The first is the
// positive case: without a count of 1 there, the zeros of the others would prove nothing, since a
// counter that never moved would pass them too.
enum class UnseenGlassPlace { overColour, transparent, clippedAway, overNothing };

struct UnseenGlassPanel {
    UnseenGlassPlace place;
    View body(const Environment&) const {
        // The glass is smaller than the 80 by 60 stripes, so over colour it covers part of both
        // the red and the blue half.
        const View glass = View(GlassEffectView::material(Material::regular, 8)).frame(ui::size(60, 30));
        const View stripes = HStack(0, { View(Color::red).frame(ui::size(40, 60)), View(Color::blue).frame(ui::size(40, 60)) });
        switch (place) {
        case UnseenGlassPlace::overColour: return ZStack({ stripes, glass });
        case UnseenGlassPlace::transparent: return ZStack({ stripes, glass.opacity(0) });
        case UnseenGlassPlace::clippedAway:
            // Centred, the glass spans x 10 to 70; the offset moves it to 210 to 270, wholly past
            // the clip's right edge at 80.
            return ZStack({ stripes, ZStack({ glass.offset(200, 0) }).frame(ui::size(80, 60)).clipped() });
        // The clear colour keeps the stack at 80 by 60 but paints nothing, so the glass has no
        // pixels behind it to blur.
        case UnseenGlassPlace::overNothing: return ZStack({ View(Color::clear).frame(ui::size(80, 60)), glass });
        }
        return View();
    }
};

TEST(UnseenGlass, IsNotBlurredAndDrawsTheSame) {
    // Qt's font classes need an application object, so it must exist before the shaper is used.
    platform::desktop::QtTextShaper::ensureApplication();
    platform::desktop::QtTextShaper shaper;
    VirtualRunLoop loop;
    struct Case {
        const char* what;
        UnseenGlassPlace place;
        int blurs;
    } cases[] = {
        { "over colour, as a check", UnseenGlassPlace::overColour, 1 },
        { "under a view drawn transparent", UnseenGlassPlace::transparent, 0 },
        { "clipped away", UnseenGlassPlace::clippedAway, 0 },
        { "over nothing", UnseenGlassPlace::overNothing, 0 },
    };
    for (const Case& c : cases) {
        testing::LaidOutView view(UnseenGlassPanel { c.place }, ProposedSize { 80, 60 }, Environment {}, &shaper, &loop.main());
        view.root().damage({ {}, view.size() });
        platform::desktop::QPainterCanvas canvas(view.size(), 2);
        view.draw(canvas);
        EXPECT_EQ(view.root().backdropBlurs(), c.blurs) << c.what;
        // Where it cannot show, the same pixels as without the glass at all (over nothing its tint still shows).
        if (c.place != UnseenGlassPlace::transparent && c.place != UnseenGlassPlace::clippedAway) continue;
        testing::LaidOutView bare(ZStack({ HStack(0, { View(Color::red).frame(ui::size(40, 60)), View(Color::blue).frame(ui::size(40, 60)) }) }),
                                  ProposedSize { 80, 60 }, Environment {}, &shaper, &loop.main());
        platform::desktop::QPainterCanvas plain(bare.size(), 2);
        bare.draw(plain);
        const platform::Bitmap a = canvas.bitmap(), b = plain.bitmap();
        // The sizes are asserted first because the comparison below reads as many bytes from the
        // second bitmap as the first one holds.
        ASSERT_EQ(a.width(), b.width()) << c.what;
        ASSERT_EQ(a.height(), b.height()) << c.what;
        // Four bytes make a pixel; widening the width first keeps the product out of int
        // arithmetic.
        EXPECT_TRUE(std::equal(a.pixels(), a.pixels() + std::size_t(a.width()) * a.height() * 4, b.pixels())) << c.what;
    }
}

}
}
