#pragma once
#include <array>
#include <map>
#include <string>
#include <vector>

#include "Tarnwick/Files/FilesTrayEntry.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Lessons/IslandLearningTopic.hpp"
#include "UI/Style.hpp"
#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick {

class CameraPreviewService;
class CallWindowMirrorService;

// The illustration under a feature intro's heading: the island's own views fed with fixed samples. It starts no
// service, reads no user data and takes no input (the intro passes the pointer through it).
struct IslandFeatureHero {
    IslandLearningTopic topic { IslandLearningTopic::navigation };
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The heroes' constants, each built on first use and shared afterwards.
struct IslandHeroSampleFile {
    FilesTrayEntry entry;
    std::string symbol;
};
const std::vector<IslandHeroSampleFile>& heroSampleFiles();
const std::array<ui::Color, 3>& heroLoginTints();
const std::vector<std::string>& heroRecentApps();
const std::map<std::string, int>& heroWindowCounts();
// Made with their plain initialisers and never started: they only satisfy the call card.
CameraPreviewService& heroCameraPreview();
CallWindowMirrorService& heroCallWindowMirror();

// A symbol and a title side by side, as the intros' and heroes' labels show them.
ui::View islandLessonLabel(const std::string& title, const std::string& symbol, double factor);

// The heroes' thin borders: 0.8 at factor 1, else whole device pixels, at least one.
double heroCardHairline(const IslandLayoutScale& scale);

}
