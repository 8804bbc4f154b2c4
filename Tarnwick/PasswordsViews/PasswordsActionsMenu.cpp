/*
 * Draws the password actions menu, one page at a time, and passes clean-up choices to the vault.
 * The page state selects what body builds, and the rows are made from the vault's current values
 * on each build. A clean-up starts on the cleanup, replace or choose page and goes through
 * runCleanUp, whose callback closes the menu, returns to the cleanup page or stores an error. The
 * selection and the error are shared between pages, so they are reset when clean-up is entered
 * from the actions page and when the import review changes.
 */
#include "Tarnwick/PasswordsViews/PasswordsActionsMenu.hpp"

#include "Foundation/Text.hpp"
#include "Foundation/TextFormat.hpp"
#include "Tarnwick/IslandContent/IslandColors.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Passwords/PasswordVault.hpp"
#include "Tarnwick/PasswordsViews/PasswordsImportAction.hpp"
#include "Tarnwick/PasswordsViews/PasswordsPaneView.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

using MenuPage = PasswordsActionsMenu::Page;

// A count of 0 leaves the number out, which is what rows without a count pass. With 12 the row
// ends in a grey "12", set in equal-width digits.
ui::View menuActionRow(const std::string& title, const std::string& symbol, std::size_t count, std::function<void()> action,
                       double f) {
    ui::Views parts { ui::HStack(ui::VerticalAlignment::center, scaled(6, f), { ui::Image::system(symbol), ui::Text(title) }),
                      ui::Spacer(scaled(4, f)) };
    if (count >= 1)
        parts.push_back(ui::Text(text::integerText(static_cast<long long>(count), 1))
                            .foregroundStyle(ui::secondary)
                            .font(ui::Font::system(scaled(12, f)).monospacedDigit()));
    // The row is stretched to full width before its content shape is set, so the gap between title
    // and count takes clicks as well.
    const ui::View label = ui::HStack(ui::VerticalAlignment::center, parts)
                               .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading)
                               .padding(scaled(5, f))
                               .contentShape(ui::Rectangle());
    return ui::Button(label, std::move(action))
        .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
        .font(ui::Font::system(scaled(12, f)));
}

ui::View menuDivider() { return ui::Rectangle().fill(ui::primary.opacity(0.12)).frame(ui::maxWidth(ui::infinity).height(0.5)); }

// The width stays flexible while the height follows the text, so long sentences wrap instead of
// being cut off.
ui::View wrapping(ui::View text) { return text.fixedSize(false, true); }

// Gives an empty view while nothing is being saved, so callers can place it in a row without a
// condition.
ui::View savingIndicator(const PasswordVault& vault) {
    if (!vault.isSavingChanges.get()) return ui::View();
    return islandScaledControl(ui::View(ui::ProgressView {}).environment<ui::ControlSizeKey>(ui::ControlSize::small));
}

ui::View smallControls(ui::View content) { return content.environment<ui::ControlSizeKey>(ui::ControlSize::small); }

}  // namespace

// An import time wins over the other cases. Without one, a stored vault reads "Unlock to view" and
// no stored vault reads "Not imported". The template has month, day, hour and minute but no year;
// the actions page puts the full date in the tooltip.
std::string PasswordsActionsMenu::refreshedText(const PasswordVault& v) {
    if (const auto& at = v.importedAt.get()) return text::DateFormatter::withTemplate("MMMdjmm").string(*at);
    return v.hasStoredVault.get() ? "Unlock to view" : "Not imported";
}

// Moving to another page is reported to the vault as activity. The vault is used unchecked, which
// holds because body builds no page without one.
void PasswordsActionsMenu::show(Page next) const {
    page.set(next);
    vault->noteActivity();
}

// A clean-up belongs to one import review and is sent with that review's id. With no review there
// is nothing to act on, and the call ends quietly.
void PasswordsActionsMenu::runCleanUp(VaultImportCleanupAction action) const {
    const auto review = vault->importReview.get();
    if (!review) return;
    // The callback gets copies and bindings instead of this object, because the menu value that
    // started the clean-up may be gone by the time the answer comes.
    PasswordVault* v = vault;
    auto close = dismiss;
    auto pageState = page.binding();
    auto errorState = reviewError.binding();
    v->cleanUp(review->id, std::move(action), [v, close, pageState, errorState](bool cleaned) {
        if (cleaned) {
            // Success has two outcomes. If the vault no longer has a review, nothing is left to
            // decide and the menu closes; if a review remains, the user is taken to the cleanup
            // page to continue, for instance after removing only some of the copies.
            if (!v->importReview.get()) {
                if (close) close();
            } else {
                pageState.set(Page::cleanup);
            }
            return;
        }
        // On failure the page stays as it is, so the choice can be tried again with the message in
        // view. The vault's own error is preferred, and the fixed text is used when it has none.
        errorState.set(v->lastError.get() ? *v->lastError.get() : std::string(cleanUpFallbackError));
    });
}

