// Handing the selection to the outside world: opening with the default applications or a chosen one,
// revealing in the file manager, copying paths and sharing. Each resolution runs as the one preparation
// under the generation token, and a result lands only while its token is still current.
#include "Foundation/FileURL.hpp"
#include "Foundation/Text.hpp"
#include "Foundation/Url.hpp"
#include "Platform/FileOpening.hpp"
#include "Platform/OpenPanels.hpp"
#include "Platform/Pasteboard.hpp"
#include "Platform/SecurityScopedAccess.hpp"
#include "Platform/Services.hpp"
#include "Platform/Sharing.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Files/FilesNativeAnchor.hpp"
#include "Tarnwick/Files/FilesNativeInteraction.hpp"
#include "Tarnwick/Files/FilesPlatform.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"

#include <cstdlib>
#include <sstream>

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

using platform::workspace;

std::shared_ptr<FilesTrayStore> shared(const FilesTrayStore& store) {
    // The store is shared-owned; the resolution awaits its non-const operations.
    return std::const_pointer_cast<FilesTrayStore>(store.shared_from_this());
}

// The first applications folder of the system's data folders that exists.
std::optional<fs::path> systemApplicationsFolder() {
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    // An unset and an empty variable both fall back to the two default folders. With the default
    // list, /usr/local/share/applications is tried first and /usr/share/applications second.
    std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    std::stringstream in(list);
    std::string dir;
    while (std::getline(in, dir, ':')) {
        // Two colons in a row give an empty part, which would otherwise turn into the relative
        // path "applications".
        if (dir.empty()) continue;
        std::error_code ec;
        const fs::path folder = fs::path(dir) / "applications";
        // With the error code passed in, a folder that can't be examined counts as missing instead
        // of throwing.
        if (fs::is_directory(folder, ec)) return folder;
    }
    return std::nullopt;
}

}

// Returns just the paths whose access really started. That list, and not the one passed in, must
// go to endScopes, so that each stop matches a start. Without an access service it is empty.
std::vector<fs::path> FilesNativeInteraction::startScopes(const std::vector<fs::path>& urls) {
    std::vector<fs::path> started;
    auto* access = FilesPlatform::current().access;
    if (!access) return started;
    for (const auto& url : urls)
        if (access->startAccessing(url)) started.push_back(url);
    return started;
}

// Empties the list after stopping, so a second call with the same list stops nothing twice.
void FilesNativeInteraction::endScopes(std::vector<fs::path>& scopes) {
    auto* access = FilesPlatform::current().access;
    if (access)
        for (const auto& url : scopes) access->stopAccessing(url);
    scopes.clear();
}

// Fixes the selection as ids at the moment of the call; selecting other files while the run is
// under way does not change what it resolves.
void FilesNativeInteraction::prepareFiles(const FilesTrayStore& shown, const std::string& message,
                                          std::function<void(std::vector<fs::path>)> action) {
    const auto owner = session.lock();
    if (!owner) return;
    runPreparation(owner->selectedEntryIDs(shown), shared(shown), message, std::move(action));
}

// Resolves the ids one after another and calls the action with all paths, or not at all. If the
// second of three ids fails, the third is not tried and the first path is discarded. Empty ids or
// a missing store or session return before an earlier run is cancelled.
void FilesNativeInteraction::runPreparation(std::vector<Uuid> ids, std::shared_ptr<FilesTrayStore> shown,
                                            const std::string& message, std::function<void(std::vector<fs::path>)> action) {
    const auto owner = session.lock();
    if (!owner || ids.empty() || !shown) return;
    // The earlier run is cancelled before the new token and message are set, so nothing reset on
    // the way belongs to the new run.
    cancelPreparation();
    const Uuid token = Uuid::random();
    generation = token;
    owner->preparationMessage = message;
    updateNativeFlag();
    preparationTask = [](std::weak_ptr<FilesNativeInteraction> weak, std::vector<Uuid> ids, std::shared_ptr<FilesTrayStore> shown,
                         Uuid token, std::function<void(std::vector<fs::path>)> action) -> Task<> {
        std::vector<fs::path> urls;
        // Gives the interaction only while this run's token is the current one. An overtaken run
        // gets null and so leaves the newer run's task and message alone.
        auto current = [&weak, &token] {
            auto self = weak.lock();
            return self && self->generation == token ? self : nullptr;
        };
        for (const auto& id : ids) {
            std::optional<std::string> failure;
            // Cancellation shares the clean-up path with real failures, but puts no error before
            // the user.
            if (currentTaskIsCancelled()) failure = "";
            else {
                auto resolving = shown->resolveForOpening(id, true);
                auto resolved = co_await resolving;
                if (resolved) urls.push_back(std::move(resolved.value()));
                else failure = resolved.error().localizedDescription();
            }
            if (!failure) continue;
            if (auto self = current()) {
                self->preparationTask.reset();
                if (auto owner = self->session.lock()) {
                    owner->preparationMessage = std::nullopt;
                    // The message appears only when the failure has text to show.
                    if (!failure->empty()) owner->errorMessage = *failure;
                }
                self->updateNativeFlag();
            }
            co_return;
        }
        auto self = current();
        // Checked once more because the run may have been cancelled or replaced during the last
        // wait, after the loop's own check.
        if (!self || currentTaskIsCancelled()) co_return;
        // The run is taken off before the action, which may itself start a new preparation whose
        // task must not be wiped afterwards.
        self->preparationTask.reset();
        if (auto owner = self->session.lock()) owner->preparationMessage = std::nullopt;
        action(std::move(urls));
        // Comes after the action, so the flag also takes account of what the action has just put
        // up, such as the sharing picker.
        self->updateNativeFlag();
    }(weak_from_this(), std::move(ids), std::move(shown), token, std::move(action));
}

