// The header editor's drag and the statistics overview in the open island, drawn through the Qt canvas where they
// changed, as a panel draws them, at two pixels a point on the virtual clock: what a pointer move and a sample cost
// in bodies, layers and shadows blurred, and that what the kept frame shows is what a fresh draw shows.
#include <cstdint>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Tarnwick/IslandContent/CrownEarDrag.hpp"
#include "Tarnwick/IslandContent/tests/ContentViewFixture.hpp"
#include "Tarnwick/Shell/IslandLayout.hpp"
#include "Tarnwick/SystemServices/SystemStatsService.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"

// Qt last: its keyword macros clash with our Signal.
#include <QImage>

namespace tarnwick {
namespace {

using platform::desktop::QPainterCanvas;
using platform::desktop::QtTextShaper;
using S = EarSlot;

constexpr double pixelsPerPoint = 2;

class EditorAndOverviewFrameWork : public test::ContentViewFixture {
protected:
    EditorAndOverviewFrameWork() { QtTextShaper::ensureApplication(); }
    QtTextShaper shaper;
    ContentView content { model, presentation };
    std::unique_ptr<ui::testing::LaidOutView> laid;
    QImage store;
    Size panel;

    // The open island at the size its controller gives it, after `open`, in a panel with room for its shadow,
    // drawn whole once.
    void show(const std::function<void()>& open) {
        presentation->togglePin();
        open();
        loop.runUntilIdle();
        const NotchGeometry base = presentation->geometry.get();
        presentation->geometry = expandedIslandSize(*presentation, base, base.screenFrame);
        loop.runUntilIdle();
        const double f = presentation->effectiveScale();
        const Size island = presentation->islandSize();
        panel = { island.width * f + 120, island.height * f + 60 };
        laid = std::make_unique<ui::testing::LaidOutView>(ui::View(content), ui::ProposedSize { panel.width, panel.height }, ui::Environment {},
                                                          &shaper, &loop.main());
        settle();
        store = QImage(int(panel.width * pixelsPerPoint), int(panel.height * pixelsPerPoint), QImage::Format_ARGB32_Premultiplied);
        store.fill(Qt::transparent);
        drawFrame(true);
    }
    void settle() {
        loop.runUntilIdle();
        laid->root().update();
        loop.advance(1);
        laid->root().update();
    }
    // Draws where the frame changed into the kept image, as a panel does; `all` draws all of it.
    bool drawFrame(bool all = false) {
        const Rect bounds { {}, panel };
        const Rect damage = laid->root().damage(bounds);
        const Rect region = all ? bounds : damage;
        if (region.isEmpty()) return false;
        QPainterCanvas canvas(store, pixelsPerPoint, region);
        laid->root().draw(canvas);
        canvas.finish();
        return true;
    }
    // The frame drawn whole with nothing kept from earlier frames: no layer, shadow or backdrop.
    QImage drawnAfresh() {
        QPainterCanvas::releaseLayerBuffers();
        QImage image(store.size(), QImage::Format_ARGB32_Premultiplied);
        QPainterCanvas canvas(image, pixelsPerPoint, platform::Color { 0, 0, 0, 0 });
        laid->root().draw(canvas);
        canvas.finish();
        return image;
    }
};

}
}