// The spoken label names the destination, while the visible title names the page being left. Only
// the actions and cleanup pages are used as destinations, so one comparison is enough to choose
// the wording.
ui::View PasswordsActionsMenu::backButton(const std::string& title, Page to, const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    // The button keeps its own copy of the menu, because its action runs after this call has
    // returned. This relies on copies of the view sharing the same page state; otherwise show()
    // would change a page nobody draws.
    const auto self = std::make_shared<const PasswordsActionsMenu>(*this);
    const ui::View label = ui::HStack(ui::VerticalAlignment::center, scaled(6, f), { ui::Image::system("chevron.left"), ui::Text(title) })
                               .font(ui::Font::system(scaled(12, f), ui::Weight::medium))
                               .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading)
                               .padding(scaled(5, f))
                               .contentShape(ui::Rectangle());
    return ui::Button(label, [self, to] { self->show(to); })
        .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
        .accessibilityLabel(to == Page::actions ? "Back to password actions" : "Back to password cleanup");
}

// Gives an empty view until an error is stored. The cleanup, replace and choose pages include it,
// so a failed clean-up shows its message on the page where it was started.
ui::View PasswordsActionsMenu::errorText(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    if (!reviewError.get()) return ui::View();
    return wrapping(ui::Text(*reviewError.get())
                        .font(ui::Font::system(scaled(11, f)))
                        .foregroundStyle(islandAlertRed(env.get<ui::ColorSchemeKey>())));
}

// A practice vault loses the rows for importing, opening the Passwords app and removing the copy,
// and its refresh row stays visible but disabled. Whether the vault is busy is read once per build
// and applied to the rows that would start vault work.
ui::View PasswordsActionsMenu::actionsPage(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto self = std::make_shared<const PasswordsActionsMenu>(*this);
    PasswordVault* v = vault;
    const bool busy = v->isBusy();
    const bool practice = v->isPracticeVault();
    ui::Views rows;
    if (!practice) {
        // Exports reach this desktop as files.
        auto close = dismiss;
        // The menu closes before the file chooser opens. The close handler is optional, so it is
        // tested before it is called, here and in the other rows.
        rows.push_back(menuActionRow("Import…", "tray.and.arrow.down", 0, [close, v] {
                           if (close) close();
                           choosePasswordsExportFile(*v);
                       }, f)
                           .disabled(busy)
                           .help("Bring in a CSV or JSON export from your password manager"));
    }
    rows.push_back(menuActionRow("Refresh from Passwords…", "arrow.clockwise", 0, [self] { self->show(Page::refresh); }, f)
                       .disabled(busy || practice));
    ui::View value = ui::Text(refreshedText(*v));
    if (const auto& at = v->importedAt.get()) value = value.help(formatDate(*at, DateStyle::fullStyle, DateStyle::shortStyle));
    rows.push_back(ui::HStack(ui::VerticalAlignment::firstTextBaseline, scaled(8, f), { ui::Text("Last refreshed"), ui::Spacer(0), value })
                       .font(ui::Font::system(scaled(10, f)))
                       .foregroundStyle(ui::secondary)
                       .lineLimit(1)
                       .padding(EdgeInsets { scaled(1, f), scaled(5, f), scaled(5, f), scaled(5, f) }));
    const auto selected = selectedIDs.binding();
    const auto error = reviewError.binding();
    // The number is the count of older copies, but zero does not disable the row; a locked vault,
    // a missing review or a busy vault does. Selection and error are cleared before the page is
    // shown, so nothing from an earlier visit appears on it.
    rows.push_back(menuActionRow("Clean Up Passwords…", "square.on.square", v->olderCopies().size(),
                                 [self, selected, error] {
                                     selected.set({});
                                     error.set(std::nullopt);
                                     self->show(Page::cleanup);
                                 }, f)
                       .disabled(!v->isUnlocked.get() || !v->importReview.get() || busy)
                       .help(v->isUnlocked.get() ? "Remove duplicate or older Island copies" : "Unlock passwords to clean up older copies"));
    if (!practice) {
        auto close = dismiss;
        rows.push_back(menuActionRow("Open Passwords App", "arrow.up.forward.app", 0, [close] {
            if (close) close();
            PasswordsPaneView::openPasswordsApp();
        }, f));
    }
    // Removal is offered only when there is a stored copy to remove. The row closes the menu and
    // then calls the handler it was given; it deletes nothing itself.
    if (v->hasStoredVault.get() && !practice) {
        rows.push_back(menuDivider().padding(ui::Edge::vertical, scaled(4, f)));
        auto close = dismiss;
        auto remove = removeCopy;
        rows.push_back(menuActionRow("Remove Copy from Island…", "minus.circle", 0, [close, remove] {
                           if (close) close();
                           if (remove) remove();
                       }, f)
                           .disabled(busy));
    }
    return ui::VStack(ui::HorizontalAlignment::leading, scaled(2, f), rows);
}

