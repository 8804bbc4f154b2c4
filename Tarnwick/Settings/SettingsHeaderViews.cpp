/*
 * Builds two controls that each open a popover: the settings actions menu and the weather settings
 * chip. The menu's button toggles a popover whose content is either the list of rows or, once a
 * pending action is set, its confirmation. Rows for restoring, resetting and quitting only set
 * that pending action, and the confirming button then runs perform. The setup, lesson and install
 * rows close the popover first and act on the next turn. The menu keeps its open state in the view
 * and mirrors it to the presentation, while the weather chip keeps it on the presentation alone.
 */
#include "Tarnwick/Settings/SettingsHeaderViews.hpp"

#include <algorithm>

#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/Island/IslandHeaderViews.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/PagesCore/Tile.hpp"
#include "Tarnwick/Presentation/IslandControllerHooks.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Settings/SettingsControls.hpp"
#include "Tarnwick/Settings/WeatherSettingsPopover.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {
using Item = SettingsUtilitiesButton::Item;
using Pending = SettingsUtilitiesButton::PendingAction;

// The fixed look of one menu row. The destructive flag only picks the failure colour for the
// symbol; whether a row asks for confirmation is decided separately in popoverContent.
struct UtilityItemLook {
    const char* title;
    const char* symbol;
    bool destructive;
    const char* subtitle;
};

UtilityItemLook utilityLook(Item item) {
    switch (item) {
    case Item::restoreActions: return { "Restore Default Actions", "arrow.counterclockwise", true, "Replace your action tiles with the defaults" };
    case Item::learn: return { "Learn Your Island", "questionmark.circle", false, "Practice navigation or pick a lesson" };
    case Item::continueSetup: return { "Continue Setup", "play.circle", false, "Pick up where you left off" };
    case Item::runSetupAgain: return { "Run Setup Again", "sparkles", false, "Walk through setup from the start" };
    // The empty subtitle is a placeholder: popoverContent fills it from updateSubtitle, because
    // the text depends on the updater's current state.
    case Item::checkForUpdates: return { "Check for Updates", "arrow.down.circle", false, "" };
    case Item::resetDefaults: return { "Reset to Defaults", "arrow.counterclockwise", true, "Pages, widgets, actions and the top bar" };
    case Item::quit: return { "Quit tarnwick", "power", true, "Your settings are kept" };
    // popoverContent draws dividers itself before it asks for a look, so this case leaves the
    // switch and falls to the blank look below.
    case Item::divider: break;
    }
    return { "", "", false, "" };
}
}

// Each group between dividers holds at least one unconditional entry, so dividers never touch each
// other or end the list. With the layout section open, a stored step, no setup on screen and an
// update controller there are ten entries; with none of the optional ones there are seven.
std::vector<Item> SettingsUtilitiesButton::menuItems(const IslandPresentation& p, const std::optional<IslandSetupStep>& resume,
                                                     bool hasUpdateController) {
    std::vector<Item> items;
    if (p.settingsSection.get() == SettingsSection::layout) items.push_back(Item::restoreActions);
    items.push_back(Item::learn);
    // popoverContent dereferences the resume step for this entry without testing it again, so the
    // entry may only be listed when the step has a value.
    if (!p.setupStep.get() && resume) items.push_back(Item::continueSetup);
    items.push_back(Item::divider);
    items.push_back(Item::runSetupAgain);
    items.push_back(Item::divider);
    // The same holds here: the caller passes true only for an updater that exists, and the row's
    // code later uses that pointer unchecked.
    if (hasUpdateController) items.push_back(Item::checkForUpdates);
    items.push_back(Item::resetDefaults);
    items.push_back(Item::divider);
    items.push_back(Item::quit);
    return items;
}

std::string SettingsUtilitiesButton::updateSubtitle(const SettingsUpdates::State& state, const std::string& version) {
    switch (state.kind) {
    case SettingsUpdates::Kind::idle: return "You have version " + version;
    case SettingsUpdates::Kind::checking: return "Checking\u2026";
    case SettingsUpdates::Kind::upToDate: return "You\u2019re up to date \u00B7 version " + version;
    case SettingsUpdates::Kind::failed: return "Couldn\u2019t check. Click to try again.";
    case SettingsUpdates::Kind::available:
        return "Version " + state.offeredVersion + " is ready \u00B7 click to install";
    }
    return {};
}

