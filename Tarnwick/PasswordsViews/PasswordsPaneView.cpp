/*
 * Builds the views of the passwords pane and drives the vault from them. Each pass of body asks
 * content() which state to show and hands it to the matching builder, whose buttons call back into
 * the pane's operations. When the pane appears, the stored state is refreshed first, and only then
 * may an automatic unlock follow, at once or after a pause. A shared Appearance object ties that
 * delayed work to one showing of the pane, so work that finishes late can tell that the pane has
 * gone. Locking and disappearing each clear what was revealed or copied.
 */
#include "Tarnwick/PasswordsViews/PasswordsPaneView.hpp"

#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/IslandContent/IslandColors.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tarnwick/Passwords/OwnerPasswordSheet.hpp"
#include "Tarnwick/Passwords/PasswordVault.hpp"
#include "Tarnwick/PasswordsViews/OwnerPasswordSheetView.hpp"
#include "Tarnwick/PasswordsViews/PasswordWebsiteIcon.hpp"
#include "Tarnwick/PasswordsViews/PasswordsImportAction.hpp"
#include "UI/UI.hpp"
#include "UI/ViewTask.hpp"

namespace tarnwick {

namespace {

// Checked twice on the way to an automatic unlock: when the refresh reports back and again after
// the pause. A practice vault is never unlocked this way, only through the button.
bool paneMayUnlockByItself(const PasswordVault& v) {
    return v.hasStoredVault.get() && !v.isUnlocked.get() && !v.isBusy() && !v.isPracticeVault();
}

// The appearance is taken by value, so the coroutine keeps its own share and can still read the
// flag after the view has dropped its pointer.
Task<void> unlockAfterPanePause(std::shared_ptr<PasswordsPaneView::Appearance> appearance, PasswordVault* vault) {
    const bool slept = co_await sleep(PasswordsPaneView::unlockPause);
    // Sleep returning false ends the task without unlocking. After a full pause the vault is
    // tested again, because it may have changed meanwhile: if the user pressed Unlock and it is
    // already open, no second request is made.
    if (!slept || !appearance->shown || !paneMayUnlockByItself(*vault)) co_return;
    vault->unlock();
}

Task<void> tickPasswordsPaneClock(ui::Binding<Date> now) {
    // Set before the first sleep, so the rows don't spend their first second on the date stored
    // when the state was created.
    now.set(Date::now());
    for (;;) {
        const bool slept = co_await sleep(1);
        if (!slept) co_return;
        now.set(Date::now());
    }
}

ui::Animation paneExpansionAnimation() {
    // Both control points have height 1.0, so the movement starts fast and settles gently.
    return ui::Animation::timingCurve(0.33, 1.0, 0.68, 1.0, PasswordsPaneView::expansionDuration);
}

ui::View paneStatusMessage(const std::string& symbol, const std::string& title, const std::optional<std::string>& detail,
                           double f) {
    ui::Views rows { ui::Image::system(symbol).font(ui::Font::system(scaled(24, f), ui::Weight::medium)).foregroundStyle(ui::secondary),
                     ui::Text(title).font(ui::Font::system(scaled(13, f), ui::Weight::semibold)) };
    // Without a detail the message is just symbol and title, as in the no-matches state.
    if (detail)
        rows.push_back(ui::Text(*detail)
                           .font(ui::Font::system(scaled(11, f)))
                           .foregroundStyle(ui::secondary)
                           .multilineTextAlignment(ui::TextAlignment::center));
    return ui::VStack(ui::HorizontalAlignment::center, scaled(8, f), rows)
        .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity));
}

ui::View plainButton(ui::View label, std::function<void()> action) {
    return ui::Button(std::move(label), std::move(action)).environment<ui::ButtonStyleKey>(ui::buttonStyle::plain());
}

}  // namespace

// The order of the tests decides the result. An import hides every other state. A closed vault is
// locked only if something is stored; otherwise it counts as empty, which leads to the import
// instructions. Emptiness is tested before the filter, so an open vault with 0 items gives empty
// whatever the query, while one with 12 items and a query matching none gives noMatches.
PasswordsPaneView::Content PasswordsPaneView::content(const PasswordVault& v, std::string_view query) {
    if (v.isImporting.get()) return Content::importing;
    if (!v.isUnlocked.get()) return v.hasStoredVault.get() ? Content::locked : Content::empty;
    if (v.items.get().empty()) return Content::empty;
    return v.filteredItems(query).empty() ? Content::noMatches : Content::list;
}

std::string PasswordsPaneView::searchPrompt(std::size_t itemCount) { return "Search " + std::to_string(itemCount) + " items"; }

