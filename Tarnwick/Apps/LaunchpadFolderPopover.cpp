/*
 * Shows an open folder as a title above a scrolling grid of its applications, and lets the title
 * be edited in the editing mode. layout() sizes the panel in unscaled points and body() multiplies
 * the result by the layout factor. Typed text lives in draftName and is passed on through onRename
 * at each change; the handlers at the end drop the draft once it no longer belongs to what is
 * shown.
 */
#include "Tarnwick/Apps/LaunchpadFolderPopover.hpp"

#include <algorithm>
#include <cmath>

#include "Tarnwick/Apps/LaunchpadSmallViews.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "UI/PlainTextField.hpp"

namespace tarnwick {

// For 12 applications in 1200 by 800, the limits are 1060 and 540. The cap is 6 but only 5 columns
// fit, which makes 3 rows, a width of 1046 and a height of 584 cut to 540, so the grid scrolls.
LaunchpadFolderPopover::Layout LaunchpadFolderPopover::layout(int n, double W, double H) {
    // The lower bounds win in a small space, so the panel can then be larger than the space less
    // its margins.
    const double maxWidth = std::max(W - 140, 360.0);
    const double maxHeight = std::max(H - 260, 300.0);
    const int cap = n <= 1 ? 1 : n <= 4 ? n : n <= 10 ? 5 : n <= 18 ? 6 : 7;
    // Solves the width formula below for the column count: 188 is a 150 column with its 38 gap,
    // and one 38 is added back because the last column has no gap after it. At the smallest width
    // of 360 this gives 1.
    const int fit = std::max(1, static_cast<int>(std::floor((maxWidth - 144 + 38) / 188)));
    Layout l;
    l.columns = std::min(fit, cap);
    // Division rounded up. An empty folder gives 0 and is raised to one row.
    l.rows = std::max(1, (n + l.columns - 1) / l.columns);
    l.width = std::min(maxWidth, 150.0 * l.columns + 38.0 * (l.columns - 1) + 144);
    // maxHeight is at least 300 itself, so raising a short panel to 300 never takes it past that
    // limit.
    l.height = std::max(std::min(maxHeight, 132.0 * l.rows + 38.0 * (l.rows - 1) + 112), 300.0);
    return l;
}

ui::View LaunchpadFolderPopover::body(const ui::Environment& env) const {
    const IslandLayoutScale pt = env.get<IslandLayoutScaleKey>();
    const double f = pt.factor;
    // The closures work on this copy, so they do not depend on the popover object after body()
    // returns.
    const LaunchpadFolderPopover self = *this;
    return ui::GeometryReader([self, pt, f](const ui::GeometryProxy& proxy) {
        const Size space = proxy.size();
        // The space is measured in scaled points and must be unscaled first, as the constants in
        // layout() are unscaled; every use of l below multiplies by f again.
        const auto l = layout(static_cast<int>(self.folder.apps.size()), unscaled(space.width, f), unscaled(space.height, f));
        // Picks plain text or an editable field; the styling after the call applies to both.
        const ui::View titleShadowed = [&] {
            if (!self.isEditing) return ui::View(ui::Text(self.folder.name)).truncation(ui::Truncation::tail);
            auto draft = self.draftName;
            const auto rename = self.onRename;
            const std::string name = self.folder.name;
            // Without a draft the field shows the folder's own name. A change is put in the draft
            // before rename is called, so the field already holds the typed text when the folder's
            // name changes in response.
            ui::Binding<std::string> text([draft, name] { return draft.get().value_or(name); }, [draft, rename](std::string value) {
                draft.set(value);
                if (rename) rename(value);
            });
            return ui::View(ui::TextField { .prompt = "", .text = text })
                .environment<ui::PlainTextFieldKey>(true)
                .multilineTextAlignment(ui::TextAlignment::center);
        }()
                                            .font(ui::Font::system(22 * f))
                                            .foregroundStyle(ui::Color(1, 1, 1))
                                            .lineLimit(1)
                                            .shadow(ui::Color(0, 0, 0, 0.45), 2 * f, 0, 1 * f);

        // The 150 and 38 here, and the cell height of 132 below, are the measures layout() counts
        // with; they have to change together.
        std::vector<ui::GridItem> columns(static_cast<std::size_t>(l.columns), ui::GridItem::fixed(150 * f).withSpacing(38 * f));
        ui::Views cells;
        for (const auto& app : self.folder.apps) {
            const auto launch = self.onLaunch;
            const auto remove = self.onRemoveApp;
            ui::View cell = ui::View(ui::Button(ui::View(ui::VStack(8 * f, { ui::View(LaunchpadAppIconView { app, 96 }),
                                                                                 ui::View(ui::Text(app.displayName()))
                                                                                     .font(ui::Font::system(14 * f))
                                                                                     .foregroundStyle(ui::Color(1, 1, 1))
                                                                                     .lineLimit(1)
                                                                                     .truncation(ui::Truncation::tail)
                                                                                     .shadow(ui::Color(0, 0, 0, 0.45), 1 * f, 0, 1 * f) }))
                                                    .frame(ui::size(150 * f, 132 * f), ui::Alignment::top),
                                                [launch, app] {
                                                    if (launch) launch(app);
                                                }))
                                .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain());
            // The seed comes from the application's path, so it stays the same when the cell
            // changes position. The badge is laid over the wrapped cell afterwards and, unlike a
            // grid tile's, is not inside LaunchpadJiggle.
            cell = ui::View(LaunchpadJiggle { cell, self.isEditing, static_cast<std::int64_t>(std::hash<std::string> {}(app.id())) });
            if (self.isEditing)
                cell = cell.overlay(ui::View(ui::Button(ui::View(LaunchpadEditBadge { "arrow.up.left", 22 }),
                                                        [remove, app] {
                                                            if (remove) remove(app);
                                                        }))
                                        .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
                                        .offset(10 * f, -2 * f),
                                    ui::Alignment::topLeading);
            // Identified by path rather than by position, so that removing one application does
            // not hand its cell to the next.
            cells.push_back(cell.id(app.id()));
        }
        const ui::Shape panel = ui::RoundedRectangle(38 * f, ui::CornerStyle::continuous);
        // The paddings of 72 and 56 on each side are the 144 and 112 that layout() adds to width
        // and height.
        const ui::View grid = ui::ScrollView { .axes = ui::ScrollAxes::vertical,
                                               .content = ui::View(ui::LazyVGrid(columns, ui::HorizontalAlignment::center, 38 * f, std::move(cells)))
                                                              .padding(ui::Edge::horizontal, 72 * f)
                                                              .padding(ui::Edge::vertical, 56 * f)
                                                              .frame(ui::maxWidth(ui::infinity)),
                                               .showsIndicators = false };
        // Three layers of one shape, from the back: the glass, a white fill and a hairline edge.
        const ui::View backing = ui::ZStack({ ui::View(GlassMaterialSurface { ui::Material::ultraThin, panel, ui::Color(0, 0, 0, 0.28) }),
                                              panel.fill(ui::Color(1, 1, 1, 0.42)),
                                              panel.stroke(ui::Color(1, 1, 1, 0.28), launchpadHairline(pt)) });
        // The title is as wide as the panel up to 420, so a single column of 294 limits it while a
        // wide panel does not stretch it.
        return ui::View(ui::VStack(26 * f, { titleShadowed.frame(ui::width(std::min(l.width, 420.0) * f)),
                                            ui::View(ui::ZStack({ backing, grid })).frame(ui::size(l.width * f, l.height * f)) }))
            .offset(0, -18 * f)
            .frame(ui::size(space.width, space.height));
    })
        .onChange(folder.id, [self] { self.draftName.set(std::nullopt); })
        .onChange(folder.name, [self](const std::string&, const std::string& now) {
            // The new name equals the draft when it is the answer to typing, and the draft stays.
            // Any other name replaces it: with "Work " typed and "Work" stored, the field goes
            // over to "Work".
            if (self.draftName.get() && *self.draftName.get() != now) self.draftName.set(std::nullopt);
        })
        .onChange(isEditing, [self](const bool& was, const bool& now) {
            // Only leaving the editing mode clears the draft, so the next edit starts from the
            // folder's current name.
            if (was && !now) self.draftName.set(std::nullopt);
        });
}

}
