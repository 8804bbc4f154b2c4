#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Date.hpp"
#include "Foundation/Published.hpp"
#include "Tarnwick/Model/IslandViewModelArea.hpp"
#include "Tarnwick/SystemServices/AudioService.hpp"
#include "Tarnwick/SystemServices/BrightnessService.hpp"
#include "Tarnwick/SystemServices/NowPlayingService.hpp"
#include "Tarnwick/SystemServices/NowPlayingState.hpp"

namespace tarnwick {

// The system controls as last reported: volume, output, brightness, what plays and where it plays.
struct IslandViewModelAudio : IslandViewModelArea {
    explicit IslandViewModelAudio(ObservableObject* model) : IslandViewModelArea(model) {}

    Published<float> volume { m_model, 0 };
    Published<bool> isMuted { m_model, false };
    Published<DisplayBrightnessState> brightnessState { m_model, {} };
    Published<std::string> outputDeviceName { m_model, "Output" };
    Published<std::vector<AudioOutputDevice>> outputDevices { m_model, {} };
    Published<std::optional<NowPlayingState>> nowPlaying { m_model, std::nullopt };
    Published<std::vector<NowPlayingService::AirPlayDevice>> airPlayDevices { m_model, {} };
    // The accessory card that last announced a device, and when; written by the accessory cards.
    std::optional<std::pair<std::string, Date>> lastAccessoryAnnouncement;
};

}
