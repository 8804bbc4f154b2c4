/*
 * Keeps an in-memory picture of ModemManager's voice modems and their calls, so that queries are
 * answered without waiting for the bus. The first query or action starts following: signals are
 * connected through a relay object, then the modems are listed, then each modem's calls, then each
 * call's properties. Later signals update the same maps, and a change is announced through
 * callsDidChange. This state lives in a shared Core, and bus callbacks hold it weakly, so a reply
 * that arrives after the telephony object is gone finds nothing to update.
 */
#include "Platform/Desktop/DesktopTelephony.hpp"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QObject>

#include <map>
#include <set>

#include "Foundation/RunLoop.hpp"
#include "Platform/Desktop/DBusRead.hpp"

using ModemInterfaces = QMap<QString, QVariantMap>;
using ModemObjects = QMap<QDBusObjectPath, ModemInterfaces>;

namespace tarnwick::platform::desktop {

using Bus = DBusSignal::Bus;

namespace {

const QString kModemManager = "org.freedesktop.ModemManager1";
const QString kModemManagerPath = "/org/freedesktop/ModemManager1";
const QString kModemVoice = "org.freedesktop.ModemManager1.Modem.Voice";
const QString kModemCall = "org.freedesktop.ModemManager1.Call";
const QString kObjectManagerInterface = "org.freedesktop.DBus.ObjectManager";
const QString kBusDaemon = "org.freedesktop.DBus";

// ModemManager's MMCallState and MMCallDirection values.
VoiceCall::State modemCallStateOf(int state) {
    // Numbers outside 1 to 7, including the 0 that toInt() gives for a value that is no number,
    // become unknown rather than being refused.
    switch (state) {
    case 1: return VoiceCall::State::dialing;
    case 2: return VoiceCall::State::ringingOut;
    case 3: return VoiceCall::State::ringingIn;
    case 4: return VoiceCall::State::active;
    case 5: return VoiceCall::State::held;
    case 6: return VoiceCall::State::waiting;
    case 7: return VoiceCall::State::terminated;
    default: return VoiceCall::State::unknown;
    }
}

VoiceCall::Direction modemCallDirectionOf(int direction) {
    switch (direction) {
    case 1: return VoiceCall::Direction::incoming;
    case 2: return VoiceCall::Direction::outgoing;
    default: return VoiceCall::Direction::unknown;
    }
}

}

// QtDBus delivers signals to slots of a QObject, which Core is not, so this object receives them
// and passes each to the matching function if one is set.
class ModemRelay : public QObject {
    Q_OBJECT
public:
    std::function<void(const QDBusMessage&)> added, removed, changed, callAdded, callDeleted, owner;
public Q_SLOTS:
    void interfacesAdded(const QDBusMessage& m) {
        if (added) added(m);
    }
    void interfacesRemoved(const QDBusMessage& m) {
        if (removed) removed(m);
    }
    void propertiesChanged(const QDBusMessage& m) {
        if (changed) changed(m);
    }
    void voiceCallAdded(const QDBusMessage& m) {
        if (callAdded) callAdded(m);
    }
    void voiceCallDeleted(const QDBusMessage& m) {
        if (callDeleted) callDeleted(m);
    }
    void nameOwnerChanged(const QDBusMessage& m) {
        if (owner) owner(m);
    }
};

// Must be owned by a shared_ptr, because the asynchronous callbacks are built from
// weak_from_this().
struct DesktopTelephony::Core : std::enable_shared_from_this<Core> {
    // Not owning. The destructor of DesktopTelephony clears it, since a callback that has locked
    // Core can keep it alive a little longer.
    DesktopTelephony* owner { nullptr };
    // Set once and not reset, so the signal handlers are connected a single time.
    bool following { false };
    // Means that the first question has been settled, not that a modem exists: it also becomes
    // true when ModemManager is not running or its listing fails. forgetAll() leaves it set.
    bool loaded { false };
    std::unique_ptr<ModemRelay> relay;
    Cancellable connecting;
    Cancellable probing;
    Cancellable listingModems;
    // Keyed by modem path, while callReads below is keyed by call path.
    std::map<QString, Cancellable> callListings;
    std::map<QString, Cancellable> callReads;
    // Decides what may be stored: a call is read and recorded only while its modem is in this set.
    std::set<QString> voiceModems;
    // Calls by object path, with the modem each belongs to.
    std::map<QString, std::pair<QString, VoiceCall>> calls;
    // Keyed by a running number rather than by call, because Accept and Hangup can be outstanding
    // for the same call at once.
    std::map<int, Cancellable> actions;
    int nextAction { 0 };

