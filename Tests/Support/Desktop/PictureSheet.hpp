#pragma once
// Views drawn side by side through the Qt canvas on a two-pixel display, written as a PNG to the build folder
// and checked against its reference picture. Header only: the tests that use it link the view harness and the
// Qt backend.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Tests/Support/BuildFolder.hpp"
#include "Tests/Support/Desktop/ReferencePictures.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"

namespace tarnwick::test {

// Rows of cells: each cell a view laid out (and given input) on its own, drawn side by side.
class PictureSheet {
public:
    explicit PictureSheet(VirtualRunLoop& loop, platform::Color background = { 0.16, 0.17, 0.2, 1 })
        : m_loop(loop), m_background(background) {
        platform::desktop::QtTextShaper::ensureApplication();
    }
    ui::testing::LaidOutView& cell(ui::View view, ui::Environment env, int row) {
        m_cells.push_back({ std::make_unique<ui::testing::LaidOutView>(std::move(view), ui::ProposedSize {}, std::move(env), &m_shaper,
                                                                       &m_loop.main()),
                            row });
        return *m_cells.back().view;
    }
    ::testing::AssertionResult write(const std::string& file) {
        m_loop.runUntilIdle();
        std::vector<Size> rows;
        for (auto& c : m_cells) {
            c.view->root().update();
            if (rows.size() <= std::size_t(c.row)) rows.resize(c.row + 1);
            rows[c.row].width += c.view->size().width + gap;
            rows[c.row].height = std::max(rows[c.row].height, c.view->size().height);
        }
        Size total { 0, gap };
        for (const Size& r : rows) total = { std::max(total.width, r.width + gap), total.height + r.height + gap };
        platform::desktop::QPainterCanvas canvas(total, 2, m_background);
        std::vector<double> x(rows.size(), gap);
        std::vector<double> y(rows.size(), gap);
        for (std::size_t r = 1; r < rows.size(); ++r) y[r] = y[r - 1] + rows[r - 1].height + gap;
        for (auto& c : m_cells) {
            canvas.save();
            canvas.translate(x[c.row], y[c.row]);
            c.view->draw(canvas);
            canvas.restore();
            x[c.row] += c.view->size().width + gap;
        }
        return matchesReference(canvas, file);
    }

private:
    static constexpr double gap = 12;
    struct Cell {
        std::unique_ptr<ui::testing::LaidOutView> view;
        int row;
    };
    VirtualRunLoop& m_loop;
    platform::Color m_background;
    platform::desktop::QtTextShaper m_shaper;
    std::vector<Cell> m_cells;
};

}
