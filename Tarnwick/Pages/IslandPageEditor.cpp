/*
 * Edits a page's symbol and sections, or makes a new page when the presentation names none to
 * edit. The choices are held twice, in the editor's own state and as drafts in the presentation:
 * restoreEditingState fills both on appearing, and the two setters keep them equal from then on.
 * Nothing reaches the model until save, which writes the page and then selects it. Deleting goes
 * through a confirmation whose shown state also lives in the presentation, so the exit command can
 * tell which of the two to close.
 */
#include "Tarnwick/Pages/IslandPageEditor.hpp"

#include <algorithm>

#include "Tarnwick/IslandContent/IslandColors.hpp"
#include "Tarnwick/Pages/IslandPagePickers.hpp"
#include "Tarnwick/Pages/PageNavigationDock.hpp"
#include "Tarnwick/Island/IslandHeaderViews.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"

namespace tarnwick {

namespace {
}

ui::View IslandPageDeleteConfirmation::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    // The same callback serves the click, the cancel key and the exit command below, so each way
    // out does the same thing.
    const ui::View cancelButton = ui::keyboardShortcut(
        ui::View(ui::Button("Cancel", cancel)).environment<ui::ButtonStyleKey>(ui::buttonStyle::bordered()), ui::KeyboardShortcut::cancelAction, cancel);
    // Checked here as well as on the button that opens the question, so the question stays
    // harmless if it is shown for a page that has to remain.
    const ui::View deleteButton = ui::View(ui::Button("Delete", remove, ui::ButtonRole::destructive))
                                      .environment<ui::ButtonStyleKey>(ui::buttonStyle::borderedProminent())
                                      .disabled(!canDelete);
    return ui::VStack(ui::HorizontalAlignment::center, scaled(11, f),
                      { ui::Text(question())
                            .font(ui::Font::system(scaled(13, f), ui::Weight::medium))
                            .foregroundStyle(ui::primary)
                            .multilineTextAlignment(ui::TextAlignment::center)
                            .fixedSize(false, true),
                        ui::HStack(ui::VerticalAlignment::center, scaled(8, f), { cancelButton, deleteButton })
                            .environment<ui::ControlSizeKey>(ui::ControlSize::small) })
        .padding(scaled(14, f))
        .frame(ui::width(scaled(286, f)))
        .onExitCommand(cancel);
}

ui::View IslandPageEditorPrimaryButtonStyle::PrimaryBody::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    // The glass radius of 13 is half the height of 26, which matches the capsule used for hits.
    // Disabled is tested before pressed, so a disabled button stays at 0.45 while it is held.
    return label.font(ui::Font::system(scaled(12, f), ui::Weight::semibold))
        .foregroundStyle(ui::primary)
        .padding(ui::Edge::horizontal, scaled(14, f))
        .frame(ui::height(scaled(26, f)))
        .background(ui::View(SteadyGlass { .cornerRadius = 13, .tint = ui::Color(env.get<ui::TintKey>()).opacity(0.3), .isInteractive = true }))
        .contentShape(ui::Capsule(ui::CornerStyle::continuous))
        .opacity(!isEnabled ? 0.45 : isPressed ? 0.75 : 1.0);
}

ui::ButtonStyle IslandPageEditorPrimaryButtonStyle::style() {
    // Wraps the configuration in a view of its own, so the factor and tint are read from the
    // environment where the button is drawn.
    return [](const ui::ButtonStyleConfiguration& c) { return ui::View(PrimaryBody { c.label, c.isPressed, c.isEnabled }); };
}

const std::vector<IslandPageSection>& IslandPageEditor::contentChoices() {
    // Built once and handed out by reference, which stays valid until the program ends.
    static const std::vector<IslandPageSection> choices { IslandPageSection::nowPlaying, IslandPageSection::recents, IslandPageSection::actions,
                                                          IslandPageSection::widgets };
    return choices;
}

// The width arrives in drawn points while the threshold is unscaled, so the factor is divided out:
// 450 at 1.25 counts as 360. A width exactly at the threshold is wide.
bool IslandPageEditor::isWide(double availableWidth, double factor) {
    const double w = factor == 1 ? availableWidth : availableWidth / factor;
    return w >= wideThreshold;
}

std::string IslandPageEditor::suggestedName(const IslandViewModel& model, const std::string& symbol) {
    // Names are compared as the titles shown to the user, so a page that shows a default title
    // blocks that name too.
    const auto ids = model.pageIDs();
    std::vector<std::string> taken;
    for (const auto id : ids) taken.push_back(islandPageTitle(model, id));
    const auto isTaken = [&](const std::string& name) { return std::find(taken.begin(), taken.end(), name) != taken.end(); };
    // The symbol's own name comes first; a symbol without one, or with one in use, falls through
    // to the numbers.
    if (const auto name = IslandPageIconRow::iconName(symbol); name && !isTaken(*name)) return *name;
    // Starts one past the number of pages and goes up. With three pages, one of them titled Page
    // 4, it gives Page 5. Titles are finite in number, so the search ends.
    for (std::size_t n = ids.size() + 1;; ++n)
        if (const std::string name = "Page " + std::to_string(n); !isTaken(name)) return name;
}

