/*
 * Builds the row of primary action buttons and the filename filter of the Files toolbar. One table
 * supplies the raw names and the labels, and lookups by action index straight into it. Both bodies
 * read the layout factor from the environment, multiply their sizes by it and hand clicks to
 * callbacks that may be empty.
 */
#include "Tarnwick/Files/FilesToolbarViews.hpp"

#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

struct ActionRow {
    FilesPrimaryAction action;
    const char* raw;
    FilesPrimaryActionLabel label;
};
// Indexed by the enum's value, so the rows must stay in the order of FilesPrimaryAction: preview
// is 3 and finds the fourth row. A new action needs its row at the matching position.
const ActionRow actionTable[] = {
    { FilesPrimaryAction::share, "share", { "Share", "square.and.arrow.up", "Share" } },
    { FilesPrimaryAction::copy, "copy", { "Copy To\u2026", "doc.on.doc", "Copy To\u2026" } },
    { FilesPrimaryAction::move, "move", { "Move To\u2026", "folder", "Move To\u2026" } },
    { FilesPrimaryAction::preview, "preview", { "Preview", "eye", "Quick Look the selection (Space)" } },
    { FilesPrimaryAction::open, "open", { "Open", "arrow.up.forward.square", "Open" } },
};

}

std::string_view toRaw(FilesPrimaryAction action) { return actionTable[int(action)].raw; }

// Walks the table for an exact, case-sensitive match, so "copy" gives the copy action while "Copy"
// or an empty text gives nullopt.
std::optional<FilesPrimaryAction> filesPrimaryActionFromRaw(std::string_view text) {
    for (const auto& row : actionTable)
        if (text == row.raw) return row.action;
    return std::nullopt;
}

// The reference points into the static table, so callers may keep it.
const FilesPrimaryActionLabel& labelOf(FilesPrimaryAction action) { return actionTable[int(action)].label; }

ui::View filesDivider(bool vertical, double length) {
    ui::View line = ui::Rectangle().fill(ui::ShapeStyle(ui::Color::gray(0.5, 0.35)));
    // The length counts only for an upright line; a line across is 1 point high and leaves its
    // width to the layout.
    return vertical ? line.frame(ui::width(1).height(length)) : line.frame(ui::height(1));
}

std::array<FilesPrimaryAction, 3> FilesPrimaryActionsRow::offered(bool canModifyTray) {
    using A = FilesPrimaryAction;
    // Share leads both sets, which body() relies on when it places the dividers.
    return canModifyTray ? std::array { A::share, A::copy, A::move } : std::array { A::share, A::preview, A::open };
}

bool FilesPrimaryActionsRow::isEnabled(FilesPrimaryAction action, bool isBusy) {
    // While busy, only copy and move are refused; share, preview and open stay enabled.
    return !(isBusy && (action == FilesPrimaryAction::copy || action == FilesPrimaryAction::move));
}

ui::View FilesPrimaryActionsRow::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    ui::Views row;
    for (const auto action : offered(canModifyTray)) {
        // Share is the first button and gets no divider before it, so three buttons have two
        // dividers between them.
        if (action != FilesPrimaryAction::share) row.push_back(filesDivider(true, 22 * f));
        const auto& label = labelOf(action);
        // Copied into a local so that the button's closure owns the callback and doesn't refer to
        // this view.
        const auto report = onAction;
        ui::View content = ui::HStack(5 * f, { ui::Image::system(label.symbol), ui::Text(label.title) })
                               .font(ui::Font::system(12 * f, ui::Weight::medium))
                               .lineLimit(1)
                               .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity))
                               .contentShape(ui::Rectangle());
        row.push_back(ui::View(ui::Button(std::move(content), [report, action] { if (report) report(action); }))
                          .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
                          .disabled(!isEnabled(action, isBusy))
                          .accessibilityLabel(label.title)
                          .help(label.help));
    }
    return ui::HStack(ui::VerticalAlignment::center, 0, std::move(row));
}

ui::View FilesFilterControl::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto clear = onClear;
    // The width is given unscaled: 200 at a factor of 1.5 becomes a frame 300 points wide and 42
    // high. The fill is black in the light scheme and white otherwise, both at 0.06.
    return ui::HStack(ui::VerticalAlignment::center, 6 * f,
                      { ui::Image::system("magnifyingglass").font(ui::Font::system(11 * f)).foregroundStyle(ui::secondary),
                        editor.frame(ui::maxWidth(ui::infinity), ui::Alignment::leading),
                        ui::View(ui::Button(ui::Image::system("xmark.circle.fill").font(ui::Font::system(11 * f)).foregroundStyle(ui::secondary),
                                            [clear] { if (clear) clear(); }))
                            .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
                            .accessibilityLabel("Clear filename filter")
                            .help("Clear filter (Escape)") })
        .font(ui::Font::system(12 * f))
        .padding(ui::Edge::horizontal, 8 * f)
        .frame(ui::size(width * f, 28 * f))
        .background(ui::RoundedRectangle(7 * f, ui::CornerStyle::continuous)
                        .fill(ui::ShapeStyle(ui::Color::gray(env.get<ui::ColorSchemeKey>() == ui::ColorScheme::light ? 0 : 1, 0.06))));
}

}