// This page only gives instructions: the export is made in the Passwords app, and the one action
// here closes the menu and opens that app. The vault is not touched.
ui::View PasswordsActionsMenu::refreshPage(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    auto close = dismiss;
    return ui::VStack(ui::HorizontalAlignment::leading, scaled(10, f),
                      { backButton("Refresh from Passwords", Page::actions, env),
                        ui::VStack(ui::HorizontalAlignment::leading, scaled(6, f),
                                   { wrapping(ui::Text("In Passwords, choose:").foregroundStyle(ui::secondary)),
                                     wrapping(ui::Text("File › Export All Items to App…").font(ui::Font::system(scaled(12, f), ui::Weight::medium))),
                                     wrapping(ui::Text("Choose tarnwick, then confirm with your login password.").foregroundStyle(ui::secondary)),
                                     wrapping(ui::Text("Matching accounts will be updated. You can remove older copies in Clean Up Passwords.")
                                                  .foregroundStyle(ui::secondary)) })
                            .font(ui::Font::system(scaled(12, f)))
                            .padding(ui::Edge::horizontal, scaled(5, f)),
                        menuDivider(),
                        menuActionRow("Open Passwords", "arrow.up.forward.app", 0, [close] {
                            if (close) close();
                            PasswordsPaneView::openPasswordsApp();
                        }, f) });
}

ui::View PasswordsActionsMenu::cleanupPage(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto self = std::make_shared<const PasswordsActionsMenu>(*this);
    PasswordVault* v = vault;
    const bool busy = v->isBusy();
    const std::size_t older = v->olderCopies().size();
    // The subtraction is unsigned and depends on the older copies being part of the items. With
    // 120 items and 20 older copies the latest import has 100. The duplicates are a separate count
    // that the vault keeps.
    const std::size_t latest = v->items.get().size() - older;
    const std::size_t duplicates = v->duplicateItemIDs.get().size();
    ui::Views rows { backButton("Clean Up Passwords", Page::actions, env),
                     ui::Text(std::to_string(latest) + " items in your latest import.")
                         .font(ui::Font::system(scaled(12, f)))
                         .foregroundStyle(ui::secondary) };
    // The prominent button exists only when there is something to remove, and it starts the
    // clean-up at once without a confirming page. Otherwise a line of text takes its place.
    if (duplicates > 0) {
        rows.push_back(ui::Button("Remove " + std::to_string(duplicates) + " Duplicates",
                                  [self] { self->runCleanUp(VaultImportCleanupAction::duplicates()); })
                           .environment<ui::ButtonStyleKey>(ui::buttonStyle::borderedProminent())
                           .disabled(busy));
        rows.push_back(wrapping(ui::Text("Keeps the latest imported copy of each matching account.")
                                    .font(ui::Font::system(scaled(11, f)))
                                    .foregroundStyle(ui::secondary)));
    } else {
        rows.push_back(ui::Text("No matching duplicates found.").font(ui::Font::system(scaled(12, f))).foregroundStyle(ui::secondary));
    }
    rows.push_back(menuDivider());
    const auto selected = selectedIDs.binding();
    // Keeping only the latest import is disabled when that import is empty, since it would leave
    // no items at all. The row itself just opens the replace page, where the removal is confirmed.
    rows.push_back(ui::VStack(ui::HorizontalAlignment::leading, scaled(2, f),
                              { menuActionRow("Keep Latest Import Only…", "arrow.triangle.2.circlepath", 0,
                                              [self] { self->show(Page::replace); }, f)
                                    .disabled(busy || latest == 0),
                                menuActionRow("Choose Items…", "checklist", 0,
                                              [self, selected, v] {
                                                  // The choose page opens with the known duplicates
                                                  // already ticked, as a starting point that the user
                                                  // can change. The selection is set before the page
                                                  // switches, so the first build already shows the
                                                  // ticks.
                                                  selected.set(v->duplicateItemIDs.get());
                                                  self->show(Page::choose);
                                              }, f)
                                    .disabled(busy) }));
    rows.push_back(errorText(env));
    auto close = dismiss;
    rows.push_back(ui::HStack(ui::VerticalAlignment::center,
                              { savingIndicator(*v), ui::Spacer(), smallControls(ui::Button("Done", [close] {
                                    if (close) close();
                                })) }));
    return ui::VStack(ui::HorizontalAlignment::leading, scaled(10, f), rows).padding(scaled(5, f));
}

