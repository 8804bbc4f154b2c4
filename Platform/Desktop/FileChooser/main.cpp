// The file dialog that stands in when no chooser portal answers, as a program of its own: the app then neither
// links nor starts the widgets toolkit, which only this dialog needs. FileChooserProtocol.hpp says what it reads
// and writes.
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QSocketNotifier>

#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "Platform/Desktop/FileChooserProtocol.hpp"

namespace chooser = tarnwick::platform::desktop::fileChooser;

namespace {

// A pipe may take part of the bytes, so the rest is tried again; an interrupted write is repeated,
// and another failure drops what is left.
void writeAll(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(std::size_t(n));
    }
}

void writeRecord(std::string_view key, std::string_view value) {
    std::string record;
    record.append(key).append(1, '=').append(value).append(1, '\0');
    writeAll(record);
}

QString text(std::string_view bytes) { return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())); }

}

int main(int argc, char** argv) {
    // Our arguments never start with a dash, so the toolkit's own options leave them alone; they are read first.
    QString title, prompt, folder;
    // The mode is a view, so it is set to the protocol's constants rather than to the argument's
    // bytes.
    std::string_view mode = chooser::oneFile;
    bool readOnly = false;
    QStringList patterns;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        // Without '=' the whole argument is the key and the value is empty, so "read-only" alone
        // is enough.
        const auto eq = argument.find('=');
        const std::string_view key = argument.substr(0, eq);
        const std::string_view value = eq == std::string_view::npos ? std::string_view() : argument.substr(eq + 1);
        // Unknown keys are passed over and an unknown mode means one file. A repeated title
        // replaces the earlier one, while patterns add up.
        if (key == chooser::title) title = text(value);
        else if (key == chooser::prompt) prompt = text(value);
        else if (key == chooser::folder) folder = QFile::decodeName(QByteArray(value.data(), qsizetype(value.size())));
        else if (key == chooser::mode) mode = value == chooser::files ? chooser::files : value == chooser::folders ? chooser::folders : chooser::oneFile;
        else if (key == chooser::readOnly) readOnly = true;
        else if (key == chooser::pattern) patterns << text(value);
    }
    // The toolkit sees the program name only. It keeps a reference to this count, which must
    // outlive the application object.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    // The finished handler ends the program once the chosen names are written.
    QApplication::setQuitOnLastWindowClosed(false);

    QFileDialog dialog(nullptr, title);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    const bool folders = mode == chooser::folders;
    dialog.setFileMode(folders ? QFileDialog::Directory
                               : mode == chooser::files ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (folders) dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (readOnly) dialog.setOption(QFileDialog::ReadOnly, true);
    if (!prompt.isEmpty()) dialog.setLabelText(QFileDialog::Accept, prompt);
    // Qt takes the globs from the parentheses: "*.png" and "*.jpg" become "Allowed files (*.png
    // *.jpg)".
    if (!patterns.isEmpty() && !folders) dialog.setNameFilter(QStringLiteral("Allowed files (%1)").arg(patterns.join(' ')));
    if (!folder.isEmpty()) dialog.setDirectory(folder);

    // Cancelling also exits with 0; the reader knows it by the absence of chosen records.
    QObject::connect(&dialog, &QFileDialog::finished, &app, [&dialog](int result) {
        if (result == QDialog::Accepted)
            for (const QString& file : dialog.selectedFiles()) {
                // The name's own bytes, as the file system has them.
                const QByteArray bytes = QFile::encodeName(file);
                writeRecord(chooser::chosen, std::string_view(bytes.constData(), std::size_t(bytes.size())));
            }
        QCoreApplication::exit(0);
    });

    std::string input;
    QSocketNotifier stdinReadable(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&stdinReadable, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        // The app went, or closed its end: nobody waits for an answer.
        if (n <= 0) {
            // A descriptor at its end stays readable, so the notifier would keep firing until the
            // loop stops.
            stdinReadable.setEnabled(false);
            return QCoreApplication::exit(0);
        }
        input.append(buffer, std::size_t(n));
        // Reads don't follow line ends: "raise\nrai" raises the dialog once and keeps "rai" for
        // the next read.
        for (auto at = input.find('\n'); at != std::string::npos; at = input.find('\n')) {
            if (std::string_view(input).substr(0, at + 1) == chooser::raiseLine) {
                dialog.raise();
                dialog.activateWindow();
            }
            input.erase(0, at + 1);
        }
        // Keeps input that never ends a line from growing without bound.
        if (input.size() > 4096) input.clear();
    });

    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    // Written before the event loop starts, so this record comes ahead of the chosen files.
    writeRecord(chooser::window, std::to_string(dialog.winId()));
    return app.exec();
}
