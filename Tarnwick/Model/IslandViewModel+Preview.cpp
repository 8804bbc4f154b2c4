// The sample model that practice panels draw against: built the ordinary way, never started.
#include "Tarnwick/Model/IslandViewModel.hpp"

namespace tarnwick {

std::unique_ptr<IslandViewModel> IslandViewModel::makePreview() {
    auto model = std::make_unique<IslandViewModel>();
    // The tile setter writes only while tiles autosave, which only start turns on.
    model->tiles = Tile::defaultTiles();
    BatterySnapshot battery;
    battery.percentage = 69;
    battery.isCharging = false;
    battery.timeRemaining = 247;
    battery.isPresent = true;
    battery.isPluggedIn = false;
    model->battery = battery;
    model->volume = 0.42f;
    model->isMuted = false;
    model->outputDeviceName = std::string("MacBook Pro Speakers");
    return model;
}

std::unique_ptr<IslandViewModel> IslandViewModel::previewNowPlayingState() {
    auto model = makePreview();
    NowPlayingState track;
    track.title = "Here Comes the Sun";
    track.artist = "The Beatles";
    track.album = "Abbey Road";
    track.artworkAccent = std::make_shared<const platform::Color>(platform::Color::rgb(0.95, 0.8, 0.3, 1.0));
    track.isPlaying = true;
    track.elapsed = 73;
    track.duration = 159;
    track.elapsedTimestamp = Date::now();
    track.bundleIdentifier = "com.apple.Music";
    model->nowPlaying = track;
    return model;
}

}
