#include "Platform/Desktop/DesktopNotificationRecorder.hpp"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <map>
#include <thread>

#include "Foundation/Logger.hpp"
#include "Foundation/PropertyList.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/SerialQueue.hpp"

namespace tarnwick::platform::desktop {

namespace {

constexpr const char* kNotificationsName = "org.freedesktop.Notifications";
// Calls still waiting for the server's answer; the oldest is forgotten beyond this.
constexpr std::size_t kPendingLimit = 1024;

const Logger& recorderLog() {
    static const Logger log("HV.Tarnwick", "DesktopNotificationRecorder");
    return log;
}

// A text cut to at most `limit` bytes, never inside a character.
std::string cutAtCharacter(std::string text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

struct SeenNotify {
    std::string bundle;
    std::optional<std::string> requestIdentifier;
    std::string title;
    std::string body;
    std::uint32_t replacesID { 0 };
    double deliveredDate { 0 };
};

struct AnsweredNotify {
    SeenNotify call;
    std::uint32_t serverID { 0 };
};

// The database, touched only on the recorder's queue.
class RecordedNotificationStore {
public:
    explicit RecordedNotificationStore(std::filesystem::path folder) : m_folder(std::move(folder)) {}
    ~RecordedNotificationStore() {
        if (m_db) sqlite3_close(m_db);
    }

    bool open(double now) {
        if (m_db) return true;
        if (auto made = Paths::ensurePrivateDirectory(m_folder); !made) {
            recorderLog().error("The notification folder could not be made private");
            return false;
        }
        const auto file = m_folder / "db";
        // Made 0600 before the database opens it; its journal files take the same mode.
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return false;
        ::fchmod(fd, 0600);
        ::close(fd);
        if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
            recorderLog().error("The notification database could not be opened");
            sqlite3_close(m_db);
            m_db = nullptr;
            return false;
        }
        sqlite3_busy_timeout(m_db, 1000);
        if (!exec("PRAGMA journal_mode=WAL") || !exec("CREATE TABLE IF NOT EXISTS app (app_id INTEGER PRIMARY KEY, identifier TEXT)")
            || !exec("CREATE TABLE IF NOT EXISTS record (rec_id INTEGER PRIMARY KEY AUTOINCREMENT, app_id INTEGER, data BLOB, "
                     "delivered_date REAL, presented INTEGER)")) {
            sqlite3_close(m_db);
            m_db = nullptr;
            return false;
        }
        exec("BEGIN");
        prune(now);
        return exec("COMMIT");
    }

    // A database left by an earlier run; none means nothing to prune or read before the first write.
    bool exists() const {
        std::error_code ec;
        return std::filesystem::exists(m_folder / "db", ec);
    }

    bool write(const AnsweredNotify& answered, double now) {
        if (!open(now)) return false;
        const auto payload = payloadOf(answered);
        if (!payload) return false;
        if (!exec("BEGIN IMMEDIATE")) return false;
        bool ok = true;
        const auto app = appID(answered.call.bundle);
        ok = app.has_value();
        std::optional<std::int64_t> row;
        if (ok && answered.call.replacesID != 0) {
            const auto it = m_rowOfServerID.find(answered.call.replacesID);
            if (it != m_rowOfServerID.end() && rowExists(it->second)) row = it->second;
        }
        if (ok && row) {
            ok = step("UPDATE record SET app_id = ?, data = ? WHERE rec_id = ?", [&](sqlite3_stmt* s) {
                sqlite3_bind_int64(s, 1, *app);
                sqlite3_bind_blob(s, 2, payload->data(), int(payload->size()), SQLITE_TRANSIENT);
                sqlite3_bind_int64(s, 3, *row);
            });
        } else if (ok) {
            ok = step("INSERT INTO record (app_id, data, delivered_date, presented) VALUES (?, ?, ?, 1)", [&](sqlite3_stmt* s) {
                sqlite3_bind_int64(s, 1, *app);
                sqlite3_bind_blob(s, 2, payload->data(), int(payload->size()), SQLITE_TRANSIENT);
                sqlite3_bind_double(s, 3, answered.call.deliveredDate);
            });
            if (ok) row = sqlite3_last_insert_rowid(m_db);
        }
        if (ok) {
            m_rowOfServerID[answered.serverID] = *row;
            prune(now);
        }
        if (!ok) {
            exec("ROLLBACK");
            return false;
        }
        return exec("COMMIT");
    }

private:
    bool exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

    template <class Bind> bool step(const char* sql, Bind bind) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr) != SQLITE_OK) return false;
        bind(s);
        const int rc = sqlite3_step(s);
        sqlite3_finalize(s);
        return rc == SQLITE_DONE;
    }

    bool rowExists(std::int64_t row) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(m_db, "SELECT 1 FROM record WHERE rec_id = ?", -1, &s, nullptr) != SQLITE_OK) return false;
        sqlite3_bind_int64(s, 1, row);
        const bool found = sqlite3_step(s) == SQLITE_ROW;
        sqlite3_finalize(s);
        return found;
    }

    std::optional<std::int64_t> appID(const std::string& identifier) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(m_db, "SELECT app_id FROM app WHERE identifier = ?", -1, &s, nullptr) != SQLITE_OK)
            return std::nullopt;
        sqlite3_bind_text(s, 1, identifier.c_str(), int(identifier.size()), SQLITE_TRANSIENT);
        std::optional<std::int64_t> found;
        if (sqlite3_step(s) == SQLITE_ROW) found = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        if (found) return found;
        if (!step("INSERT INTO app (identifier) VALUES (?)", [&](sqlite3_stmt* st) {
                sqlite3_bind_text(st, 1, identifier.c_str(), int(identifier.size()), SQLITE_TRANSIENT);
            }))
            return std::nullopt;
        return sqlite3_last_insert_rowid(m_db);
    }

    void prune(double now) {
        step("DELETE FROM record WHERE delivered_date < ?",
             [&](sqlite3_stmt* s) { sqlite3_bind_double(s, 1, now - DesktopNotificationRecorder::keptSeconds); });
        step("DELETE FROM record WHERE rec_id NOT IN (SELECT rec_id FROM record ORDER BY rec_id DESC LIMIT ?)",
             [&](sqlite3_stmt* s) { sqlite3_bind_int(s, 1, DesktopNotificationRecorder::recordLimit); });
        for (auto it = m_rowOfServerID.begin(); it != m_rowOfServerID.end();)
            it = m_rowOfServerID.size() > std::size_t(DesktopNotificationRecorder::recordLimit) ? m_rowOfServerID.erase(it) : std::next(it);
    }

    static std::optional<Bytes> payloadOf(const AnsweredNotify& answered) {
        PlistValue::Dictionary request {
            { "iden", PlistValue(answered.call.requestIdentifier.value_or(std::to_string(answered.serverID))) },
            { "titl", PlistValue(cutAtCharacter(answered.call.title, DesktopNotificationRecorder::textLimit)) },
            { "body", PlistValue(cutAtCharacter(answered.call.body, DesktopNotificationRecorder::textLimit)) },
        };
        PlistValue::Dictionary top { { "req", PlistValue(std::move(request)) } };
        auto bytes = PropertyList::writeBinary(PlistValue(std::move(top)));
        if (!bytes) return std::nullopt;
        return *bytes;
    }

    std::filesystem::path m_folder;
    sqlite3* m_db { nullptr };
    std::map<std::uint32_t, std::int64_t> m_rowOfServerID;
};