void FilesNativeInteraction::openSelection(const FilesTrayStore& shown) {
    std::weak_ptr<FilesNativeInteraction> weak = weak_from_this();
    prepareFiles(shown, "Preparing to open…", [weak](std::vector<fs::path> urls) {
        if (auto self = weak.lock()) self->openURLs(urls);
    });
}

// Tries every file and reports the failures together: if a.txt and b.txt fail, the message reads
// "Couldn’t open a.txt, b.txt." Without a workspace every file counts as failed.
void FilesNativeInteraction::openURLs(const std::vector<fs::path>& urls) {
    auto scopes = startScopes(urls);
    std::vector<std::string> failed;
    auto* places = workspace();
    for (const auto& url : urls)
        if (!places || !places->open(Url::fileUrl(url).absoluteString())) failed.push_back(url.filename().string());
    if (const auto owner = session.lock(); owner && !failed.empty()) {
        std::string names;
        for (const auto& name : failed) names += (names.empty() ? "" : ", ") + name;
        owner->errorMessage = "Couldn’t open " + names + ".";
    }
    // Access lasts only for the open calls, and is ended whether or not they succeeded.
    endScopes(scopes);
}

void FilesNativeInteraction::revealSelection(const FilesTrayStore& shown) {
    closeMenus();
    std::weak_ptr<FilesNativeInteraction> weak = weak_from_this();
    prepareFiles(shown, "Locating files…", [weak](std::vector<fs::path> urls) {
        if (auto self = weak.lock()) self->revealInFinder(urls);
    });
}

// Without an installed opener nothing is revealed and no error is set, but the scopes are still
// ended.
void FilesNativeInteraction::revealInFinder(const std::vector<fs::path>& urls) {
    if (urls.empty()) return;
    auto scopes = startScopes(urls);
    if (const auto opening = platform::FileOpening::installed()) opening->revealItems(urls);
    endScopes(scopes);
}

// Asks for the application first and resolves the files afterwards. The ids are taken before the
// panel opens, so the choice applies to the files selected at that time. An empty selection
// returns before the menus are closed.
void FilesNativeInteraction::openSelectionWith(const FilesTrayStore& shown) {
    const auto owner = session.lock();
    if (!owner) return;
    auto ids = owner->selectedEntryIDs(shown);
    if (ids.empty()) return;
    closeMenus();
    cancelPreparation();
    std::weak_ptr<FilesNativeInteraction> weak = weak_from_this();
    // The panel does not keep the store alive. If it has gone by the time of the answer,
    // runPreparation gets null and returns.
    std::weak_ptr<FilesTrayStore> weakStore = shared(shown);
    presentOpenPanel(
        "Open With", false, false,
        [weak, weakStore, ids](std::vector<fs::path> chosen) {
            auto self = weak.lock();
            if (!self || self->isClosing || chosen.empty()) return;
            const fs::path application = chosen.front();
            self->runPreparation(ids, weakStore.lock(), "Preparing to open…", [weak, application](std::vector<fs::path> urls) {
                if (auto again = weak.lock()) again->openURLsWithApplication(urls, application);
            });
        },
        [](platform::OpenPanel& panel) {
            // These settings run after presentOpenPanel's defaults and replace them: the prompt
            // changes from "Choose" to "Open", and folders, which the defaults allow, can't be
            // chosen.
            panel.prompt = "Open";
            panel.message = "Choose an application to open the selected files.";
            panel.allowedFilePatterns = { "*.desktop" };
            panel.canChooseDirectories = false;
            panel.canChooseFiles = true;
            panel.resolvesAliases = true;
            panel.directoryURL = systemApplicationsFolder();
        });
}

// Hands all files to the chosen application in one call and reports through a callback, which may
// come after this method has returned.
void FilesNativeInteraction::openURLsWithApplication(const std::vector<fs::path>& urls, const fs::path& application) {
    auto handed = urls;
    // The application needs access too, so it joins the scopes, but the list of files to open
    // stays as it was.
    handed.push_back(application);
    // Shared, because the callback must be able to end the scopes after this call's locals are
    // gone.
    auto scopes = std::make_shared<std::vector<fs::path>>(startScopes(handed));
    const auto opening = platform::FileOpening::installed();
    std::weak_ptr<FilesNativeInteraction> weak = weak_from_this();
    auto done = [weak, scopes, application](std::optional<std::string> error) {
        // Done before the checks below, so access ends even when the interaction is closing or
        // already gone.
        endScopes(*scopes);
        auto self = weak.lock();
        if (!self || self->isClosing || !error) return;
        if (auto owner = self->session.lock())
            owner->errorMessage = "Couldn’t open the selected files with " + application.stem().string() + ". " + *error;
    };
    // Goes through the same callback as other failures, which ends the scopes and sets the
    // message.
    if (!opening) return done(std::string("No application could be reached."));
    opening->openFiles(urls, application, std::move(done));
}

