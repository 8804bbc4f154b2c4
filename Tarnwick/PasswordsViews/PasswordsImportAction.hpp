#pragma once

namespace tarnwick {

class PasswordVault;

// "Import…": the desktop's file chooser for a password manager's CSV or JSON export; the chosen file goes
// to the vault's import. Nothing happens for a practice vault or without a chooser.
void choosePasswordsExportFile(PasswordVault& vault);

}