std::optional<std::string> readString(DBusMessageIter& it) {
    if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRING) return std::nullopt;
    const char* s = nullptr;
    dbus_message_iter_get_basic(&it, &s);
    return std::string(s ? s : "");
}

std::optional<SeenNotify> parseNotify(DBusMessage* message) {
    DBusMessageIter it;
    if (!dbus_message_iter_init(message, &it)) return std::nullopt;
    SeenNotify seen;
    const auto appName = readString(it);
    if (!appName || !dbus_message_iter_next(&it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_UINT32) return std::nullopt;
    dbus_uint32_t replaces = 0;
    dbus_message_iter_get_basic(&it, &replaces);
    seen.replacesID = replaces;
    if (!dbus_message_iter_next(&it) || !readString(it) || !dbus_message_iter_next(&it)) return std::nullopt;  // the icon
    const auto summary = readString(it);
    if (!summary || !dbus_message_iter_next(&it)) return std::nullopt;
    const auto body = readString(it);
    if (!body || !dbus_message_iter_next(&it) || !dbus_message_iter_next(&it)) return std::nullopt;  // past the actions
    seen.title = *summary;
    seen.body = *body;
    std::optional<std::string> desktopEntry;
    if (dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_ARRAY) {
        DBusMessageIter hints;
        dbus_message_iter_recurse(&it, &hints);
        while (dbus_message_iter_get_arg_type(&hints) == DBUS_TYPE_DICT_ENTRY) {
            DBusMessageIter entry;
            dbus_message_iter_recurse(&hints, &entry);
            const auto key = readString(entry);
            if (key && dbus_message_iter_next(&entry) && dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_VARIANT) {
                DBusMessageIter value;
                dbus_message_iter_recurse(&entry, &value);
                // Pictures and other hints are never kept.
                if (*key == "desktop-entry") desktopEntry = readString(value);
                else if (*key == "x-tarnwick-request-identifier") seen.requestIdentifier = readString(value);
            }
            dbus_message_iter_next(&hints);
        }
    }
    seen.bundle = desktopEntry && !desktopEntry->empty() ? *desktopEntry : *appName;
    if (seen.requestIdentifier && seen.requestIdentifier->empty()) seen.requestIdentifier.reset();
    return seen;
}

}

