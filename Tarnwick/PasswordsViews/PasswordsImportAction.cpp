/*
 * Sets up a file chooser limited to one file, opens it and returns at once; the import starts
 * later, in the chooser's callback. A practice vault, a busy vault or a missing chooser ends the
 * call silently.
 */
#include "Tarnwick/PasswordsViews/PasswordsImportAction.hpp"

#include "Platform/OpenPanels.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Passwords/PasswordVault.hpp"

namespace tarnwick {

void choosePasswordsExportFile(PasswordVault& vault) {
    if (vault.isPracticeVault() || vault.isBusy()) return;
    auto panels = platform::Services::isInstalled() ? platform::services().openPanels : nullptr;
    if (!panels) return;
    std::shared_ptr<platform::OpenPanel> panel = panels->makeOpenPanel();
    if (!panel) return;
    panel->title = "Import Passwords";
    panel->prompt = "Import";
    panel->message = "Choose a CSV or JSON export from your password manager.";
    panel->canChooseFiles = true;
    panel->canChooseDirectories = false;
    panel->allowsMultipleSelection = false;
    panel->allowedFilePatterns = { "*.csv", "*.CSV", "*.json", "*.JSON" };
    // The callback keeps a plain pointer, so the vault has to outlive the open panel.
    PasswordVault* target = &vault;
    std::weak_ptr<platform::OpenPanel> weak = panel;
    // The panel keeps itself until it answers.
    auto keep = std::make_shared<std::shared_ptr<platform::OpenPanel>>(panel);
    panel->begin([target, weak, keep](int response) {
        // Locked before the keeper lets go, so the panel still exists while its chosen files are
        // read below.
        auto chosen = weak.lock();
        keep->reset();
        if (!chosen || response != platform::OpenPanel::okResponse || chosen->urls.empty()) return;
        target->importFile(chosen->urls.front());
    });
}

}