void PasswordsPaneView::openPasswordsApp() {
    auto* workspace = platform::workspace();
    if (!workspace) return;
    // Not found: nothing happens and nothing is said.
    if (auto url = workspace->urlForApplication("com.apple.Passwords"))
        workspace->openApplication(*url, platform::OpenConfiguration {});
}

// Focus goes back to the field so the user can type a new query straight away. The changed text
// also triggers the activity note attached in body.
void PasswordsPaneView::clearSearch() const {
    search.set("");
    searchFocused.set(true);
}

void PasswordsPaneView::focusSearch() const { searchFocused.set(true); }

// An explicit request, so it skips the conditions that limit the automatic unlock.
void PasswordsPaneView::startUnlock() const {
    if (vault) vault->unlock();
}

// isExpanded is the row's state before the click: true closes it, false opens it. One ID holds the
// open row, so opening B while A is open closes A in the same animation.
void PasswordsPaneView::toggleExpansion(const VaultItem& item, bool isExpanded) const {
    ui::withAnimation(paneExpansionAnimation(), [&] {
        expandedID.set(isExpanded ? std::nullopt : std::optional<std::string>(item.id));
        // Only openings in a practice vault are counted; closing a row leaves the number alone.
        if (!isExpanded && vault->isPracticeVault()) vault->practiceOpenedCount = vault->practiceOpenedCount.get() + 1;
        // A value revealed in one row must not still be showing when that row is opened again, so
        // this is cleared in both directions.
        revealedID.set(std::nullopt);
        // The running task is cancelled before its handle is dropped, and the copied mark is
        // cleared here directly instead of being left to that task.
        if (copyFeedbackTask.get()) copyFeedbackTask.get()->cancel();
        copyFeedbackTask.set(std::nullopt);
        copiedKey.set(std::nullopt);
    });
    vault->noteActivity();
}

void PasswordsPaneView::unlockOnAppear(bool reduceMotion) const {
    if (!vault) return;
    // Every showing gets a new object. If the pane closes and reopens before an old refresh
    // answers, the old callback still sees its own flag as false and does nothing.
    auto shown = std::make_shared<Appearance>();
    // Stored before the refresh starts, so resetOnDisappear can find it however early or late the
    // callback runs.
    appearance.set(shown);
    PasswordVault* v = vault;
    // The callback holds the shared flag and the vault pointer but not the view, so the vault has
    // to outlive it.
    v->refreshStoredState([shown, v, reduceMotion] {
        if (!shown->shown || !paneMayUnlockByItself(*v)) return;
        // With reduced motion there is no pause before the unlock.
        if (reduceMotion) {
            v->unlock();
            return;
        }
        // The task is kept in the appearance so that disappearing can cancel it during the pause.
        shown->pause = unlockAfterPanePause(shown, v);
    });
}

// Runs when the vault goes from unlocked to locked while the pane is in place. The open row and
// the query are dropped too, so the next unlock starts from the full, collapsed list. The
// appearance stays, since the pane is still shown.
void PasswordsPaneView::resetForLockedVault() const {
    expandedID.set(std::nullopt);
    revealedID.set(std::nullopt);
    search.set("");
    if (copyFeedbackTask.get()) copyFeedbackTask.get()->cancel();
    copyFeedbackTask.set(std::nullopt);
    copiedKey.set(std::nullopt);
}

// Unlike the reset for a locked vault, this leaves the query and the expanded row as they are.
void PasswordsPaneView::resetOnDisappear() const {
    if (auto shown = appearance.get()) {
        // The flag goes down before the cancel, so a pause that resumes because of it already
        // finds the pane gone.
        shown->shown = false;
        if (shown->pause) shown->pause->cancel();
    }
    appearance.set(nullptr);
    revealedID.set(std::nullopt);
    if (copyFeedbackTask.get()) copyFeedbackTask.get()->cancel();
    copyFeedbackTask.set(std::nullopt);
    copiedKey.set(std::nullopt);
    // The sheet closes with the pane; the unlock it held ends as cancelled rather than waiting forever.
    if (ownerSheet && ownerSheet->pending.get()) ownerSheet->cancel();
}