    void announce() {
        if (owner) owner->callsDidChange.emit();
    }

    void follow() {
        if (following) return;
        following = true;
        connecting = whenConnected(Bus::system, [weak = weak_from_this()](const QDBusConnection& bus) {
            auto core = weak.lock();
            if (!core || !bus.isConnected()) return;
            core->relay = std::make_unique<ModemRelay>();
            auto relay = core->relay.get();
            // The handlers capture Core weakly. A strong pointer would form a cycle, as Core owns
            // the relay and the relay owns these functions.
            relay->added = [weak](const QDBusMessage& m) {
                if (auto c = weak.lock()) c->interfacesAdded(m);
            };
            relay->removed = [weak](const QDBusMessage& m) {
                if (auto c = weak.lock()) c->interfacesRemoved(m);
            };
            relay->changed = [weak](const QDBusMessage& m) {
                if (auto c = weak.lock()) c->propertiesChanged(m);
            };
            relay->callAdded = [weak](const QDBusMessage& m) {
                auto c = weak.lock();
                // CallAdded is emitted by the modem object, so the message path names the modem
                // and the first argument names the new call.
                if (c && !m.arguments().isEmpty()) c->readCall(m.path(), qdbus_cast<QDBusObjectPath>(m.arguments()[0]).path());
            };
            relay->callDeleted = [weak](const QDBusMessage& m) {
                auto c = weak.lock();
                if (c && !m.arguments().isEmpty()) c->dropCall(qdbus_cast<QDBusObjectPath>(m.arguments()[0]).path());
            };
            relay->owner = [weak](const QDBusMessage& m) {
                auto c = weak.lock();
                const auto a = m.arguments();
                if (!c || a.size() < 3 || a[0].toString() != kModemManager) return;
                // The arguments are the name, its old owner and its new owner. An empty new owner
                // means that ModemManager has left the bus; otherwise it has just appeared and is
                // read afresh.
                if (a[2].toString().isEmpty()) c->forgetAll();
                else c->load();
            };
            QDBusConnection b = bus;
            // The signals are connected before anything is asked, so that a change between the
            // question and its answer is not missed.
            b.connect(kModemManager, kModemManagerPath, kObjectManagerInterface, "InterfacesAdded", relay,
                      SLOT(interfacesAdded(QDBusMessage)));
            b.connect(kModemManager, kModemManagerPath, kObjectManagerInterface, "InterfacesRemoved", relay,
                      SLOT(interfacesRemoved(QDBusMessage)));
            // An empty path matches signals from any object, which is needed because modems and
            // calls come and go under paths not known beforehand.
            b.connect(kModemManager, QString(), kProperties, "PropertiesChanged", relay, SLOT(propertiesChanged(QDBusMessage)));
            b.connect(kModemManager, QString(), kModemVoice, "CallAdded", relay, SLOT(voiceCallAdded(QDBusMessage)));
            b.connect(kModemManager, QString(), kModemVoice, "CallDeleted", relay, SLOT(voiceCallDeleted(QDBusMessage)));
            b.connect(kBusDaemon, "/org/freedesktop/DBus", kBusDaemon, "NameOwnerChanged", { kModemManager }, QString(), relay,
                      SLOT(nameOwnerChanged(QDBusMessage)));
            // Only a running ModemManager is asked: a call to its name would start it where it is activatable.
            auto probe = QDBusMessage::createMethodCall(kBusDaemon, "/org/freedesktop/DBus", kBusDaemon, "NameHasOwner");
            probe << kModemManager;
            core->probing = callAsync(Bus::system, probe, [weak](const QDBusMessage& reply) {
                auto c = weak.lock();
                if (!c) return;
                if (reply.type() != QDBusMessage::ErrorMessage && firstArgument(reply).toBool()) c->load();
                else c->loaded = true;
            });
        });
    }

    void load() {
        auto call = QDBusMessage::createMethodCall(kModemManager, kModemManagerPath, kObjectManagerInterface, "GetManagedObjects");
        listingModems = callAsync(Bus::system, call, [weak = weak_from_this()](const QDBusMessage& reply) {
            auto c = weak.lock();
            if (!c) return;
            // Set before the error check, so a failed listing also counts as an answer.
            c->loaded = true;
            if (reply.type() == QDBusMessage::ErrorMessage || reply.arguments().isEmpty()) return;
            const ModemObjects objects = qdbus_cast<ModemObjects>(reply.arguments().first());
            for (auto it = objects.begin(); it != objects.end(); ++it)
                if (it.value().contains(kModemVoice)) c->addModem(it.key().path());
            // The calls are not in yet at this point; each is announced when its own properties
            // arrive.
            c->announce();
        });
    }

