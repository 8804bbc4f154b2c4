#include "Platform/Desktop/DesktopOpenPanels.hpp"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <charconv>
#include <cstdio>

#include "Foundation/Cancellable.hpp"
#include "Foundation/FileURL.hpp"
#include "Foundation/Logger.hpp"
#include "Foundation/Process.hpp"
#include "Platform/Desktop/DBusRead.hpp"
#include "Platform/Desktop/FileChooserProtocol.hpp"
#include "Platform/Desktop/X11.hpp"
#include "Platform/Panels.hpp"

namespace {

// One filter of the chooser: a name and its glob patterns (kind 0).
struct PortalFilter {
    QString name;
    QList<QPair<uint, QString>> patterns;
};

QDBusArgument& operator<<(QDBusArgument& a, const PortalFilter& f) {
    a.beginStructure();
    a << f.name;
    a.beginArray(qMetaTypeId<QPair<uint, QString>>());
    for (const auto& [kind, pattern] : f.patterns) {
        a.beginStructure();
        a << kind << pattern;
        a.endStructure();
    }
    a.endArray();
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, PortalFilter& f) {
    a.beginStructure();
    a >> f.name;
    a.beginArray();
    while (!a.atEnd()) {
        uint kind = 0;
        QString pattern;
        a.beginStructure();
        a >> kind >> pattern;
        a.endStructure();
        f.patterns.append({ kind, pattern });
    }
    a.endArray();
    a.endStructure();
    return a;
}

}

Q_DECLARE_METATYPE(PortalFilter)

namespace tarnwick::platform::desktop {

namespace {

constexpr const char* portalService = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* chooserInterface = "org.freedesktop.portal.FileChooser";
constexpr const char* requestInterface = "org.freedesktop.portal.Request";

// The Response of one request, handed to the panel on the main thread.
class ResponseReceiver final : public QObject {
    Q_OBJECT
public:
    std::function<void(const QDBusMessage&)> onResponse;
public Q_SLOTS:
    void response(const QDBusMessage& message) {
        if (onResponse) onResponse(message);
    }
};

// A chooser's record is one file name and its key: past this the chooser is not believed.
constexpr std::size_t recordLimit = 64u << 10;

class PortalOpenPanel final : public OpenPanel, public std::enable_shared_from_this<PortalOpenPanel> {
public:
    explicit PortalOpenPanel(std::filesystem::path chooser) : m_chooserPath(std::move(chooser)) {}

    ~PortalOpenPanel() override {
        unsubscribe();
        closeChooser();
    }

    void begin(std::function<void(int)> done) override {
        if (m_completion || m_finished) return;
        m_completion = std::move(done);
        std::weak_ptr<PortalOpenPanel> weak = weak_from_this();
        m_connecting = whenConnected(DBusSignal::Bus::session, [weak](const QDBusConnection& c) {
            if (auto self = weak.lock()) self->request(c);
        });
    }

    void makeKeyAndOrderFront() override {
        if (m_chooser) m_chooser->write(fileChooser::raiseLine);
    }

    void cancel() override {
        if (!m_completion) return;
        if (m_chooser) return finish(cancelResponse);
        // A request the portal has not confirmed yet is closed once its reply names it.
        if (!m_portal.isEmpty()) close(m_handle);
        else if (m_call.isActive()) {
            m_closeOnReply = true;
            // Kept until the reply comes (or times out), so the close is sent even if the panel is dropped.
            m_keepAlive = shared_from_this();
        }
        finish(cancelResponse);
    }

private:
    void request(const QDBusConnection& c) {
        if (!m_completion) return;
        if (!c.isConnected()) return fallBack();
        static std::atomic<unsigned> counter { 0 };
        const QString token = QStringLiteral("tarnwick%1").arg(++counter);
        QString sender = c.baseService();
        if (sender.startsWith(':')) sender.remove(0, 1);
        sender.replace('.', '_');
        m_bus = c;
        // Subscribed before the call, so an answer faster than the call's reply is not missed.
        subscribe(QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token));