// Reads the vault without a null test; body calls it only after making that check.
ui::View PasswordsPaneView::searchBar(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto focused = searchFocused.binding();
    // The prompt counts all items in the vault, not the current matches, so it doesn't change
    // while typing.
    ui::TextField field { searchPrompt(vault->items.get().size()), search.binding() };
    field.label = "Search passwords";
    // Focus runs both ways: setting searchFocused moves the cursor into the field, and the field
    // reports its own focus changes back.
    field.focus = ui::FocusBinding { [focused] { return focused.get(); }, [focused](bool on) { focused.set(on); } };
    ui::Views parts { ui::Image::system("magnifyingglass")
                          .font(ui::Font::system(scaled(12, f), ui::Weight::medium))
                          .foregroundStyle(ui::secondary),
                      ui::View(field).font(ui::Font::system(scaled(13, f))) };
    // Shared, never copied: a copied view's states would bind to whatever view is being placed then.
    const auto self = std::make_shared<const PasswordsPaneView>(*this);
    if (!search.get().empty())
        parts.push_back(plainButton(ui::Image::system("xmark.circle.fill").font(ui::Font::system(scaled(11, f))).foregroundStyle(ui::secondary),
                                    [self] { self->clearSearch(); })
                            .accessibilityLabel("Clear search"));
    // The glass ignores hits and the content shape makes the whole capsule tappable, so a tap
    // beside the text also focuses the field. The gesture is simultaneous so that it doesn't take
    // taps away from the clear button or the field.
    return ui::HStack(ui::VerticalAlignment::center, scaled(8, f), parts)
        .padding(ui::Edge::horizontal, scaled(15, f))
        .frame(ui::height(scaled(35, f)))
        .background(SteadyGlass { .cornerRadius = 20, .style = ui::GlassStyle::clear, .isInteractive = false, .strength = 1 }
                        .allowsHitTesting(false))
        .contentShape(ui::Capsule(ui::CornerStyle::continuous))
        .simultaneousGesture(ui::TapGesture(1).onEnded([self] { self->focusSearch(); }))
        .onAppear([self] { self->focusSearch(); });
}

ui::View PasswordsPaneView::lockedState(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    ui::Views rows { ui::Image::system("lock.fill").font(ui::Font::system(scaled(26, f), ui::Weight::medium)).foregroundStyle(ui::secondary),
                     ui::Text("Passwords are locked").font(ui::Font::system(scaled(14, f))) };
    if (const auto& error = vault->lastError.get())
        rows.push_back(ui::Text(*error)
                           .font(ui::Font::system(scaled(11, f)))
                           .foregroundStyle(ui::secondary)
                           .multilineTextAlignment(ui::TextAlignment::center)
                           .lineLimit(3));
    // Read once, so the label and the disabled state always agree. While authentication runs, the
    // button can't send another request.
    const bool authenticating = vault->isAuthenticating.get();
    // Shared, never copied: a copied view's states would bind to whatever view is being placed then.
    const auto self = std::make_shared<const PasswordsPaneView>(*this);
    rows.push_back(plainButton(primaryCapsuleLabel("key.fill", authenticating ? "Unlocking…" : "Unlock"), [self] { self->startUnlock(); })
                       .disabled(authenticating));
    return ui::VStack(ui::HorizontalAlignment::center, scaled(10, f), rows).frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity));
}

// Reached both when nothing is stored and when an unlocked vault holds no items.
ui::View PasswordsPaneView::emptyState(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    ui::Views rows {
        ui::Image::system("key.horizontal.fill").font(ui::Font::system(scaled(26, f), ui::Weight::medium)).foregroundStyle(ui::secondary),
        ui::Text("Bring your passwords into the island").font(ui::Font::system(scaled(14, f))),
        ui::Text("In Passwords, choose File › Export All Items to App…, pick tarnwick, and confirm with your login password.")
            .font(ui::Font::system(scaled(12, f)))
            .foregroundStyle(ui::secondary)
            .fixedSize(false, true),
    };
    if (const auto& error = vault->lastError.get())
        rows.push_back(ui::Text(*error)
                           .font(ui::Font::system(scaled(11, f)))
                           .foregroundStyle(islandAlertRed(env.get<ui::ColorSchemeKey>()))
                           .lineLimit(3));
    ui::Views buttons { plainButton(primaryCapsuleLabel("arrow.up.forward.app", "Open Passwords"), [] { PasswordsPaneView::openPasswordsApp(); }) };
    // Linux password managers hand over their exports as files.
    if (!vault->isPracticeVault()) {
        // The button captures the vault pointer alone, as the import needs nothing from the view.
        PasswordVault* v = vault;
        buttons.push_back(plainButton(primaryCapsuleLabel("tray.and.arrow.down", "Import…"), [v] { choosePasswordsExportFile(*v); })
                              .disabled(vault->isBusy())
                              .help("Bring in a CSV or JSON export from your password manager"));
    }
    rows.push_back(ui::HStack(ui::VerticalAlignment::center, scaled(8, f), buttons).padding(ui::Edge::top, scaled(2, f)));
    rows.push_back(ui::Text("The island keeps an encrypted copy behind your login password. Passwords you change later need another export.")
                       .font(ui::Font::system(scaled(11, f)))
                       .foregroundStyle(ui::secondary)
                       .fixedSize(false, true));
    // The inner frame limits the column's width for readable lines; the outer one fills the pane
    // around it.
    return ui::VStack(ui::HorizontalAlignment::center, scaled(10, f), rows)
        .multilineTextAlignment(ui::TextAlignment::center)
        .frame(ui::maxWidth(scaled(320, f)))
        .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity));
}

