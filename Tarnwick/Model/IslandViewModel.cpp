/*
 * Constructs the view model: it hands itself to each inherited state struct, loads the stored
 * settings and then connects the change handlers.
 */
#include "Tarnwick/Model/IslandViewModel.hpp"

#include "Foundation/UserDefaults.hpp"

namespace tarnwick {

IslandViewModel::IslandViewModel()
    : IslandViewModelSettings(this), IslandViewModelPractice(this), IslandViewModelAppearance(this),
      IslandViewModelLayouts(this), IslandViewModelBattery(this), IslandViewModelDeviceBatteries(this),
      IslandViewModelClock(this), IslandViewModelAudio(this), IslandViewModelServices(this),
      IslandViewModelTimer(this), IslandViewModelEvents(this), IslandViewModelXcode(this),
      IslandViewModelAccessoryCards(this), IslandViewModelCommunication(this),
      IslandViewModelCommunicationCards(this) {
    loadSettings(UserDefaults::standard());
    isSystemDarkMode = readSystemDarkMode();
    timerPresets = loadTimerPresets(UserDefaults::standard());
    // Handlers are installed after the loads above, so assigning the stored values does not set
    // them off.
    installSettingsHandlers();
    installCommunicationSwitchHandlers();
    installLayoutHandlers();
    installTimerHandlers();
    // Every workspace assignment passes through here, including those made by requests and by
    // applyXcodeContext.
    selectedXcodeWorkspace.onDidSet([this](const std::optional<std::string>& previous) {
        selectedXcodeWorkspaceChanged(previous);
    });
}

}