// Gives the title, message and confirming button's label for an action. The message should be kept
// in step with what perform really changes, since it is what the user agrees to.
SettingsUtilitiesButton::Confirmation SettingsUtilitiesButton::confirmation(PendingAction action) {
    switch (action) {
    case Pending::restoreActions:
        return { "Restore Default Actions?", "This replaces your action tiles with the defaults and can't be undone.", "Restore" };
    case Pending::resetDefaults:
        return { "Reset to Defaults?",
                 "Your pages, widgets, action buttons, action dock and top bar go back to how a new install starts. "
                 "Appearance, connections and your data stay as they are. This can't be undone.",
                 "Reset" };
    case Pending::quit:
        return { "Quit tarnwick?", "The island disappears until you open tarnwick again. Your settings are kept.", "Quit" };
    }
    return { "", "", "" };
}

// Must run after the model's layout has been reset, because it compares each presentation with the
// page list as it is now. If the list is a and b, a presentation on c moves to the default page,
// while one on b stays where it is. Null entries are skipped.
void SettingsUtilitiesButton::returnRemovedPagesToDefault(const IslandViewModel& model,
                                                          const std::vector<std::shared_ptr<IslandPresentation>>& presentations) {
    const auto ids = model.pageIDs();
    for (const auto& p : presentations) {
        if (!p) continue;
        const auto old = p->expandedPage.get();
        if (std::find(ids.begin(), ids.end(), old.rawValue) != ids.end()) continue;
        // The assignment runs the page-change handling with the old page.
        p->expandedPage = IslandExpandedPage(model.defaultPageID());
    }
}

// Runs the confirmed action at once for restoring and resetting, but puts quitting off to the next
// turn. The caller has already cleared the pending action and asked the popover to close.
void SettingsUtilitiesButton::perform(PendingAction action, IslandViewModel& model) {
    switch (action) {
    case Pending::restoreActions:
        model.tiles = Tile::defaultTiles();
        // Saving comes after the assignment so that the default tiles are the ones written, not
        // those they replace.
        model.saveTiles();
        return;
    case Pending::resetDefaults:
        // While the model is practicing, a confirmed reset does nothing at all: neither the layout
        // nor any presentation's page changes.
        if (model.isPracticing()) return;
        model.resetLayoutToDefaults();
        // The hook may be unset, in which case the layout is still reset and no presentation is
        // moved.
        if (IslandControllerHooks::presentations) returnRemovedPagesToDefault(model, IslandControllerHooks::presentations());
        return;
    case Pending::quit:
        // Waiting a turn lets the confirming button's handler finish, including its request to
        // close the popover, before termination is asked for. The hook is tested when the turn
        // comes, not when it is scheduled.
        settingsRunNextTurn([] {
            if (SettingsShellHooks::requestTermination) SettingsShellHooks::requestTermination();
        });
        return;
    }
}

