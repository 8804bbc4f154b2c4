#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/SerialQueue.hpp"
#include "Foundation/Task.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/WindowShelf/WindowShelfAXReader.hpp"
#include "Tarnwick/WindowShelf/WindowShelfRecords.hpp"

namespace tarnwick {

// Finds, raises and closes other applications' windows through accessibility, and reads every regular
// application's windows in one pass. No instances; nothing kept between calls.
struct WindowShelfAXDriver {
    struct CandidateResolution {
        enum class Kind { candidate, stale, failed };
        Kind kind { Kind::failed };
        std::optional<WindowShelfCandidate> candidate;
    };

    // The one fresh item that is the same window as `target`: by window number when it has one, else by
    // title, document and frame within 4 points, and without `requiresFrameMatch` by a unique title and
    // document alone.
    static std::optional<std::size_t> matchIndex(const WindowShelfItem& target, const std::vector<WindowShelfItem>& fresh,
                                                 bool requiresFrameMatch);

    using Context = WindowShelfReadContext;
    // The workspace as the reads may know it; on the main thread.
    static Context currentContext();
    // The running application of the item's process, when it is still the same launch.
    static platform::RunningApplicationRef sameLaunch(const WindowShelfItem& item, const Context& context);
    static CandidateResolution resolveCandidate(const WindowShelfItem& item, bool requiresFrameMatch, const Context& context,
                                                const CancellationToken& token);
    static WindowShelfInventoryResult inventory(const std::string& bundleIdentifier, const Context& context, const CancellationToken& token);
    static WindowShelfRaiseResult raise(const WindowShelfItem& item, const Context& context, const CancellationToken& token);
    static WindowShelfCloseResult close(const WindowShelfItem& item, const Context& context, const CancellationToken& token);
    // On the main thread; waits for the application to become active, at most 10 sleeps of 0.05 s.
    static Task<WindowShelfApplicationActivationResult> activateApplication(WindowShelfItem item);
    static std::vector<std::string> runningApplicationBundleIdentifiers(const Context& context);
    static WindowShelfBatchInventoryResult batchInventory(const std::string& selected, const std::vector<std::string>& including,
                                                          const Context& context, const CancellationToken& token);
};

}
