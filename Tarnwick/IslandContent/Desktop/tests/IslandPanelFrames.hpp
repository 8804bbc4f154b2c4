#pragma once
// The island's root drawn through the Qt canvas into a panel that keeps what it drew, frame by frame as a panel
// draws them (only where they changed), on the Sim and the virtual clock.
#include <memory>

#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Tarnwick/IslandContent/tests/ContentViewFixture.hpp"
#include "UI/UI.hpp"

// Qt last: its keyword macros clash with our Signal.
#include <QImage>

namespace tarnwick::test {

class IslandPanelFrames : public ContentViewFixture {
protected:
    IslandPanelFrames() { platform::desktop::QtTextShaper::ensureApplication(); }
    platform::desktop::QtTextShaper shaper;
    std::unique_ptr<ui::testing::LaidOutView> laid;
    QImage store;
    Size panel;

    // A root of its own in a panel of `size`, its animations over and its first frame drawn whole.
    void showRoot(Size size) {
        panel = size;
        laid = std::make_unique<ui::testing::LaidOutView>(ui::View(view()), ui::ProposedSize { panel.width, panel.height }, ui::Environment {}, &shaper,
                                                          &loop.main());
        loop.runUntilIdle();
        loop.advance(2);
        loop.runUntilIdle();
        store = QImage(int(panel.width * 2), int(panel.height * 2), QImage::Format_ARGB32_Premultiplied);
        store.fill(Qt::transparent);
        laid->root().damage({ {}, panel });
        drawFrame(true);
    }
    // The next frame where it changed (`all`: the whole panel); false when nothing changed.
    bool drawFrame(bool all = false) {
        const Rect bounds { {}, panel };
        const Rect damage = laid->root().damage(bounds);
        if (!all && damage.isEmpty()) return false;
        platform::desktop::QPainterCanvas canvas(store, 2, all ? bounds : damage);
        laid->root().draw(canvas);
        canvas.finish();
        return true;
    }
};

}