// Both forms of the popover are built here, and pendingAction chooses between them. Setting or
// clearing it swaps the content in place while the popover stays open.
ui::View SettingsUtilitiesButton::popoverContent(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto showing = isShowing.binding();
    const auto pending = pendingAction.binding();
    // An updater given to the button wins over the installed one. Both may be null, and then the
    // update row is left out and nothing is observed for it.
    SettingsUpdates* updates = updater ? updater : SettingsShellHooks::updates;
    // The row actions hold the presentation and model weakly, since they can run a turn later;
    // each locks its pointer when it runs and does nothing if the object has gone.
    std::weak_ptr<IslandPresentation> weakPresentation = presentation;
    std::weak_ptr<IslandViewModel> weakModel = model;
    const auto& palette = SettingsPalette::shared();

    // Closes the popover, then acts on the next turn so the popover is gone first.
    const auto closeThen = [showing](std::function<void()> action) {
        showing.set(false);
        settingsRunNextTurn(std::move(action));
    };

    ui::View content;
    if (const auto action = pendingAction.get()) {
        const Confirmation c = confirmation(*action);
        const Pending a = *action;
        // Cancel only clears the pending action, so the popover stays open and shows the menu
        // again. The confirming button clears it too, so the confirmation is not still waiting
        // when the popover next opens.
        const ui::View buttons = ui::HStack(ui::VerticalAlignment::center, scaled(8, f),
                                            {
                                                ui::View(ui::Button("Cancel", [pending] { pending.set(std::nullopt); }))
                                                    .environment<ui::ButtonStyleKey>(ui::buttonStyle::bordered()),
                                                ui::View(ui::Button(c.confirm,
                                                                    [pending, showing, weakModel, a] {
                                                                        pending.set(std::nullopt);
                                                                        showing.set(false);
                                                                        // The action was copied out of the state above
                                                                        // because the state is already cleared by the time
                                                                        // perform is called.
                                                                        if (auto m = weakModel.lock()) perform(a, *m);
                                                                    },
                                                                    ui::ButtonRole::destructive))
                                                    .environment<ui::ButtonStyleKey>(ui::buttonStyle::borderedProminent()),
                                            })
                                     .environment<ui::ControlSizeKey>(ui::ControlSize::small);
        content = ui::VStack(ui::HorizontalAlignment::center, scaled(11, f),
                             {
                                 ui::Image::system("exclamationmark.triangle.fill")
                                     .font(settingsFont(18, ui::Weight::semibold, f))
                                     .foregroundStyle(palette.failure.in(env)),
                                 ui::Text(c.title).font(settingsFont(13, ui::Weight::medium, f)).foregroundStyle(ui::primary),
                                 ui::Text(c.message)
                                     .font(settingsFont(12.5, ui::Weight::regular, f))
                                     .foregroundStyle(palette.secondaryText)
                                     .multilineTextAlignment(ui::TextAlignment::center)
                                     .fixedSize(false, true),
                                 buttons,
                             })
                      .padding(scaled(14, f));
    } else {
        // Read anew each time the menu is built, so the menu follows the stored step rather than
        // one kept from an earlier build.
        const auto resume = storedResumeStep(UserDefaults::standard());
        ui::Views rows { ui::Text("Settings Actions")
                             .font(settingsFont(12, ui::Weight::medium, f))
                             .foregroundStyle(palette.secondaryText)
                             .frame(ui::maxWidth(ui::infinity), ui::Alignment::center)
                             .padding(EdgeInsets { scaled(9, f), scaled(12, f), scaled(9, f), scaled(12, f) }) };
        // Counts dividers as well as buttons, so each row after the heading gets its own id,
        // starting at 1. The ids follow position, not item: the lesson row is 1 in most sections
        // but 2 in the layout section, where the restore row comes first.
        int index = 0;
        for (const Item item : menuItems(*presentation, resume, updates && updates->hasUpdateController())) {
            ++index;
            if (item == Item::divider) {
                rows.push_back(ui::View(SettingsPopoverDivider {}).id(std::size_t(index)));
                continue;
            }
            const UtilityItemLook look = utilityLook(item);
            // A string copy rather than the look's pointer, because the update row replaces it
            // with text made at run time.
            std::string subtitle = look.subtitle;
            std::function<void()> action;
            switch (item) {
            // These three only ask: they set the pending action and leave the popover open, so the
            // confirmation appears in the menu's place.
            case Item::restoreActions: action = [pending] { pending.set(Pending::restoreActions); }; break;
            case Item::resetDefaults: action = [pending] { pending.set(Pending::resetDefaults); }; break;
            case Item::quit: action = [pending] { pending.set(Pending::quit); }; break;
            case Item::learn:
                action = [closeThen, weakPresentation] {
                    closeThen([weakPresentation] {
                        if (auto p = weakPresentation.lock()) p->deferSetup();
                    });
                };
                break;
            case Item::continueSetup: {
                // Copied by value because resume is local to this call, while the action runs
                // after it has returned.
                const IslandSetupStep step = *resume;
                action = [closeThen, weakPresentation, step] {
                    closeThen([weakPresentation, step] {
                        if (auto p = weakPresentation.lock()) p->startSetup(step);
                    });
                };
                break;
            }
            case Item::runSetupAgain:
                action = [closeThen, weakPresentation] {
                    closeThen([weakPresentation] {
                        // Starts from the welcome step whatever step is stored; only the continue
                        // row uses the stored one.
                        if (auto p = weakPresentation.lock()) p->startSetup(IslandSetupStep::welcome);
                    });
                };
                break;
            case Item::checkForUpdates: {
                // One snapshot of the state decides both the subtitle and the action, so the text
                // and what a click does agree. Observing the updater further down rebuilds the row
                // when the state changes.
                const auto state = updates->updatesState();
                subtitle = updateSubtitle(state, updates->installedVersion());
                if (state.kind == SettingsUpdates::Kind::available) {
                    action = [closeThen] {
                        closeThen([] {
                            SettingsUpdates* u = SettingsShellHooks::updates;
                            if (u && u->hasUpdateController()) u->installOfferedUpdate();
                        });
                    };
                } else {
                    // The popover stays open for a check, so the subtitle can go from the checking
                    // text to the result in front of the user. Only installing closes it.
                    action = [updates] { updates->checkForUpdatesQuietly(); };
                }
                break;
            }
            case Item::divider: break;
            }
            // Both branches are wrapped in ShapeStyle so the conditional has one type, whichever
            // kind of colour each starts from.
            const ui::ShapeStyle symbolStyle = look.destructive ? ui::ShapeStyle(palette.failure.in(env)) : ui::ShapeStyle(palette.symbol);
            // The content shape at the end covers the whole padded row, so a click in the empty
            // stretch made by the spacer counts as well as one on the text.
            const ui::View label = ui::HStack(ui::VerticalAlignment::center, scaled(10, f),
                                              {
                                                  ui::Image::system(look.symbol)
                                                      .font(settingsFont(12.5, ui::Weight::semibold, f))
                                                      .foregroundStyle(symbolStyle)
                                                      .frame(ui::width(scaled(18, f))),
                                                  ui::VStack(ui::HorizontalAlignment::leading, scaled(2, f),
                                                             { ui::Text(look.title)
                                                                   .font(settingsFont(12.5, ui::Weight::medium, f))
                                                                   .foregroundStyle(ui::primary),
                                                               ui::Text(subtitle)
                                                                   .font(settingsFont(12.5, ui::Weight::regular, f))
                                                                   .foregroundStyle(palette.secondaryText) }),
                                                  ui::Spacer(scaled(8, f)),
                                                  ui::Image::system("chevron.right")
                                                      .font(settingsFont(7, ui::Weight::medium, f))
                                                      .foregroundStyle(palette.symbol),
                                              })
                                       .padding(EdgeInsets { scaled(9, f), scaled(12, f), scaled(9, f), scaled(12, f) })
                                       .contentShape(ui::Rectangle());
            rows.push_back(ui::View(ui::Button(label, action))
                               .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
                               .id(std::size_t(index)));
        }
        content = ui::VStack(ui::HorizontalAlignment::center, 0, std::move(rows)).padding(ui::Edge::vertical, scaled(4, f));
        if (updates) content = content.observe(updates->updatesObservable());
    }
    // Applied to both forms, so the popover keeps its width when it switches between menu and
    // confirmation.
    content = content.frame(ui::width(scaled(286, f)));
    return content;
}