// A draft wins over the stored page, and symbol and sections are decided separately, so one may
// come from the draft and the other from the page. A new page without drafts gets the fallback
// symbol and no sections, which leaves it unable to be saved until a section is picked.
void IslandPageEditor::restoreEditingState() const {
    IslandPresentation& p = *presentation;
    const auto edited = p.editingPage.get();
    std::string s = islandPageFallbackSymbol;
    if (p.pageEditorDraftSymbol.get()) s = *p.pageEditorDraftSymbol.get();
    else if (edited)
        if (const auto page = model->page(edited->rawValue)) s = page->symbol;
    std::vector<IslandPageSection> list;
    if (p.pageEditorDraftSections.get()) list = *p.pageEditorDraftSections.get();
    else if (edited) list = model->visibleSections(edited->rawValue, true);
    symbol = s;
    sections = list;
    // What was loaded becomes the draft as well, so when the editor appears again it finds the
    // user's choices and not the stored page, as long as the drafts are kept.
    p.pageEditorDraftSymbol = s;
    p.pageEditorDraftSections = list;
}

// Use this and not the state itself: a value written to one place only would be lost when the view
// is made again, or would not show now.
void IslandPageEditor::setSymbol(const std::string& value) const {
    symbol = value;
    presentation->pageEditorDraftSymbol = value;
}

// Keeps the state and the draft equal, as setSymbol does. An empty list is accepted here and
// stopped later by save.
void IslandPageEditor::setSections(const std::vector<IslandPageSection>& value) const {
    sections = value;
    presentation->pageEditorDraftSections = value;
}

void IslandPageEditor::save() const {
    const auto list = sections.get();
    // A page needs at least one section, so with none picked nothing is written and the editor
    // stays open.
    if (list.empty()) return;
    std::int64_t shown = 0;
    if (const auto edited = presentation->editingPage.get()) {
        shown = edited->rawValue;
        // The title passed is the one the page already shows, so only the symbol is meant to
        // change here.
        model->renamePage(shown, islandPageTitle(*model, shown), symbol.get());
        model->setSections(list, shown);
    } else {
        // The name is chosen before the page exists, so the new page is not counted among those
        // already taken.
        shown = model->addPage(suggestedName(), symbol.get(), list);
    }
    // Comes last, because a new page's id is known, and the page can be shown, only after the
    // model has added it.
    presentation->selectPage(IslandExpandedPage(shown));
}

void IslandPageEditor::cancel() const {
    // Shows the page the island shows when it still exists, else the default, else the first: the editor closes.
    presentation->pageLibraryDidChange();
}

// Closes one layer at a time: with the question open the first exit command takes that away and
// keeps the editor, and the next one leaves the editor.
void IslandPageEditor::handleExitCommand() const {
    if (presentation->isConfirmingPageDeletion.get()) {
        setConfirmingDeletion(false);
        return;
    }
    cancel();
}

void IslandPageEditor::setConfirmingDeletion(bool confirming) const {
    // Written only on a change, so closing a question that is already closed sets nothing on the
    // observed presentation.
    if (presentation->isConfirmingPageDeletion.get() != confirming) presentation->isConfirmingPageDeletion = confirming;
}

// The page's id is carried by value, so the later step doesn't depend on what is being edited by
// then. The presentation is held weakly: if it has gone before the next turn, nothing is deleted.
void IslandPageEditor::deleteConfirmed(std::int64_t page) const {
    setConfirmingDeletion(false);
    // The popover closes first; the deletion, which closes the editor, waits for the next turn.
    MainQueue::shared().async([weak = std::weak_ptr<IslandPresentation>(presentation), page] {
        if (auto p = weak.lock()) p->deleteEditedPage(IslandExpandedPage(page));
    });
}

ui::View IslandPageEditor::mainArea(bool wide, double f) const {
    // The bindings outlive this call, so they share a copy of the editor instead of pointing at
    // this one.
    const auto self = std::make_shared<const IslandPageEditor>(*this);
    // Writes pass through setSymbol, so a pick in the row reaches the draft as well as the state.
    const ui::View icons = ui::View(IslandPageIconRow { ui::Binding<std::string>([self] { return self->symbol.get(); },
                                                                                 [self](std::string v) { self->setSymbol(v); }) })
                               .frame(ui::width(scaled(116, f)), ui::Alignment::leading);
    const ui::View contents = ui::View(IslandPageContentPicker {
        ui::Binding<std::vector<IslandPageSection>>([self] { return self->sections.get(); },
                                                    [self](std::vector<IslandPageSection> v) { self->setSections(v); }),
        contentChoices() });
    // Side by side, the contents take whatever width the icon column of 116 and the divider of 32
    // leave. Stacked, the divider becomes a strip 16 high between the two.
    if (wide)
        return ui::HStack(ui::VerticalAlignment::top, 0,
                          { icons,
                            ui::View(IslandPageEditorDivider { ui::Axis::vertical }).frame(ui::size(scaled(32, f), scaled(156, f))).offset(scaled(4, f), 0),
                            contents.padding(ui::Edge::leading, scaled(8, f)).frame(ui::maxWidth(ui::infinity), ui::Alignment::leading) });
    return ui::VStack(ui::HorizontalAlignment::leading, 0,
                      { icons, ui::View(IslandPageEditorDivider { ui::Axis::horizontal }).frame(ui::height(scaled(16, f))), contents });
}

