#pragma once
// What a host gives the views it shows: the platform services they present, paste and set cursors through.
#include <memory>

#include "UI/Environment.hpp"

namespace tarnwick::platform {
class Cursors;
class Events;
struct Services;
}

namespace tarnwick::ui {

// The platform's cursors; the root sets the shape the region under the pointer asks for.
struct CursorsKey {
    using Value = std::shared_ptr<platform::Cursors>;
    static Value defaultValue() { return nullptr; }
};

// The platform's pointer and keyboard; gestures ask it whether a button is still held.
struct EventsKey {
    using Value = std::shared_ptr<platform::Events>;
    static Value defaultValue() { return nullptr; }
};

// `environment` with the pasteboard, menus, panels, screens and cursors of `services`. A host sets these and the
// root's host panel, or copy, paste, menus, popovers and cursors do nothing.
Environment withPlatformServices(Environment environment, const platform::Services& services);

}