ui::View SettingsUtilitiesButton::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto showing = isShowing.binding();
    const auto pending = pendingAction.binding();
    std::weak_ptr<IslandPresentation> weakPresentation = presentation;
    std::weak_ptr<IslandViewModel> weakModel = model;
    // Built with the body, so a change to either state also rebuilds what the popover shows.
    const ui::View content = popoverContent(env);
    // The header keeps the island open and holds previews back while the popover shows.
    const auto syncHeader = [weakPresentation, weakModel](bool shown) {
        auto p = weakPresentation.lock();
        // Returns when the presentation already has this value, so closing the popover and then
        // removing the view updates the policy once, not twice. The call on disappearing covers a
        // button that goes while its popover is still open.
        if (!p || p->settingsHeaderPopoverIsPresented == shown) return;
        // The flag is set before the policy update so that the update already sees the new value.
        p->settingsHeaderPopoverIsPresented = shown;
        if (auto m = weakModel.lock()) p->updateHeaderCommunicationPolicy(m->communicationActivity.get(), true);
    };
    const ui::View label = islandFont(ui::Image::system("ellipsis.circle"), IslandFont { 10, ui::Weight::medium })
                               .frame(ui::width(scaled(16, f)));
    return ui::View(ui::Button(label, [pending, showing] {
                        // Cleared before the toggle so a click always opens on the menu. Without
                        // it, a popover left while asking to quit would open on that question
                        // again.
                        pending.set(std::nullopt);
                        showing.set(!showing.get());
                    }))
        .environment<ui::ButtonStyleKey>(IslandHeaderButtonStyle())
        .help("Settings actions")
        .accessibilityLabel("Settings actions")
        .popover(showing, ui::ArrowEdge::bottom, content)
        .onChange(isShowing.get(), [syncHeader](const bool&, const bool& now) { syncHeader(now); })
        .onDisappear([syncHeader] { syncHeader(false); })
        .observe(*presentation);
}

