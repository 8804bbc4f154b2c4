#pragma once

namespace tarnwick {

// What a lesson teaches, and so what its practice session replaces with sample content.
enum class IslandLearningTopic { navigation, widgets, notifications, files, passwords, apps, lockScreen };

}
