// Practice sessions of the lessons.
#include "Tarnwick/Lessons/PracticeContent.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"

namespace tarnwick {

void IslandViewModel::beginPractice(IslandLearningTopic topic) {
    if (isPracticing()) return;
    practice = PracticeSession { topic, glanceLayout, glanceWidgetsStacked, pageLibrary, actionDockTiles, recentAppTiles };
    installPracticeContent(topic);
}

void IslandViewModel::installPracticeContent(IslandLearningTopic topic) {
    const auto practiceApps = [this] {
        const auto& catalog = practiceAppCatalog();
        return practiceSampleTiles({ catalog[0], catalog[1] }, recentsAppearance);
    };
    switch (topic) {
    case IslandLearningTopic::navigation:
        glanceWidgetsStacked = false;
        glanceLayout = practiceHomeWidgetLayout();
        pageLibrary = practiceNavigationPageLibrary();
        actionDockTiles = practiceTileCopies();
        recentAppTiles = practiceApps();
        break;
    case IslandLearningTopic::widgets:
        glanceWidgetsStacked = false;
        glanceLayout = practiceHomeWidgetLayout();
        pageLibrary = practiceWidgetsPageLibrary();
        break;
    case IslandLearningTopic::apps: recentAppTiles = practiceApps(); break;
    case IslandLearningTopic::notifications:
    case IslandLearningTopic::files:
    case IslandLearningTopic::passwords:
    case IslandLearningTopic::lockScreen: break;
    }
}

void IslandViewModel::endPractice() {
    if (!isPracticing()) return;
    // Restored while the session is still set, so the handlers write nothing: the store never changed.
    const PracticeSession snapshot = *practice.get();
    glanceWidgetsStacked = snapshot.glanceWidgetsStacked;
    glanceLayout = snapshot.glanceLayout;
    pageLibrary = snapshot.pageLibrary;
    actionDockTiles = snapshot.actionDockTiles;
    recentAppTiles = snapshot.recentAppTiles;
    practice = std::nullopt;
    syncServicesWithDemand();
}

}
