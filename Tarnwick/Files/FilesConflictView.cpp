/*
 * Shows both sides of one name conflict and passes the user's decision on. The body method stacks
 * its rows from the conflict record, using sideRow once for the incoming and once for the existing
 * file, and every button ends in decide. The view holds nothing but the record and the coordinator
 * pointer, and the sizes it sets are multiplied by the island's layout factor.
 */
#include "Tarnwick/Files/FilesConflictView.hpp"

#include "Foundation/TextFormat.hpp"
#include "Tarnwick/Files/FileOperationCoordinator.hpp"
#include "Tarnwick/Files/FilesToolbarViews.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

std::string FilesConflictView::title() const { return conflict.destinationURL.filename().string() + " already exists"; }

// Names just the last folder of the destination: for /tmp/Reports/a.txt the line reads "Choose
// what to keep in Reports.", while title gives "a.txt already exists".
std::string FilesConflictView::folderLine() const {
    return "Choose what to keep in " + conflict.destinationURL.parent_path().filename().string() + ".";
}

// With no coordinator set, a choice does nothing. Otherwise the conflict's id goes along, so the
// coordinator can tell which conflict was answered.
void FilesConflictView::decide(FilesConflictDecision decision) const {
    if (operations) operations->decideConflict(decision, conflict.id);
}

ui::View FilesConflictView::sideRow(const ui::Environment& env, const std::string& label, const std::filesystem::path& url,
                                    std::optional<std::int64_t> byteCount) {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    ui::Views lines { ui::Text(label).font(ui::Font::system(12 * f, ui::Weight::medium)),
                      ui::Text(url.parent_path().string())
                          .font(ui::Font::system(10 * f))
                          .foregroundStyle(ui::secondary)
                          .lineLimit(2)
                          .truncation(ui::Truncation::middle) };
    // An unknown size leaves its line out. A size of 0 is known and is shown, because the test is
    // on the optional and not on the number.
    if (byteCount)
        lines.push_back(ui::Text(byteCountString(*byteCount, ByteCountStyle::file)).font(ui::Font::system(10 * f)).foregroundStyle(ui::secondary));
    return ui::HStack(ui::VerticalAlignment::center, 9 * f,
                      { ui::Image::system("doc").font(ui::Font::system(28 * f, ui::Weight::light)).frame(ui::width(34 * f)),
                        ui::VStack(ui::HorizontalAlignment::leading, 3 * f, std::move(lines)) });
}

ui::View FilesConflictView::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    // The button closures run after this call has returned, so each holds a copy of the view
    // instead of a reference to it.
    const auto self = *this;
    const auto choice = [&](const std::string& title, FilesConflictDecision decision) {
        return ui::View(ui::Button(title, [self, decision] { self.decide(decision); }));
    };
    ui::Views rows { ui::Text(title()).font(ui::Font::system(14 * f, ui::Weight::semibold)).fixedSize(false, true),
                     ui::Text(folderLine()).font(ui::Font::system(12 * f)).foregroundStyle(ui::secondary),
                     sideRow(env, "Incoming", conflict.sourceURL, conflict.sourceByteCount), filesDivider(),
                     sideRow(env, "Existing", conflict.destinationURL, conflict.destinationByteCount) };
    // Replace is disabled below whether or not there is a reason; this row only explains it when
    // one was given.
    if (!conflict.replaceAllowed && conflict.replaceUnavailableReason)
        rows.push_back(ui::Text(*conflict.replaceUnavailableReason).font(ui::Font::system(11 * f)).foregroundStyle(ui::secondary));
    // Keep Both carries the default keyboard action, so the default key does not trigger Replace.
    rows.push_back(ui::HStack(ui::VerticalAlignment::center, 8 * f,
                              { ui::keyboardShortcut(choice("Keep Both", FilesConflictDecision::keepBoth), ui::KeyboardShortcut::defaultAction,
                                                     [self] { self.decide(FilesConflictDecision::keepBoth); }),
                                choice("Replace", FilesConflictDecision::replace).disabled(!conflict.replaceAllowed),
                                choice("Skip", FilesConflictDecision::skip) }));
    rows.push_back(ui::Text("Completed items stay completed.").font(ui::Font::system(11 * f)).foregroundStyle(ui::secondary));
    rows.push_back(ui::View(ui::Button(ui::Text("Cancel Transfer").frame(ui::maxWidth(ui::infinity)),
                                       [self] { self.decide(FilesConflictDecision::cancel); })));
    return ui::VStack(ui::HorizontalAlignment::leading, 13 * f, std::move(rows)).padding(16 * f).frame(ui::width(355 * f));
}

}