struct DesktopNotificationRecorder::Shared {
    mutable std::mutex lock;
    std::string monitorName;
    std::string owner;
    int connections { 0 };
};

struct DesktopNotificationRecorder::Run {
    std::atomic<bool> stopped { false };
    int wake[2] { -1, -1 };
    std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>("tarnwick.notifications.recorder");
    std::shared_ptr<RecordedNotificationStore> store;
    ~Run() {
        for (int fd : wake)
            if (fd >= 0) ::close(fd);
    }
};

namespace {

DBusMessage* callBus(DBusConnection* connection, const char* interface, const char* member,
                     const std::function<void(DBusMessage*)>& arguments, DBusError& error) {
    DBusMessage* call = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus", interface, member);
    if (!call) return nullptr;
    arguments(call);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, call, 2000, &error);
    dbus_message_unref(call);
    return reply;
}

// A registered ordinary connection, or none.
DBusConnection* openBusConnection(const std::string& address) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
    if (!connection) {
        dbus_error_free(&error);
        return nullptr;
    }
    dbus_connection_set_exit_on_disconnect(connection, false);
    if (!dbus_bus_register(connection, &error)) {
        dbus_error_free(&error);
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
        return nullptr;
    }
    return connection;
}

// The unique name that owns the server's name now; empty when none does.
std::string nameOwner(DBusConnection* connection) {
    DBusError error;
    dbus_error_init(&error);
    std::string owner;
    if (DBusMessage* reply = callBus(connection, "org.freedesktop.DBus", "GetNameOwner",
                                     [](DBusMessage* m) {
                                         const char* name = kNotificationsName;
                                         dbus_message_append_args(m, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
                                     },
                                     error)) {
        const char* unique = nullptr;
        if (dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &unique, DBUS_TYPE_INVALID) && unique) owner = unique;
        dbus_message_unref(reply);
    }
    dbus_error_free(&error);
    return owner;
}

void closeMonitor(DBusConnection* connection);

