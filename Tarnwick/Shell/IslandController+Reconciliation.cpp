// Keeping every island consistent after the model changed its event, accessory card, communication, pages
// or dock placements.
#include <algorithm>

#include "Tarnwick/Communication/NotificationHeaderPreviewPolicy.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Shell/IslandController.hpp"

namespace tarnwick {

namespace {

bool contains(const std::vector<std::int64_t>& ids, std::int64_t page) { return std::find(ids.begin(), ids.end(), page) != ids.end(); }

// A preview is stale once a full card covers the island, or once it is resolved for another card.
bool isStale(const IslandPresentation& p, bool showsFullCard, const std::optional<std::string>& key) {
    const auto& preview = p.settingsAccessoryPreview.get();
    if (!preview) return false;
    // A pending preview survives a mismatch of keys, because its accessory is not settled yet. A
    // resolved preview for accessory A is stale when the key is B, and also when there is no card
    // and so no key.
    return showsFullCard || (!preview->isPending && preview->accessoryID != key);
}

// The preview is cleared before the sync, so the style is worked out without it. The sync runs
// even if there was no preview to clear.
void endPreview(IslandPresentation& p) {
    if (p.settingsAccessoryPreview.get()) p.settingsAccessoryPreview = std::nullopt;
    p.syncPresentationStyle();
}

bool hasSuspendingPreview(const std::vector<std::shared_ptr<IslandPresentation>>& islands) {
    return std::any_of(islands.begin(), islands.end(), [](const auto& p) { return p->isSuspendedByAccessoryPreview(); });
}

}

// No activity gives no identity, which keeps that state distinct from any real activity ID.
std::optional<std::string> IslandController::communicationIdentity(const std::optional<CommunicationActivity>& activity) {
    if (!activity) return std::nullopt;
    return communicationActivityID(*activity);
}

std::optional<std::string> IslandController::accessoryPreviewKey(const std::optional<AccessoryConnectionSnapshot>& card) {
    // The model stores the same text as a resolved preview's accessory id.
    if (!card) return std::nullopt;
    return card->id();
}

// Routing stays as it is during a communication or while an accessory preview suspends an island.
// The position refresh is scheduled in either case, since the event can still change an island's
// size.
void IslandController::activeEventDidChange() {
    if (!m_model->communicationActivity.get() && !hasSuspendingPreview(presentations())) applyPopupRouting();
    schedulePositionRefresh();
}

void IslandController::accessoryCardDidChange() {
    const auto& card = m_model->accessoryCard.get();
    // The sample card of a settings preview stays on the islands that asked for it.
    const bool route = !(card && card->isPreview && hasSuspendingPreview(presentations()));
    // With a sample card and at least one island suspended by its preview, route is false and
    // showsPopups keeps its values. A real card, or a sample that suspends no island, is routed
    // unless a communication is current.
    if (!m_model->communicationActivity.get() && route) applyPopupRouting();
    schedulePositionRefresh();
}

// Decided island by island, because the same activity can cover one and leave another free: an
// island that shows no pop-ups, or only a header preview, has no full card.
void IslandController::reconcileAccessoryPreviews() {
    const bool hasActivity = m_model->communicationActivity.get().has_value();
    for (const auto& p : presentations()) {
        const auto key = accessoryPreviewKey(m_model->accessoryCard.get());
        const bool fullCard = p->showsPopups.get() && hasActivity && !p->isHeaderPreviewOnly();
        if (isStale(*p, fullCard, key)) endPreview(*p);
    }
    schedulePositionRefresh();
}

// Routing comes first, so showsPopups is settled on all islands before their header policies are
// updated for the new activity.
void IslandController::communicationDidArrive(const std::optional<CommunicationActivity>& activity) {
    applyPopupRouting();
    for (const auto& p : presentations()) p->updateHeaderCommunicationPolicy(activity, false);
    updateCommunicationAnnouncement(activity);
}

// Each island presents its card before isShowingCommunication is asked, so a card that has just
// appeared counts as covering the preview. The key window and positions follow once all islands
// are settled.
void IslandController::communicationDidChange() {
    syncCommunication();
    for (const auto& p : presentations()) {
        p->presentCommunicationCard();
        const auto key = accessoryPreviewKey(m_model->accessoryCard.get());
        if (isStale(*p, p->isShowingCommunication(), key)) endPreview(*p);
    }
    updateKeyWindow();
    schedulePositionRefresh();
}

// An expanded island stays on its page while it is in use; the others move to the new default.
void IslandController::pageArrangementDidChange() {
    for (const auto& p : presentations())
        if (!p->isExpanded()) p->expandedPage = m_model->defaultPageID();
    schedulePositionRefresh();
}

// Repairs each island in a fixed order: close the editor of a removed page, choose a valid page,
// then clamp the carousel. The clamp has to come last because it depends on the page chosen.
void IslandController::pageLibraryDidChange() {
    const auto ids = m_model->pageIDs();
    for (const auto& p : presentations()) {
        if (const auto editing = p->editingPage.get(); editing && !contains(ids, editing->rawValue)) p->closePageEditor();
        // A page is kept only if it still exists and the island is expanded. A compact island
        // returns to the default even if its page survived.
        if (!(contains(ids, p->expandedPage->rawValue) && p->isExpanded())) p->expandedPage = m_model->defaultPageID();
        const int pages = int(m_model->glanceLayoutForPage(p->expandedPage->rawValue).pages.size());
        // Three carousel pages give a last index of 2, so 5 becomes 2 and -1 becomes 0. A layout
        // without pages gives 0 rather than -1.
        const int last = std::max(pages - 1, 0);
        p->glanceCarouselPage = std::min(last, std::max(p->glanceCarouselPage.get(), 0));
    }
    schedulePositionRefresh();
}

void IslandController::glanceStackingDidChange() {
    // Page 2 carries the model's own widget grid.
    for (const auto& p : presentations())
        if (p->expandedPage->rawValue == 2) p->glanceCarouselPage = 0;
    schedulePositionRefresh();
}

namespace {

// An island whose page is gone goes to the page that now holds the section, else the default page.
void revalidatePage(IslandViewModel& model, IslandPresentation& p, const std::vector<std::int64_t>& ids, IslandPageSection section) {
    // A surviving page is kept only on an expanded island. An empty list of ids is handled like a
    // missing page.
    if (!ids.empty() && contains(ids, p.expandedPage->rawValue)) {
        if (!p.isExpanded()) p.expandedPage = model.defaultPageID();
        return;
    }
    p.expandedPage = model.pageID(section, std::nullopt).value_or(model.defaultPageID());
}

}

void IslandController::recentAppsPlacementDidChange() {
    const auto ids = m_model->pageIDs();
    for (const auto& p : presentations()) {
        // The shelf tile is cleared on every island, whether or not its page changes below.
        if (p->activeWindowShelfTile.get()) p->activeWindowShelfTile = std::nullopt;
        revalidatePage(*m_model, *p, ids, IslandPageSection::recents);
    }
    schedulePositionRefresh();
}

// Follows the same page rule as the recent apps, but looks for the actions section and leaves the
// window shelf tile alone.
void IslandController::actionsDockPlacementDidChange() {
    const auto ids = m_model->pageIDs();
    for (const auto& p : presentations()) revalidatePage(*m_model, *p, ids, IslandPageSection::actions);
    schedulePositionRefresh();
}

}