ui::View IslandPageEditor::footer(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto self = std::make_shared<const IslandPageEditor>(*this);
    const auto edited = presentation->editingPage.get();
    // Decides three things below: the hint is shown, the save button is disabled and its key is
    // switched off.
    const bool empty = sections->empty();
    ui::Views items;
    // Only a stored page gets a Delete button; a page still being made has nothing to delete and
    // is left with Cancel.
    if (edited) {
        const std::int64_t page = edited->rawValue;
        const bool canDelete = model->pageLibrary->canDelete(page);
        const ui::View label = ui::HStack(ui::VerticalAlignment::center, scaled(4, f), { ui::Image::system("trash"), ui::Text("Delete") })
                                   .font(ui::Font::system(scaled(12, f), ui::Weight::medium))
                                   .foregroundStyle(islandAlertRed(env.get<ui::ColorSchemeKey>()));
        const ui::Binding<bool> confirming([self] { return self->presentation->isConfirmingPageDeletion.get(); },
                                           [self](bool shown) {
                                               // Only closing is taken from the popover, as when it
                                               // is dismissed from outside. Opening is left to the
                                               // Delete button.
                                               if (!shown) self->setConfirmingDeletion(false);
                                           });
        const ui::View question = IslandPageDeleteConfirmation { .pageName = islandPageTitle(*model, page),
                                                                 .canDelete = canDelete,
                                                                 .cancel = [self] { self->setConfirmingDeletion(false); },
                                                                 .remove = [self, page] { self->deleteConfirmed(page); } };
        items.push_back(ui::View(ui::Button(label, [self] { self->setConfirmingDeletion(true); }, ui::ButtonRole::destructive))
                            .environment<ui::ButtonStyleKey>(IslandHeaderButtonStyle())
                            .disabled(!canDelete)
                            .popover(confirming, ui::ArrowEdge::bottom, question)
                            .help(canDelete ? "Delete this page…" : "Keep at least one page")
                            .accessibilityLabel("Delete Page"));
    }
    if (empty)
        items.push_back(ui::Text("Select a section.").font(ui::Font::system(scaled(11, f))).foregroundStyle(ui::secondary).lineLimit(1));
    items.push_back(ui::Spacer());
    // A click on Cancel leaves the editor at once, while the key goes through handleExitCommand
    // and closes an open question first.
    items.push_back(ui::keyboardShortcut(ui::View(ui::Button("Cancel", [self] { self->cancel(); })).environment<ui::ButtonStyleKey>(IslandHeaderButtonStyle()),
                                         ui::KeyboardShortcut::cancelAction, [self] { self->handleExitCommand(); }));
    const auto save = [self] { self->save(); };
    // The shortcut gets its own condition, as it calls save by itself and not through the button.
    items.push_back(ui::keyboardShortcut(ui::View(ui::Button(edited ? "Save" : "Create", save))
                                             .environment<ui::ButtonStyleKey>(IslandPageEditorPrimaryButtonStyle::style())
                                             .disabled(empty),
                                         ui::KeyboardShortcut::defaultAction, save, !empty));
    return ui::HStack(ui::VerticalAlignment::center, scaled(8, f), std::move(items));
}

ui::View IslandPageEditor::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto self = std::make_shared<const IslandPageEditor>(*this);
    // Made here and not in the reader, for the same reason as the two arrangements below.
    const ui::View foot = footer(env);
    // Both arrangements are made here: the reader builds its content later, where copying the editor would
    // not reach its state.
    const ui::View wide = mainArea(true, f), narrow = mainArea(false, f);
    // The width tested is that of the whole editor, before the 20 points of padding on either
    // side. The finished views are captured by value, so a resize merely picks one of the two.
    return ui::GeometryReader([f, wide, narrow, foot](const ui::GeometryProxy& proxy) {
               return ui::VStack(ui::HorizontalAlignment::leading, 0,
                                 { (isWide(proxy.size().width, f) ? wide : narrow).offset(0, scaled(-4, f)), ui::Spacer(scaled(10, f)), foot })
                   .padding(EdgeInsets { scaled(10, f), scaled(20, f), scaled(10, f), scaled(20, f) })
                   .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::topLeading);
           })
        .accessibilityLabel(presentation->editingPage.get() ? "Page settings" : "New page")
        .onAppear([self] { self->restoreEditingState(); })
        .onExitCommand([self] { self->handleExitCommand(); })
        .observe(*model)
        .observe(*presentation);
}

}