// A monitor connection that watches the server's Notify calls and its answers, or none. An owner that
// changed while the monitor was being set up is caught by asking again once it is one.
DBusConnection* openMonitor(const std::string& address, std::string& owner, std::string& uniqueName) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        DBusConnection* connection = openBusConnection(address);
        if (!connection) return nullptr;
        owner = nameOwner(connection);
        std::vector<std::string> rules {
            "type='method_call',interface='org.freedesktop.Notifications',member='Notify'",
            "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='"
                + std::string(kNotificationsName) + "'",
        };
        if (!owner.empty()) {
            rules.push_back("type='method_return',sender='" + owner + "'");
            rules.push_back("type='error',sender='" + owner + "'");
        }
        DBusError error;
        dbus_error_init(&error);
        DBusMessage* reply = callBus(connection, "org.freedesktop.DBus.Monitoring", "BecomeMonitor",
                                     [&](DBusMessage* m) {
                                         DBusMessageIter it, array;
                                         dbus_message_iter_init_append(m, &it);
                                         dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "s", &array);
                                         for (const auto& rule : rules) {
                                             const char* r = rule.c_str();
                                             dbus_message_iter_append_basic(&array, DBUS_TYPE_STRING, &r);
                                         }
                                         dbus_message_iter_close_container(&it, &array);
                                         dbus_uint32_t flags = 0;
                                         dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &flags);
                                     },
                                     error);
        dbus_error_free(&error);
        if (!reply) {
            closeMonitor(connection);
            return nullptr;
        }
        dbus_message_unref(reply);
        const char* unique = dbus_bus_get_unique_name(connection);
        uniqueName = unique ? unique : "";
        // The monitor sends nothing more: a short-lived connection asks whether the owner is still the same.
        DBusConnection* check = openBusConnection(address);
        const std::string now = check ? nameOwner(check) : owner;
        closeMonitor(check);
        if (now == owner) return connection;
        closeMonitor(connection);
    }
    return nullptr;
}

void closeMonitor(DBusConnection* connection) {
    if (!connection) return;
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
}

}

DesktopNotificationRecorder::DesktopNotificationRecorder() : DesktopNotificationRecorder(Configuration {}) {}

DesktopNotificationRecorder::DesktopNotificationRecorder(Configuration configuration)
    : m_config(std::move(configuration)), m_shared(std::make_shared<Shared>()) {
    m_folder = m_config.folder.empty() ? Paths::applicationSupport() / "Tarnwick" / "Notifications" : m_config.folder;
    if (m_config.busAddress.empty())
        if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS")) m_config.busAddress = address;
}

DesktopNotificationRecorder::~DesktopNotificationRecorder() { stop(); }

std::string DesktopNotificationRecorder::monitorName() const {
    std::lock_guard guard(m_shared->lock);
    return m_shared->monitorName;
}

std::string DesktopNotificationRecorder::watchedOwner() const {
    std::lock_guard guard(m_shared->lock);
    return m_shared->owner;
}

int DesktopNotificationRecorder::monitorConnections() const {
    std::lock_guard guard(m_shared->lock);
    return m_shared->connections;
}

