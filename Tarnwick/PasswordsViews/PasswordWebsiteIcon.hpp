#pragma once
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Url.hpp"
#include "Platform/Bitmap.hpp"
#include "UI/State.hpp"
#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick {

class PasswordWebsiteIconCache;

// The square icon of a vault item: the website's icon once the cache has it, the placeholder until then.
struct PasswordWebsiteIcon {
    std::optional<Url> origin;
    double side { 30 };
    double cornerRadius { 7 };
    ui::View placeholder;
    // The shared cache unless a test hands its own.
    PasswordWebsiteIconCache* cache { nullptr };
    ui::State<std::optional<platform::Bitmap>> image { std::nullopt };
    // The request whose answer may still be shown; a newer origin or leaving replaces it.
    ui::State<std::shared_ptr<int>> request { nullptr };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The pane's main button label: an accent capsule, or tinted glass while the island draws glass.
ui::View primaryCapsuleLabel(const std::string& symbol, const std::string& title);
// A small label on a faint capsule.
ui::View secondaryCapsuleLabel(const std::optional<std::string>& symbol, const std::string& title);

}
