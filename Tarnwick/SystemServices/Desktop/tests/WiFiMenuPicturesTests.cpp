// The Wi-Fi menu drawn through the Qt canvas at layout factors 1 and 1.25, glass on and off, on the
// island's black, written to the build folder and checked against reference pictures.
#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tarnwick/SystemServicesViews/WiFiMenuViews.hpp"
#include "Tests/Support/BuildFolder.hpp"
#include "Tests/Support/Desktop/ReferencePictures.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

using namespace ui;

// The values and padlock flags vary between the entries, and the last name of `others` is too long
// for its row, so shortening shows as well. Any change here, even of the order, changes the
// reference pictures.
const std::vector<WiFiNetwork> known { { "Home", "h1", -48, true }, { "Studio 5G", "s1", -66, true }, { "Cafe Lumen", "c1", -81, false } };
const std::vector<WiFiNetwork> others { { "Library Guest", "l1", -42, false }, { "NETGEAR-7731", "n1", -58, true },
                                        { "Harbour Office", "o1", -63, true }, { "Pixel_4419", "p1", -74, true },
                                        { "Long network name that will not fit on one line", "x1", -88, true } };

// One state of the menu. `what` only labels the entry and is not drawn. The defaults let an entry
// stop early: "collapsed" gives four values and so has no status, the power on and no join under
// way.
struct Picture {
    const char* what;
    std::vector<WiFiNetwork> known;
    std::vector<WiFiNetwork> others;
    bool expanded { true };
    std::optional<std::string> status {};
    bool powerEnabled { true };
    bool joining { false };
};

// Only the status font and the menu's width are scaled here, to 15 and 450 at 1.25. Sizes inside
// the layout follow the environment's factor, which the caller has to set to the same value.
View menu(const Picture& p, double f) {
    View status = p.status ? View(Text(*p.status).font(Font::system(12 * f)).foregroundStyle(secondary)) : View(EmptyView());
    // Constant bindings and empty callbacks: the menu is only drawn, so nothing can move it out of
    // the state the picture asks for.
    WiFiMenuLayout layout { "Wi-Fi", "Wi-Fi Settings…", Binding<bool>::constant(true), p.powerEnabled, [] {}, [](double) {},
                            WiFiNetworkGroups { p.known, p.others, std::string("Home"),
                                                p.joining ? std::optional<std::string>("NETGEAR-7731") : std::nullopt,
                                                Binding<bool>::constant(p.expanded), [](const WiFiNetwork&) {} },
                            status };
    return View(std::move(layout)).frame(ui::width(360 * f)).background(Color::black);
}

TEST(WiFiMenuPictures, TheMenuInItsStatesAtBothFactorsWithGlassOnAndOff) {
    VirtualRunLoop loop;
    platform::desktop::QtTextShaper::ensureApplication();
    platform::desktop::QtTextShaper shaper;
    // Five states in a row and one row for each factor, so each of the two pictures holds ten
    // menus.
    const std::vector<Picture> pictures {
        { "lists", known, others, true, std::nullopt, true, true },
        { "collapsed", known, others, false },
        { "none other", known, {}, true },
        { "status", {}, others, true, std::string("Joining “NETGEAR-7731”…"), true, true },
        { "switch off limits", known, {}, false, std::nullopt, false },
    };
    for (const bool glass : { true, false }) {
        Views rows;
        for (const double f : { 1.0, 1.25 }) {
            Views cells;
            for (const auto& p : pictures) cells.push_back(menu(p, f));
            rows.push_back(HStack(VerticalAlignment::top, 12, cells));
        }
        // The factor 1 here is only the base; the rows below replace it with their own.
        const Environment env = Environment {}
                                    .with<IslandLayoutScaleKey>({ 1, 2 })
                                    .with<ColorSchemeKey>(ColorScheme::dark)
                                    .with<GlassEffectEnabledEnvironmentKey>(glass);
        // Each factor's row carries its own scale.
        Views scaled;
        // Must list the factors in the order of the loop that built the rows, since they are
        // paired by index. Swapped, the row 450 wide would be laid out at factor 1.
        const double factors[] = { 1, 1.25 };
        for (std::size_t i = 0; i < rows.size(); ++i)
            scaled.push_back(rows[i].environment<IslandLayoutScaleKey>(IslandLayoutScale { factors[i], 2 }));
        testing::LaidOutView view(VStack(HorizontalAlignment::leading, 12, scaled).padding(12), {}, env, &shaper, &loop.main());
        // Work left on the loop and updates of the tree can each give rise to the other, so
        // several rounds run before the picture is taken.
        for (int i = 0; i < 5; ++i) {
            loop.runUntilIdle();
            view.root().update();
        }
        // Not black, so the edges of the black menus stand out from the canvas.
        platform::desktop::QPainterCanvas canvas(view.size(), 2, { 0.16, 0.17, 0.2, 1 });
        view.draw(canvas);
        EXPECT_TRUE(test::matchesReference(canvas, glass ? "wifi-menu-glass.png" : "wifi-menu-plain.png"));
    }
    // One menu large enough to read the signal glyphs.
    testing::LaidOutView detail(menu({ "detail", known, others, true, std::nullopt, true, false }, 1).padding(8), {},
                                Environment {}.with<ColorSchemeKey>(ColorScheme::dark), &shaper, &loop.main());
    // This view has a tree of its own and needs the same rounds. Its environment sets no layout
    // factor, so the key's default applies.
    for (int i = 0; i < 5; ++i) {
        loop.runUntilIdle();
        detail.root().update();
    }
    // The canvas takes the view's size, the menu's 360 plus 8 of padding on either side.
    platform::desktop::QPainterCanvas canvas(detail.size(), 2, { 0.16, 0.17, 0.2, 1 });
    detail.draw(canvas);
    EXPECT_TRUE(test::matchesReference(canvas, "wifi-menu-detail.png"));
}

}
}