        QVariantMap options;
        options.insert("handle_token", token);
        if (!prompt.empty()) options.insert("accept_label", QString::fromStdString(prompt));
        options.insert("modal", false);
        options.insert("multiple", allowsMultipleSelection);
        options.insert("directory", canChooseDirectories && !canChooseFiles);
        if (!allowedFilePatterns.empty()) {
            PortalFilter filter { QStringLiteral("Allowed files"), {} };
            for (const auto& p : allowedFilePatterns) filter.patterns.append({ 0u, QString::fromStdString(p) });
            options.insert("filters", QVariant::fromValue(QList<PortalFilter> { filter }));
        }
        if (directoryURL) {
            QByteArray folder = QByteArray::fromStdString(directoryURL->string());
            folder.append('\0');
            options.insert("current_folder", folder);
        }
        QString parent;
        if (const auto window = parentWindow.lock()) {
            char id[32];
            std::snprintf(id, sizeof id, "x11:%llx", static_cast<unsigned long long>(window->windowNumber()));
            parent = QString::fromLatin1(id);
        }
        auto call = QDBusMessage::createMethodCall(portalService, portalPath, chooserInterface, "OpenFile");
        call << parent << QString::fromStdString(title) << options;
        std::weak_ptr<PortalOpenPanel> weak = weak_from_this();
        m_call = callAsync(DBusSignal::Bus::session, call, [weak](const QDBusMessage& reply) {
            if (auto self = weak.lock()) self->replied(reply);
        });
    }

    void close(const QString& handle) {
        auto call = QDBusMessage::createMethodCall(portalService, handle, requestInterface, "Close");
        m_closing = callAsync(DBusSignal::Bus::session, call, [](const QDBusMessage&) {});
    }

    void replied(const QDBusMessage& reply) {
        if (m_closeOnReply) {
            m_closeOnReply = false;
            const auto keep = std::move(m_keepAlive);
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                close(qvariant_cast<QDBusObjectPath>(reply.arguments().first()).path());
            return;
        }
        if (!m_completion) return;
        // No chooser portal answered: our own dialog asks instead.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return fallBack();
        m_portal = reply.service();
        const QString handle = qvariant_cast<QDBusObjectPath>(reply.arguments().first()).path();
        // Older portals choose the request's path themselves.
        if (!handle.isEmpty() && handle != m_handle) subscribe(handle);
        if (m_early) {
            const QDBusMessage early = *m_early;
            m_early.reset();
            responded(early);
        }
    }

    void responded(const QDBusMessage& message) {
        if (!m_completion || message.path() != m_handle) return;
        // Until the portal's name is known from the reply, the answer waits for it.
        if (m_portal.isEmpty()) {
            m_early = message;
            return;
        }
        if (message.service() != m_portal) return;
        const auto args = message.arguments();
        const uint code = args.size() >= 1 ? args[0].toUInt() : 2;
        std::vector<std::filesystem::path> chosen;
        if (args.size() >= 2) {
            const QVariantMap results = qdbus_cast<QVariantMap>(args[1]);
            // Decoded to the name's own bytes: a name that is not UTF-8 must not come back as another one.
            for (const QString& uri : qdbus_cast<QStringList>(results.value("uris")))
                if (auto path = pathFromFileURL(uri.toStdString())) chosen.push_back(std::move(*path));
        }
        if (code != 0 || chosen.empty()) return finish(cancelResponse);
        urls = std::move(chosen);
        finish(okResponse);
    }

    // The toolkit's own file dialog, drawn by us rather than by the desktop, so a chooser opens without a
    // portal. It is a program of its own, so the app needs no widgets; one that cannot start ends the panel as
    // cancelled.
    void fallBack() {
        unsubscribe();
        auto chooser = std::make_unique<Process>(m_chooserPath, chooserArguments());
        chooser->pipesInput = true;
        std::weak_ptr<PortalOpenPanel> weak = weak_from_this();
        chooser->onOutputData = [weak](std::string_view bytes) {
            if (auto self = weak.lock()) self->chooserWrote(bytes);
        };
        chooser->onExit = [weak](const ProcessStatus& status) {
            // The process may not be destroyed under its own callback: a turn on.
            QTimer::singleShot(0, [weak, status] {
                if (auto self = weak.lock()) self->chooserEnded(status);
            });
        };
        if (const Status started = chooser->start(); !started.ok()) {
            log().error("the file chooser did not start: {}", publicValue(started.error().message));
            return finishLater(cancelResponse);
        }
        m_chooser = std::move(chooser);
    }

    std::vector<std::string> chooserArguments() const {
        const auto option = [](std::string_view key, std::string_view value) {
            return std::string(key).append(1, '=').append(value);
        };
        const bool folders = canChooseDirectories && !canChooseFiles;
        std::vector<std::string> arguments {
            option(fileChooser::title, title),
            option(fileChooser::mode, folders                   ? fileChooser::folders
                                      : allowsMultipleSelection ? fileChooser::files
                                                                : fileChooser::oneFile),
        };
        if (!prompt.empty()) arguments.push_back(option(fileChooser::prompt, prompt));
        if (directoryURL) arguments.push_back(option(fileChooser::folder, directoryURL->string()));
        if (!canCreateDirectories) arguments.push_back(option(fileChooser::readOnly, {}));
        for (const auto& p : allowedFilePatterns) arguments.push_back(option(fileChooser::pattern, p));
        return arguments;
    }