    void addModem(const QString& modem) {
        // The listing and InterfacesAdded can both report the same modem. The insert fails for the
        // second report, so ListCalls is sent once.
        if (!voiceModems.insert(modem).second) return;
        auto call = QDBusMessage::createMethodCall(kModemManager, modem, kModemVoice, "ListCalls");
        callListings[modem] = callAsync(Bus::system, call, [weak = weak_from_this(), modem](const QDBusMessage& reply) {
            auto c = weak.lock();
            if (!c || reply.type() == QDBusMessage::ErrorMessage || reply.arguments().isEmpty()) return;
            for (const auto& path : qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().first())) c->readCall(modem, path.path());
        });
    }

    void removeModem(const QString& modem) {
        // Modems that were not recorded cause no announcement.
        if (!voiceModems.erase(modem)) return;
        callListings.erase(modem);
        for (auto it = calls.begin(); it != calls.end();) {
            if (it->second.first == modem) {
                // The key is used before the entry is erased, as erasing destroys it.
                callReads.erase(it->first);
                it = calls.erase(it);
            } else {
                ++it;
            }
        }
        announce();
    }

    // Reached both from ListCalls and from CallAdded. If both name the same call, the later read
    // takes over the entry in callReads and the later reply overwrites the record.
    void readCall(const QString& modem, const QString& path) {
        if (!voiceModems.count(modem)) return;
        auto call = QDBusMessage::createMethodCall(kModemManager, path, kProperties, "GetAll");
        call << kModemCall;
        callReads[path] = callAsync(Bus::system, call, [weak = weak_from_this(), modem, path](const QDBusMessage& reply) {
            auto c = weak.lock();
            if (!c || reply.type() == QDBusMessage::ErrorMessage || reply.arguments().isEmpty()) return;
            // Checked again because the modem may have gone while the reply was under way. Without
            // this the call would be stored under a modem whose removal has already been handled.
            if (!c->voiceModems.count(modem)) return;
            const QVariantMap p = qdbus_cast<QVariantMap>(reply.arguments().first());
            VoiceCall v;
            v.identifier = path.toStdString();
            v.state = modemCallStateOf(unwrap(p.value("State")).toInt());
            v.direction = modemCallDirectionOf(unwrap(p.value("Direction")).toInt());
            v.number = unwrap(p.value("Number")).toString().toStdString();
            c->calls[path] = { modem, v };
            c->announce();
        });
    }

    // A call that ends before its properties were read loses just its pending read; listeners had
    // not seen it, so nothing is announced.
    void dropCall(const QString& path) {
        callReads.erase(path);
        if (calls.erase(path)) announce();
    }

    void forgetAll() {
        listingModems.cancel();
        callListings.clear();
        callReads.clear();
        // Taken before the sets are emptied, and announced after, so listeners are told only if
        // something disappeared and then read the empty state. Outstanding actions are kept, so
        // their completions can still run.
        const bool had = !voiceModems.empty() || !calls.empty();
        voiceModems.clear();
        calls.clear();
        if (had) announce();
    }

    void interfacesAdded(const QDBusMessage& m) {
        const auto a = m.arguments();
        if (a.size() < 2) return;
        const ModemInterfaces interfaces = qdbus_cast<ModemInterfaces>(a[1]);
        if (interfaces.contains(kModemVoice)) {
            addModem(qdbus_cast<QDBusObjectPath>(a[0]).path());
            // Announced here because a modem without calls would otherwise go unreported.
            announce();
        }
    }

    void interfacesRemoved(const QDBusMessage& m) {
        const auto a = m.arguments();
        if (a.size() < 2) return;
        // The removal signal carries interface names without properties, hence a plain string
        // list. Losing the voice interface counts as removal even if the modem object stays.
        const QStringList interfaces = qdbus_cast<QStringList>(a[1]);
        if (interfaces.contains(kModemVoice)) removeModem(qdbus_cast<QDBusObjectPath>(a[0]).path());
    }

