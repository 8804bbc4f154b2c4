#pragma once
#include <functional>
#include <memory>
#include <string>

#include "Foundation/Cancellable.hpp"
#include "Platform/Bitmap.hpp"
#include "UI/State.hpp"
#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick::ui {

// Where a loaded image stands: not yet there, loaded, or failed.
struct AsyncImagePhase {
    enum class Kind { empty, success, failure };
    Kind kind { Kind::empty };
    platform::Bitmap image;
    bool operator==(const AsyncImagePhase&) const = default;
};

// An image loaded by URL through the platform HTTP client and decoded by the platform codec. `content`
// draws each phase (a placeholder while loading and after a failure). The load starts when the view
// appears, starts again when the URL changes, and stops when the view leaves.
struct AsyncImage {
    std::string url;
    double scale { 1 };
    std::function<View(const AsyncImagePhase&)> content;
    State<AsyncImagePhase> phase {};
    // The request under way and the URL it is for.
    struct Load {
        std::string url;
        Cancellable request;
    };
    State<std::shared_ptr<Load>> load { std::make_shared<Load>() };

    static constexpr std::size_t maxBodyBytes = 4 * 1024 * 1024;

    View body(const Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