    void chooserWrote(std::string_view bytes) {
        if (!m_chooser) return;
        m_chooserOutput.append(bytes);
        std::size_t at = 0;
        for (auto end = m_chooserOutput.find('\0'); end != std::string::npos; end = m_chooserOutput.find('\0', at)) {
            const std::string_view record = std::string_view(m_chooserOutput).substr(at, end - at);
            at = end + 1;
            const auto eq = record.find('=');
            if (eq == std::string_view::npos) continue;
            const std::string_view key = record.substr(0, eq), value = record.substr(eq + 1);
            if (key == fileChooser::chosen && !value.empty()) m_chosen.emplace_back(std::string(value));
            else if (key == fileChooser::window) {
                x11::WindowId window = 0;
                if (std::from_chars(value.data(), value.data() + value.size(), window).ec == std::errc() && window) {
                    m_chooserWindow = window;
                    x11::keepInFront(window, true);
                }
            }
        }
        m_chooserOutput.erase(0, at);
        if (m_chooserOutput.size() > recordLimit) {
            log().error("the file chooser wrote a record past {} bytes", recordLimit);
            finish(cancelResponse);
        }
    }

    void chooserEnded(const ProcessStatus& status) {
        if (!m_chooser) return;
        if (!status.succeeded())
            log().error("the file chooser ended with status {}", status.terminationStatus);
        if (!status.succeeded() || m_chosen.empty()) return finish(cancelResponse);
        urls = std::move(m_chosen);
        finish(okResponse);
    }

    void closeChooser() {
        if (m_chooserWindow) x11::keepInFront(m_chooserWindow, false);
        m_chooserWindow = 0;
        if (!m_chooser) return;
        // Ended (a dialog still shown is killed: it holds nothing) a turn on, not under its own callback; what it
        // says until then finds no chooser here.
        std::shared_ptr<Process> chooser = std::move(m_chooser);
        QTimer::singleShot(0, [chooser] {});
    }

    static const Logger& log() {
        static const Logger logger("Tarnwick", "OpenPanel");
        return logger;
    }

    void subscribe(const QString& path) {
        unsubscribe();
        m_handle = path;
        m_receiver = new ResponseReceiver;
        std::weak_ptr<PortalOpenPanel> weak = weak_from_this();
        m_receiver->onResponse = [weak](const QDBusMessage& m) {
            if (auto self = weak.lock()) self->responded(m);
        };
        // No service named: matching a well-known name would ask the bus for its owner and wait; the sender
        // is checked against the portal that answered the call instead.
        m_bus.connect(QString(), path, requestInterface, "Response", m_receiver, SLOT(response(QDBusMessage)));
    }

    void unsubscribe() {
        if (!m_receiver) return;
        m_bus.disconnect(QString(), m_handle, requestInterface, "Response", m_receiver, SLOT(response(QDBusMessage)));
        m_receiver->deleteLater();
        m_receiver = nullptr;
    }

    void finishLater(int response) {
        std::weak_ptr<PortalOpenPanel> weak = weak_from_this();
        QTimer::singleShot(0, [weak, response] {
            if (auto self = weak.lock()) self->finish(response);
        });
    }

    void finish(int response) {
        if (!m_completion) return;
        auto done = std::move(m_completion);
        m_completion = nullptr;
        m_finished = true;
        unsubscribe();
        closeChooser();
        if (!m_closeOnReply) m_call.cancel();
        m_connecting.cancel();
        done(response);
    }

    std::function<void(int)> m_completion;
    bool m_finished { false };
    bool m_closeOnReply { false };
    std::shared_ptr<PortalOpenPanel> m_keepAlive;
    QDBusConnection m_bus { QString() };
    QString m_handle;
    QString m_portal;
    std::optional<QDBusMessage> m_early;
    QPointer<ResponseReceiver> m_receiver;
    std::filesystem::path m_chooserPath;
    std::unique_ptr<Process> m_chooser;
    std::string m_chooserOutput;
    std::vector<std::filesystem::path> m_chosen;
    x11::WindowId m_chooserWindow { 0 };
    Cancellable m_connecting, m_call, m_closing;
};

}

std::filesystem::path DesktopOpenPanels::chooserURL() { return helperOfExecutable(fileChooser::programName); }

std::shared_ptr<OpenPanel> DesktopOpenPanels::makeOpenPanel() {
    static const bool registered = [] {
        qDBusRegisterMetaType<QPair<uint, QString>>();
        qDBusRegisterMetaType<PortalFilter>();
        qDBusRegisterMetaType<QList<PortalFilter>>();
        return true;
    }();
    (void)registered;
    return std::make_shared<PortalOpenPanel>(m_chooser);
}

}

#include "DesktopOpenPanels.moc"
