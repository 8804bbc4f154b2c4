#pragma once
#include <filesystem>
#include <functional>
#include <memory>

namespace tarnwick::platform {

// Change events of one watched folder, delivered on the main loop. Watching opens nothing for reading or
// writing; a cancelled watch (or one whose handle is gone) delivers nothing more.
class FolderWatch {
public:
    enum Event : unsigned {
        write = 1u << 0,   // an entry was created, deleted, moved in or out, modified or changed its attributes
        remove = 1u << 1,  // the folder itself was deleted, or its volume unmounted: the watch has ended
        rename = 1u << 2,  // the folder itself was moved or renamed
    };
    using Handler = std::function<void(unsigned events)>;

    // One watch; its address is its identity when events of a replaced watch must be told apart.
    class Watch {
    public:
        virtual ~Watch() = default;
        virtual void cancel() = 0;
    };

    virtual ~FolderWatch() = default;
    // Null when the folder cannot be watched (missing, no access).
    virtual std::shared_ptr<Watch> watch(const std::filesystem::path& folder, Handler handler) = 0;
};

}