void DesktopNotificationRecorder::start() {
    if (m_run) return;
    if (m_config.busAddress.empty()) {
        recorderLog().notice("No session bus: the desktop's notifications are not recorded");
        return;
    }
    static std::once_flag threads;
    std::call_once(threads, [] { dbus_threads_init_default(); });
    auto run = std::make_shared<Run>();
    if (::pipe2(run->wake, O_CLOEXEC | O_NONBLOCK) != 0) return;
    run->store = std::make_shared<RecordedNotificationStore>(m_folder);
    m_run = run;

    // Posts each committed write's notice on the main thread while this recorder exists.
    std::weak_ptr<const bool> alive = m_alive;
    auto announce = [this, alive] {
        MainQueue::shared().async([this, alive] {
            if (alive.lock()) didWrite.emit();
        });
    };
    const auto now = m_config.now;
    // The database engine stays untouched until there is a database to prune or a notification to write.
    run->queue->async([store = run->store, now, announce] {
        if (store->exists() && store->open(now().timeIntervalSinceReferenceDate())) announce();
    });

    std::thread([run, address = m_config.busAddress, shared = m_shared, now, announce] {
        std::string owner;
        std::string unique;
        DBusConnection* connection = openMonitor(address, owner, unique);
        if (!connection) {
            recorderLog().notice("The session bus refused a notification monitor");
            return;
        }
        {
            std::lock_guard guard(shared->lock);
            shared->monitorName = unique;
            shared->owner = owner;
            ++shared->connections;
        }
        std::map<std::pair<std::string, dbus_uint32_t>, SeenNotify> pending;
        std::deque<std::pair<std::string, dbus_uint32_t>> pendingOrder;
        while (!run->stopped.load()) {
            bool ownerChanged = false;
            while (DBusMessage* message = dbus_connection_pop_message(connection)) {
                const int type = dbus_message_get_type(message);
                const char* sender = dbus_message_get_sender(message);
                if (type == DBUS_MESSAGE_TYPE_METHOD_CALL && dbus_message_is_method_call(message, kNotificationsName, "Notify")) {
                    if (auto seen = parseNotify(message); seen && sender) {
                        seen->deliveredDate = now().timeIntervalSinceReferenceDate();
                        const auto key = std::make_pair(std::string(sender), dbus_message_get_serial(message));
                        if (pending.emplace(key, std::move(*seen)).second) pendingOrder.push_back(key);
                        while (pendingOrder.size() > kPendingLimit) {
                            pending.erase(pendingOrder.front());
                            pendingOrder.pop_front();
                        }
                    }
                } else if ((type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR) && sender
                           && owner == sender) {
                    const char* destination = dbus_message_get_destination(message);
                    const auto key = std::make_pair(std::string(destination ? destination : ""), dbus_message_get_reply_serial(message));
                    const auto it = pending.find(key);
                    if (it != pending.end()) {
                        dbus_uint32_t id = 0;
                        if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN
                            && dbus_message_get_args(message, nullptr, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID)) {
                            AnsweredNotify answered { std::move(it->second), id };
                            run->queue->async([store = run->store, answered = std::move(answered), now, announce] {
                                if (store->write(answered, now().timeIntervalSinceReferenceDate())) announce();
                            });
                        }
                        pending.erase(it);
                    }
                } else if (type == DBUS_MESSAGE_TYPE_SIGNAL
                           && dbus_message_is_signal(message, "org.freedesktop.DBus", "NameOwnerChanged")) {
                    const char *name = nullptr, *before = nullptr, *after = nullptr;
                    if (dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &before,
                                              DBUS_TYPE_STRING, &after, DBUS_TYPE_INVALID)
                        && name && std::string(name) == kNotificationsName && owner != (after ? after : ""))
                        ownerChanged = true;
                }
                dbus_message_unref(message);
            }
            if (ownerChanged) {
                // A monitor's rules are fixed: a new connection follows the new owner.
                std::string nextOwner, nextUnique;
                DBusConnection* next = openMonitor(address, nextOwner, nextUnique);
                if (next) {
                    closeMonitor(connection);
                    connection = next;
                    owner = nextOwner;
                    std::lock_guard guard(shared->lock);
                    shared->monitorName = nextUnique;
                    shared->owner = owner;
                    ++shared->connections;
                }
                continue;
            }
            int fd = -1;
            if (!dbus_connection_get_unix_fd(connection, &fd)) break;
            pollfd fds[2] { { fd, POLLIN, 0 }, { run->wake[0], POLLIN, 0 } };
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
            if (fds[1].revents) break;
            if (!dbus_connection_read_write(connection, 0)) break;  // the bus went away
        }
        closeMonitor(connection);
        std::lock_guard guard(shared->lock);
        shared->monitorName.clear();
        shared->owner.clear();
    }).detach();
}

void DesktopNotificationRecorder::stop() {
    if (!m_run) return;
    m_run->stopped.store(true);
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(m_run->wake[1], &byte, 1);
    m_run.reset();
}

}
