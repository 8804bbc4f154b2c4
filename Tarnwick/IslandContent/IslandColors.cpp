/*
 * Supplies the island's shared colours and a way to hear when the accent changes. A view that
 * draws the accent observes one process-wide object, which moves its subscription to the currently
 * installed appearance service each time it is asked for.
 */
#include "Tarnwick/IslandContent/IslandColors.hpp"

#include "Platform/Appearance.hpp"
#include "Platform/Services.hpp"

namespace tarnwick {

ui::Color islandAlertRed(ui::ColorScheme scheme) {
    return scheme == ui::ColorScheme::dark ? ui::Color(1.0, 0.482, 0.447) : ui::Color(0.722, 0.043, 0.0);
}

ui::Color islandAccent() {
    const auto& services = platform::Services::current();
    return services.appearance ? ui::Color(services.appearance->controlAccentColor()) : ui::Color(0.0, 0.48, 1.0);
}

namespace {

// Follows the accent colour of whichever services are installed when a view next observes it.
struct AccentChanges final : ObservableObject {
    const platform::Appearance* watched { nullptr };
    Cancellable connection;
    void follow() {
        const platform::Appearance* current = platform::Services::current().appearance.get();
        // An unchanged appearance keeps its existing connection, so repeated calls from redrawn
        // views neither reconnect nor add subscriptions. A null appearance drops the old
        // connection.
        if (current == watched) return;
        watched = current;
        connection = current ? current->didChangeAccentColor.connect([this](const platform::Color&) { objectWillChange.emit(); })
                             : Cancellable();
    }
};

}

ObservableObject& islandAccentChanges() {
    static AccentChanges* changes = new AccentChanges;
    changes->follow();
    return *changes;
}

const ui::Color& islandTimerAmber() {
    static const ui::Color color(1.00, 0.78, 0.35);
    return color;
}

}