// This is the confirming step for keeping only the latest import. The counts are worked out as on
// the cleanup page, so 120 items with 20 older copies read "Keep the 100 items" and "remove 20
// older copies". Cancel returns to the cleanup page and changes nothing in the vault.
ui::View PasswordsActionsMenu::replacePage(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto self = std::make_shared<const PasswordsActionsMenu>(*this);
    PasswordVault* v = vault;
    const std::size_t older = v->olderCopies().size();
    const std::size_t latest = v->items.get().size() - older;
    const auto pageState = page.binding();
    return ui::VStack(
               ui::HorizontalAlignment::leading, scaled(12, f),
               { backButton("Keep Latest Import Only", Page::cleanup, env),
                 wrapping(ui::Text("Keep the " + std::to_string(latest) + " items you just imported and remove " + std::to_string(older) +
                                   " older copies from the Island.")
                              .font(ui::Font::system(scaled(12, f)))),
                 wrapping(ui::Text("Choose this after exporting all items from Passwords. Your Apple Passwords data stays unchanged.")
                              .font(ui::Font::system(scaled(11, f)))
                              .foregroundStyle(ui::secondary)),
                 errorText(env), menuDivider(),
                 smallControls(ui::HStack(ui::VerticalAlignment::center,
                                          { ui::Button("Cancel", [pageState] { pageState.set(Page::cleanup); }), ui::Spacer(),
                                            ui::Button("Keep " + std::to_string(latest) + " Items",
                                                       [self] { self->runCleanUp(VaultImportCleanupAction::latestImportOnly()); },
                                                       ui::ButtonRole::destructive) }))
                     .disabled(v->isBusy() || latest == 0) })
        .padding(scaled(5, f));
}

