#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "Foundation/Result.hpp"
#include "Foundation/Task.hpp"
#include "Foundation/Uuid.hpp"
#include "Tarnwick/Files/FilesCatalog.hpp"
#include "Tarnwick/Files/FilesTrayEntry.hpp"

namespace tarnwick {

// One preview or thumbnail preparation of one entry, shared by every caller that wants it. Main thread only;
// its attempt runs elsewhere on `preparation`.
struct FilesPreparationJob {
    struct Waiter {
        std::function<void(Result<std::filesystem::path>)> continuation;  // resumed exactly once
        bool isExplicit { false };
        Task<> timeoutTask;
    };

    FilesTrayEntry original;
    std::optional<Uuid> browsingContext;  // none for a pinned entry
    std::shared_ptr<FilesPreviewPreparation> preparation;
    std::map<Uuid, Waiter> waiters;
    Task<> task;
    bool isCancelling { false };
    bool hadExplicitCaller { false };
    std::optional<Result<std::filesystem::path>> result;
};

inline constexpr const char* filesThumbnailPreparationTimedOut =
    "The thumbnail took too long to prepare. Try Preview or retry the thumbnail.";

}