// Without a presentation there is nowhere to keep the open state, so nothing happens. Without a
// model the popover still opens, but the policy is not updated because the communication activity
// comes from the model.
void WeatherSettingsChip::openPopover() const {
    if (!presentation) return;
    presentation->setWeatherSettingsPopoverOpen(true);
    if (model) presentation->updateHeaderCommunicationPolicy(model->communicationActivity.get(), true);
}

void WeatherSettingsChip::closePopoverIfOpen() const {
    // The check keeps a chip that disappears with its popover closed from touching the
    // presentation or the header policy.
    if (!presentation || !presentation->isWeatherSettingsPopoverOpen.get()) return;
    presentation->setWeatherSettingsPopoverOpen(false);
    if (model) presentation->updateHeaderCommunicationPolicy(model->communicationActivity.get(), true);
}

ui::View WeatherSettingsChip::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    if (!presentation) return ui::EmptyView();
    // The handlers keep a copy of the chip, and with it shared ownership of the model and
    // presentation, so opening and the close on disappearing work even after this view value is
    // gone.
    const WeatherSettingsChip self = *this;
    std::weak_ptr<IslandPresentation> weak = presentation;
    // The open state lives on the presentation, so the popover also follows changes made
    // elsewhere. It reads as closed once the presentation has gone, and writing an unchanged value
    // is skipped.
    const ui::Binding<bool> shown([weak] {
        auto p = weak.lock();
        return p && p->isWeatherSettingsPopoverOpen.get();
    },
                                  [weak](bool on) {
                                      if (auto p = weak.lock(); p && p->isWeatherSettingsPopoverOpen.get() != on) p->setWeatherSettingsPopoverOpen(on);
                                  });
    const ui::View label = ui::Image::system("slider.horizontal.3")
                               .font(settingsFont(12, ui::Weight::bold, f))
                               .foregroundStyle(ui::primary.opacity(0.78))
                               .padding(ui::Edge::horizontal, scaled(9, f))
                               .frame(ui::height(scaled(26, f)))
                               .contentShape(ui::RoundedRectangle(scaled(8, f), ui::CornerStyle::continuous));
    // A plain pointer taken from the model, null when there is no model. It does not keep the
    // service alive; the model held by the chip does that for as long as the model keeps its
    // service.
    WeatherGlanceService* weather = model ? model->weather.get() : nullptr;
    return ui::View(ui::Button(label, [self] { self.openPopover(); }))
        .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
        .popover(shown, ui::ArrowEdge::bottom, WeatherSettingsPopover { .weather = weather })
        .help("Weather settings")
        .accessibilityLabel("Weather settings")
        .onDisappear([self] { self.closePopoverIfOpen(); })
        .observe(*presentation);
}

}
