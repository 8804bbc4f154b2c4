#pragma once
#include <optional>
#include <string>

#include "Foundation/Published.hpp"
#include "Platform/Bitmap.hpp"

namespace tarnwick {

// Flat renderings of application icons, cached per application. Its generation moves when the cached icons
// are dropped, so the views that draw them redraw.
class AppIconCache final : public ObservableObject {
public:
    static AppIconCache& shared();

    Published<int> generation { this, 0 };

    // The application's icon drawn flat, 128 points square; none for an empty identifier or an application
    // without one. Until icons are rendered here it has none, and tiles draw their own symbols.
    std::optional<platform::Bitmap> flatIcon(const std::string& bundleID) const;
};

}