ui::View PasswordsPaneView::itemList(const std::vector<VaultItem>& items, const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    ui::Views rows;
    if (const auto& summary = vault->importSummary.get())
        rows.push_back(ui::Text(*summary)
                           .font(ui::Font::system(scaled(10, f), ui::Weight::medium))
                           .foregroundStyle(ui::secondary)
                           .padding(ui::Edge::bottom, scaled(4, f)));
    // Read once, so all rows are built against the same moment.
    const Date shownNow = now.get();
    // The item's ID gives each row a stable identity while filtering shifts positions. With 3
    // items, only i = 2 counts as last.
    for (std::size_t i = 0; i < items.size(); ++i) rows.push_back(itemRow(items[i], i + 1 == items.size(), shownNow, env).id(items[i].id));
    const auto clock = now.binding();
    // The clock ticks only while the list is on screen.
    const ui::View list = ui::VStack(ui::HorizontalAlignment::leading, 0.0, rows)
                              .padding(ui::Edge::bottom, scaled(10, f))
                              .task([clock] { return tickPasswordsPaneClock(clock); });
    // Used as a mask: black keeps the list visible, and the strip running to clear fades out its
    // lower edge.
    const ui::View fade = ui::VStack(0.0, { ui::Rectangle().fill(ui::Color::black),
                                            ui::View(ui::LinearGradient { ui::Gradient::colors({ ui::Color::black, ui::Color::clear }) })
                                                .frame(ui::height(scaled(22, f))) });
    return ui::View(ui::ScrollView { .content = list }).padding(ui::Edge::bottom, -scaled(14, f)).mask(fade);
}

// The list is filtered again here with the same query that content() tested, so itemList receives
// at least one item.
ui::View PasswordsPaneView::paneContent(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    switch (content(*vault, search.get())) {
    case Content::importing:
        return paneStatusMessage("arrow.down.circle", "Importing passwords…", std::string("Reading the export you chose."), f);
    case Content::locked: return lockedState(env);
    case Content::empty: return emptyState(env);
    case Content::list: return itemList(vault->filteredItems(search.get()), env);
    case Content::noMatches: return paneStatusMessage("magnifyingglass", "No matches", std::nullopt, f);
    }
    return ui::View();
}

ui::View PasswordsPaneView::body(const ui::Environment& env) const {
    if (!vault) return ui::View();
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool reduceMotion = env.get<ui::ReduceMotionKey>();
    ui::Views rows;
    // The bar depends on the vault's items, not on the matches, so it stays in place when a query
    // finds nothing and can be corrected.
    if (vault->isUnlocked.get() && !vault->items.get().empty()) rows.push_back(searchBar(env));
    rows.push_back(paneContent(env));
    // Shared, never copied: a copied view's states would bind to whatever view is being placed then.
    const auto self = std::make_shared<const PasswordsPaneView>(*this);
    PasswordVault* v = vault;
    ui::View pane = ui::VStack(ui::HorizontalAlignment::leading, scaled(8, f), rows)
                        .padding(ui::Edge::horizontal, scaled(14, f))
                        .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::topLeading)
                        .onAppear([self, reduceMotion] { self->unlockOnAppear(reduceMotion); })
                        .onChange(search.get(), [v] { v->noteActivity(); })
                        .onChange(vault->isUnlocked.get(), [self](bool, bool unlocked) {
                            if (!unlocked) self->resetForLockedVault();
                        })
                        .onDisappear([self] { self->resetOnDisappear(); })
                        .observe(*vault);
    if (ownerSheet && !vault->isPracticeVault()) {
        OwnerPasswordSheet* sheet = ownerSheet;
        // Whether the sheet shows is derived from the pending request, with no flag of its own.
        // Being set to false while a request is pending means the sheet was dismissed, so the
        // request is cancelled; if the request has already ended, nothing more happens.
        ui::Binding<bool> showing([sheet] { return sheet->pending.get().has_value(); },
                                  [sheet](bool on) {
                                      if (!on && sheet->pending.get()) sheet->cancel();
                                  });
        // The sheet's model is observed as well, so a request that arrives while the pane is up
        // makes the sheet appear.
        pane = pane.sheet(showing, OwnerPasswordSheetView { sheet }).observe(*sheet);
    }
    return pane;
}

}