// Takes the paths as the entries hold them, without a preparation run, so it needs no token and
// cancels no run.
void FilesNativeInteraction::copySelectionPaths(const FilesTrayStore& shown) {
    const auto owner = session.lock();
    if (!owner) return;
    std::vector<std::string> paths;
    for (const auto& e : owner->selectedEntries(shown)) paths.push_back(e.url.string());
    if (paths.empty()) return;
    closeMenus();
    // The text holds each path as it reads where its bytes are UTF-8 and escaped where they are not, so no
    // byte turns into another character; the file URLs beside it carry every byte as it is.
    std::string lines;
    std::vector<std::string> uris;
    for (const auto& p : paths) {
        // The separator goes before every path but the first: /a and /b give two lines with no
        // line break at the end.
        lines += (lines.empty() ? "" : "\n") + (text::isValidUtf8(p) ? p : Url::percentEncodePath(p));
        uris.push_back(fileURLString(p));
    }
    // One item carries both forms, so the place pasted into can take either the text or the file
    // URLs.
    platform::PasteboardItem item;
    item.setString(platform::pasteboardType::string, lines);
    item.setString(platform::pasteboardType::fileURL, platform::uriList(uris));
    const auto pasteboard = platform::Services::isInstalled() ? platform::Services::current().pasteboard : nullptr;
    // Stays false when there is no pasteboard as well as when writing fails, so both cases end in
    // the same message.
    bool written = false;
    if (pasteboard) {
        pasteboard->clearContents();
        written = pasteboard->writeObjects({ item });
    }
    if (!written) owner->errorMessage = std::string("Couldn’t copy the file path") + (paths.size() > 1 ? "s" : "") + ".";
}

void FilesNativeInteraction::shareSelection(const FilesTrayStore& shown) {
    // The picker is held from its showing until finishSharing, so a second share is refused while
    // one is open or still sending.
    if (sharingPicker) return;
    closeMenus();
    std::weak_ptr<FilesNativeInteraction> weak = weak_from_this();
    prepareFiles(shown, "Preparing to share…", [weak](std::vector<fs::path> urls) {
        if (auto self = weak.lock()) self->presentSharingPicker(urls);
    });
}

// Shows the picker at the anchor view. It returns before access is started when there is no window
// or sharing service, so there is nothing to end in that case.
void FilesNativeInteraction::presentSharingPicker(const std::vector<fs::path>& urls) {
    const auto view = anchor.lock();
    const auto window = view ? view->window() : nullptr;
    const auto sharing = platform::Sharing::installed();
    if (!window || !sharing) return;
    // Kept in a member and not ended here, because the chosen service reads the files after this
    // method has returned; finishSharing ends them.
    shareScopes = startScopes(urls);
    auto picker = sharing->makePicker(urls);
    std::weak_ptr<FilesNativeInteraction> weak = weak_from_this();
    picker->didChooseService = [weak](std::shared_ptr<platform::SharingService> service) {
        if (auto self = weak.lock()) self->sharingPickerDidChoose(std::move(service));
    };
    sharingPicker = picker;
    // The host window stays lowered until finishSharing restores it.
    sharingWindowLevel.lower(filesHostWindow(window));
    updateNativeFlag();
    picker->show(view->frame(), window, 1);
}

// A null service means that nothing was chosen, and the share ends at once. Otherwise the picker,
// scopes and window level stay as they are until the service reports success or failure.
void FilesNativeInteraction::sharingPickerDidChoose(std::shared_ptr<platform::SharingService> service) {
    shareInProgress = service != nullptr;
    if (!service) return finishSharing();
    // Keeps the service alive while it works.
    sharingService = service;
    std::weak_ptr<FilesNativeInteraction> weak = weak_from_this();
    service->didShareItems = [weak] {
        if (auto self = weak.lock()) self->finishSharing();
    };
    service->didFailToShareItems = [weak](std::string error) {
        auto self = weak.lock();
        if (!self) return;
        if (auto owner = self->session.lock()) owner->errorMessage = std::move(error);
        self->finishSharing();
    };
}

// The one end of a share, reached when no service is chosen, on success and on failure. It undoes
// what presentSharingPicker set up.
void FilesNativeInteraction::finishSharing() {
    sharingWindowLevel.restore();
    // The member is emptied and the callback removed before closing, so a choice reported by close
    // can't lead back in here.
    if (auto picker = std::exchange(sharingPicker, nullptr)) {
        picker->didChooseService = nullptr;
        picker->close();
    }
    sharingService.reset();
    shareInProgress = false;
    endScopes(shareScopes);
    updateNativeFlag();
}

}