ui::View PasswordsActionsMenu::choosePage(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto self = std::make_shared<const PasswordsActionsMenu>(*this);
    PasswordVault* v = vault;
    const bool busy = v->isBusy();
    const auto older = v->olderCopies();
    const auto selected = selectedIDs.binding();
    const auto pageState = page.binding();
    // The ids are gathered once per build and copied into the Select All action, which replaces
    // the selection with the whole set instead of adding to it.
    std::set<std::string> allOlder;
    for (const auto& item : older) allOlder.insert(item.id);
    ui::Views toggles;
    for (const auto& item : older) {
        const std::string id = item.id;
        ui::Views lines { ui::Text(item.title).font(ui::Font::system(scaled(12, f), ui::Weight::medium)).lineLimit(1) };
        // The second line is the account name if there is one, else the main host. An item with
        // neither gets only its title.
        if (auto second = item.accountName() ? item.accountName() : item.primaryHost())
            lines.push_back(ui::Text(*second).font(ui::Font::system(scaled(11, f))).foregroundStyle(ui::secondary).lineLimit(1));
        // Each checkbox has no state of its own: it is ticked when its id is in the shared set. A
        // change copies the set, edits the copy and stores it back, so unticking a in {a, b}
        // stores {b}.
        ui::Binding<bool> ticked([selected, id] { return selected.get().count(id) > 0; },
                                 [selected, id, v](bool on) {
                                     auto ids = selected.get();
                                     if (on) ids.insert(id);
                                     else ids.erase(id);
                                     selected.set(ids);
                                     v->noteActivity();
                                 });
        // The item's id identifies the row, so a row stays tied to its item when others disappear
        // from the list.
        toggles.push_back(ui::HStack(ui::VerticalAlignment::center, scaled(6, f),
                                     { ui::Toggle { "", ticked, ui::ToggleStyle::checkbox },
                                       ui::VStack(ui::HorizontalAlignment::leading, scaled(2, f), lines)
                                           .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading) })
                              .accessibilityLabel(item.title)
                              .id(id));
    }
    // This number serves both the "selected" text and the remove button, which is disabled at 0.
    // With three ids ticked the button reads "Remove Selected (3)".
    const std::size_t count = selectedIDs.get().size();
    return ui::VStack(
               ui::HorizontalAlignment::leading, scaled(10, f),
               { backButton("Choose Older Copies", Page::cleanup, env),
                 ui::Text("Select older copies to remove from the Island.").font(ui::Font::system(scaled(12, f))).foregroundStyle(ui::secondary),
                 smallControls(ui::HStack(ui::VerticalAlignment::center,
                                          { ui::Button("Select All", [selected, allOlder, v] {
                                                selected.set(allOlder);
                                                v->noteActivity();
                                            }),
                                            ui::Button("Clear Selection", [selected, v] {
                                                selected.set({});
                                                v->noteActivity();
                                            }),
                                            ui::Spacer(), ui::Text(std::to_string(count) + " selected").foregroundStyle(ui::secondary) }))
                     .font(ui::Font::system(scaled(11, f)))
                     .disabled(busy),
                 ui::View(ui::ScrollView { .content = ui::VStack(ui::HorizontalAlignment::leading, scaled(8, f), toggles)
                                                          .padding(ui::Edge::vertical, scaled(3, f)) })
                     .frame(ui::height(scaled(listHeight(older.size()), f)))
                     .disabled(busy),
                 errorText(env), menuDivider(),
                 smallControls(ui::HStack(ui::VerticalAlignment::center,
                                          { ui::Button("Cancel", [pageState] { pageState.set(Page::cleanup); }), ui::Spacer(scaled(8, f)),
                                            savingIndicator(*v),
                                            ui::Button("Remove Selected (" + std::to_string(count) + ")",
                                                       [self, selected] {
                                                           // The selection is read through the binding when the
                                                           // button is pressed, so the clean-up gets the ticks
                                                           // as they are then and not as they were when the
                                                           // page was built.
                                                           self->runCleanUp(VaultImportCleanupAction::selected(selected.get()));
                                                       },
                                                       ui::ButtonRole::destructive)
                                                .disabled(count == 0) }))
                     .disabled(busy || !v->importReview.get()) })
        .padding(scaled(5, f));
}

ui::View PasswordsActionsMenu::body(const ui::Environment& env) const {
    // The page builders use the vault without checking it, so this test has to stay ahead of them.
    if (!vault) return ui::View();
    const double f = env.get<IslandLayoutScaleKey>().factor;
    ui::View content;
    // Only the current page is built, so the counts and lists of the others cost nothing while
    // they are hidden.
    switch (page.get()) {
    case Page::actions: content = actionsPage(env); break;
    case Page::refresh: content = refreshPage(env); break;
    case Page::cleanup: content = cleanupPage(env); break;
    case Page::replace: content = replacePage(env); break;
    case Page::choose: content = choosePage(env); break;
    }
    auto close = dismiss;
    const auto selected = selectedIDs.binding();
    const auto error = reviewError.binding();
    const auto& review = vault->importReview.get();
    // The width is chosen per page and then scaled, so the menu can change size as the user moves
    // through it. The change handler watches the review's id, with no review as a value of its
    // own. When a review starts, ends or is replaced, the ticked ids and the error belong to the
    // old one and are dropped.
    return content.padding(scaled(9, f))
        .frame(ui::width(scaled(width(page.get()), f)))
        .onExitCommand([close] {
            if (close) close();
        })
        .onChange(review ? std::optional<std::string>(review->id.uuidString()) : std::nullopt, [selected, error] {
            selected.set({});
            error.set(std::nullopt);
        })
        .observe(*vault);
}

}