    void propertiesChanged(const QDBusMessage& m) {
        const auto a = m.arguments();
        if (a.size() < 2 || a[0].toString() != kModemCall) return;
        auto it = calls.find(m.path());
        // A change to a call not yet recorded is ignored; its full read supplies the values.
        if (it == calls.end()) return;
        const QVariantMap changed = qdbus_cast<QVariantMap>(a[1]);
        VoiceCall& v = it->second.second;
        // The copy allows a comparison after the update. State going from 3 to 4 turns ringingIn
        // into active and is announced, whereas a change to some other property leaves the record
        // equal and is silent.
        const VoiceCall before = v;
        if (changed.contains("State")) v.state = modemCallStateOf(unwrap(changed.value("State")).toInt());
        if (changed.contains("Direction")) v.direction = modemCallDirectionOf(unwrap(changed.value("Direction")).toInt());
        if (changed.contains("Number")) v.number = unwrap(changed.value("Number")).toString().toStdString();
        if (!(before == v)) announce();
    }

    void act(const std::string& identifier, const QString& method, std::function<void(bool)> completion) {
        const QString path = QString::fromStdString(identifier);
        if (!calls.count(path)) {
            // An unknown call fails through the main queue rather than at once, so the completion
            // does not run inside the caller's own call.
            runLater(std::move(completion));
            return;
        }
        auto call = QDBusMessage::createMethodCall(kModemManager, path, kModemCall, method);
        const int key = nextAction++;
        // The answer reaches its caller even if the telephony service is gone by then.
        actions[key] = callAsync(Bus::system, call, [weak = weak_from_this(), key, completion](const QDBusMessage& reply) {
            if (auto c = weak.lock()) c->actions.erase(key);
            // Success means that the request was answered without an error. The recorded state
            // changes when PropertiesChanged arrives, not here.
            if (completion) completion(reply.type() != QDBusMessage::ErrorMessage);
        });
    }

    static void runLater(std::function<void(bool)> completion) {
        MainQueue::shared().async([completion = std::move(completion)] {
            if (completion) completion(false);
        });
    }
};

DesktopTelephony::DesktopTelephony() : m_core(std::make_shared<Core>()) { m_core->owner = this; }

DesktopTelephony::~DesktopTelephony() {
    // Cleared first, so that nothing can emit through a half-destroyed owner.
    m_core->owner = nullptr;
    // There is a relay only if the bus connection succeeded. Each disconnect repeats the arguments
    // of its connect in follow(), which is how QtDBus finds the hook to remove, so the two lists
    // must change together.
    if (m_core->relay) {
        QDBusConnection b = connection(Bus::system);
        b.disconnect(kModemManager, kModemManagerPath, kObjectManagerInterface, "InterfacesAdded", m_core->relay.get(),
                     SLOT(interfacesAdded(QDBusMessage)));
        b.disconnect(kModemManager, kModemManagerPath, kObjectManagerInterface, "InterfacesRemoved", m_core->relay.get(),
                     SLOT(interfacesRemoved(QDBusMessage)));
        b.disconnect(kModemManager, QString(), kProperties, "PropertiesChanged", m_core->relay.get(),
                     SLOT(propertiesChanged(QDBusMessage)));
        b.disconnect(kModemManager, QString(), kModemVoice, "CallAdded", m_core->relay.get(), SLOT(voiceCallAdded(QDBusMessage)));
        b.disconnect(kModemManager, QString(), kModemVoice, "CallDeleted", m_core->relay.get(),
                     SLOT(voiceCallDeleted(QDBusMessage)));
        b.disconnect(kBusDaemon, "/org/freedesktop/DBus", kBusDaemon, "NameOwnerChanged", { kModemManager }, QString(),
                     m_core->relay.get(), SLOT(nameOwnerChanged(QDBusMessage)));
    }
}

void DesktopTelephony::follow() const { m_core->follow(); }

// Unlike the other queries this does not start following, so it stays false until one of them has
// been used.
bool DesktopTelephony::isLoaded() const { return m_core->loaded; }

bool DesktopTelephony::hasVoiceModem() const {
    // The first call starts the listing and answers from the still empty set; callsDidChange
    // reports the result later.
    follow();
    return !m_core->voiceModems.empty();
}

std::vector<VoiceCall> DesktopTelephony::calls() const {
    follow();
    std::vector<VoiceCall> out;
    // The copies come out in text order of their object paths, not by age: a path ending in 10
    // precedes one ending in 2.
    for (const auto& [path, entry] : m_core->calls) out.push_back(entry.second);
    return out;
}

// The identifier is the call's object path, as given in VoiceCall::identifier.
void DesktopTelephony::accept(const std::string& identifier, std::function<void(bool)> completion) {
    follow();
    m_core->act(identifier, "Accept", std::move(completion));
}

void DesktopTelephony::hangUp(const std::string& identifier, std::function<void(bool)> completion) {
    follow();
    m_core->act(identifier, "Hangup", std::move(completion));
}

}

#include "DesktopTelephony.moc"
