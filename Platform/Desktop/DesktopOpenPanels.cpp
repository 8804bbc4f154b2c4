#include "Platform/Desktop/DesktopOpenPanels.hpp"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <cstdio>

#include "Foundation/Cancellable.hpp"
#include "Foundation/FileURL.hpp"
#include "Platform/Desktop/DBusRead.hpp"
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

class PortalOpenPanel final : public OpenPanel, public std::enable_shared_from_this<PortalOpenPanel> {
public:
    ~PortalOpenPanel() override {
        unsubscribe();
        closeDialog();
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
        if (m_dialog) {
            m_dialog->raise();
            m_dialog->activateWindow();
        }
    }

    void cancel() override {
        if (!m_completion) return;
        if (m_dialog) return finish(cancelResponse);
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
    // portal. It needs the widgets application; without one the panel ends as cancelled.
    void fallBack() {
        unsubscribe();
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return finishLater(cancelResponse);
        auto* dialog = new QFileDialog(nullptr, QString::fromStdString(title));
        dialog->setOption(QFileDialog::DontUseNativeDialog, true);
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        const bool folders = canChooseDirectories && !canChooseFiles;
        dialog->setFileMode(folders                   ? QFileDialog::Directory
                            : allowsMultipleSelection ? QFileDialog::ExistingFiles
                                                      : QFileDialog::ExistingFile);
        if (folders) dialog->setOption(QFileDialog::ShowDirsOnly, true);
        if (!canCreateDirectories) dialog->setOption(QFileDialog::ReadOnly, true);
        if (!prompt.empty()) dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(prompt));
        if (!allowedFilePatterns.empty() && !folders) {
            QStringList patterns;
            for (const auto& p : allowedFilePatterns) patterns << QString::fromStdString(p);
            dialog->setNameFilter(QStringLiteral("Allowed files (%1)").arg(patterns.join(' ')));
        }
        if (directoryURL) dialog->setDirectory(QFile::decodeName(QByteArray::fromStdString(directoryURL->string())));
        m_dialog = dialog;
        std::weak_ptr<PortalOpenPanel> weak = weak_from_this();
        QObject::connect(dialog, &QFileDialog::finished, dialog, [weak, dialog](int result) {
            auto self = weak.lock();
            if (!self || self->m_dialog != dialog) return;
            std::vector<std::filesystem::path> chosen;
            if (result == QDialog::Accepted)
                for (const QString& file : dialog->selectedFiles()) {
                    // The name's own bytes, as the file system has them.
                    const QByteArray bytes = QFile::encodeName(file);
                    chosen.emplace_back(std::string(bytes.constData(), std::size_t(bytes.size())));
                }
            if (chosen.empty()) return self->finish(cancelResponse);
            self->urls = std::move(chosen);
            self->finish(okResponse);
        });
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    }

    void closeDialog() {
        if (!m_dialog) return;
        QFileDialog* dialog = m_dialog;
        m_dialog = nullptr;
        dialog->hide();
        dialog->deleteLater();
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
        closeDialog();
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
    QPointer<QFileDialog> m_dialog;
    Cancellable m_connecting, m_call, m_closing;
};

}

std::shared_ptr<OpenPanel> DesktopOpenPanels::makeOpenPanel() {
    static const bool registered = [] {
        qDBusRegisterMetaType<QPair<uint, QString>>();
        qDBusRegisterMetaType<PortalFilter>();
        qDBusRegisterMetaType<QList<PortalFilter>>();
        return true;
    }();
    (void)registered;
    return std::make_shared<PortalOpenPanel>();
}

}

#include "DesktopOpenPanels.moc"
