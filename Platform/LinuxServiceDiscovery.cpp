/*
 * Publishes and finds DNS-SD services by letting avahi's client library run on the program's own
 * RunLoop. LoopPoll supplies the watch and timer functions avahi calls, and each advertisement or
 * browser owns one together with an avahi client. Avahi then calls back from the loop: an
 * advertisement publishes once its client is running and picks another name on a collision, while
 * a browser resolves what it finds and hands on its whole result list. The adapter has to outlive
 * the client, which holds a pointer to it.
 */
#include "Platform/LinuxServiceDiscovery.hpp"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/watch.h>
#include <sys/time.h>

#include <map>
#include <tuple>

#include "Foundation/Logger.hpp"
#include "Foundation/RunLoop.hpp"

// The adapter's types, named by avahi's headers.
struct AvahiWatch {
    tarnwick::RunLoop* loop;
    int fd;
    // The events avahi wants now; with neither IN nor OUT set, the descriptor is left unwatched.
    AvahiWatchEvent events;
    // What the loop last reported, kept so that watch_get_events can answer while avahi's callback
    // runs.
    AvahiWatchEvent last { AvahiWatchEvent(0) };
    AvahiWatchCallback callback;
    void* userdata;
    // Zero while no loop watch is registered.
    tarnwick::RunLoop::Id id { 0 };
};

// A one-shot timer. The id is nonzero while a firing is pending, and the object itself stays until
// timeout_free, so avahi can arm it again.
struct AvahiTimeout {
    tarnwick::RunLoop* loop;
    AvahiTimeoutCallback callback;
    void* userdata;
    tarnwick::RunLoop::Id id { 0 };
};

namespace tarnwick::platform {

namespace {

const Logger& log() {
    static const Logger logger("com.tarnwick.Tarnwick", "ServiceDiscovery");
    return logger;
}

// Replaces the loop's watch with one for the events now in w->events. The old watch goes first, so
// a descriptor never has two for the same AvahiWatch.
void rewatch(AvahiWatch* w) {
    if (w->id) w->loop->unwatchFd(w->id);
    w->id = 0;
    unsigned events = 0;
    if (w->events & AVAHI_WATCH_IN) events |= fdReadable;
    if (w->events & AVAHI_WATCH_OUT) events |= fdWritable;
    if (!events) return;
    w->id = w->loop->watchFd(w->fd, events, [w](unsigned ready) {
        unsigned e = 0;
        if (ready & fdReadable) e |= AVAHI_WATCH_IN;
        if (ready & fdWritable) e |= AVAHI_WATCH_OUT;
        if (ready & fdHangup) e |= AVAHI_WATCH_HUP;
        w->last = AvahiWatchEvent(e);
        // Comes last because avahi may update or free w from inside its callback.
        w->callback(w, w->fd, w->last, w->userdata);
    });
}

// Arms the timer for tv in place of any pending firing; a null tv just disarms it.
void reschedule(AvahiTimeout* t, const struct timeval* tv) {
    if (t->id) t->loop->cancelScheduled(t->id);
    t->id = 0;
    if (!tv) return;
    // Avahi hands absolute wall-clock times; the loop runs on its own clock, so only the distance counts.
    struct timeval now {};
    gettimeofday(&now, nullptr);
    // The microsecond part may be negative and still adds up: from 10.9 s to 12.1 s is 2 - 0.8 =
    // 1.2 s. A time already past gives a negative delay, which is raised to zero below.
    const double delay = double(tv->tv_sec - now.tv_sec) + double(tv->tv_usec - now.tv_usec) / 1e6;
    t->id = t->loop->scheduleAt(t->loop->uptime() + std::max(delay, 0.0), 0, RunLoopMode::common, [t] {
        // Cleared before the callback, which may arm the timer again: clearing it afterwards would
        // lose the new id, or write to a freed timer.
        t->id = 0;
        t->callback(t, t->userdata);
    });
}

// One AvahiPoll per client, on the loop the client was made for.
struct LoopPoll {
    AvahiPoll api {};
    RunLoop* loop;

    // Avahi keeps a pointer to api, and api.userdata points back here, so a LoopPoll must not move
    // while a client uses it. The lambdas capture nothing because avahi takes plain function
    // pointers.
    explicit LoopPoll(RunLoop& l) : loop(&l) {
        api.userdata = this;
        api.watch_new = [](const AvahiPoll* p, int fd, AvahiWatchEvent event, AvahiWatchCallback cb, void* ud) {
            // The values follow the field order of AvahiWatch, so the two have to change together.
            auto* w = new AvahiWatch { static_cast<LoopPoll*>(p->userdata)->loop, fd, event, AvahiWatchEvent(0), cb, ud };
            rewatch(w);
            return w;
        };
        api.watch_update = [](AvahiWatch* w, AvahiWatchEvent event) {
            w->events = event;
            rewatch(w);
        };
        api.watch_get_events = [](AvahiWatch* w) { return w->last; };
        api.watch_free = [](AvahiWatch* w) {
            // The loop's closure holds the bare pointer w, so the watch has to go before the
            // object does.
            if (w->id) w->loop->unwatchFd(w->id);
            delete w;
        };
        api.timeout_new = [](const AvahiPoll* p, const struct timeval* tv, AvahiTimeoutCallback cb, void* ud) {
            auto* t = new AvahiTimeout { static_cast<LoopPoll*>(p->userdata)->loop, cb, ud };
            reschedule(t, tv);
            return t;
        };
        api.timeout_update = [](AvahiTimeout* t, const struct timeval* tv) { reschedule(t, tv); };
        api.timeout_free = [](AvahiTimeout* t) {
            if (t->id) t->loop->cancelScheduled(t->id);
            delete t;
        };
    }
};

class AvahiAdvertisement final : public ServiceAdvertisement {
public:
    AvahiAdvertisement(RunLoop& loop, std::string name, std::string type, std::uint16_t port)
        : m_poll(loop), m_name(std::move(name)), m_type(std::move(type)), m_port(port) {
        int error = 0;
        // Avahi may call clientChanged before this returns, when m_client is still null. That is
        // why the callbacks pass on the client they are given instead of reading the member.
        m_client = avahi_client_new(&m_poll.api, AvahiClientFlags(0), &AvahiAdvertisement::clientChanged, this, &error);
        if (!m_client) log().notice("not advertising {}: {}", m_type, avahi_strerror(error));
    }
    ~AvahiAdvertisement() override {
        if (m_client) avahi_client_free(m_client);  // frees the group too
    }

private:
    static void clientChanged(AvahiClient* client, AvahiClientState state, void* ud) {
        auto* self = static_cast<AvahiAdvertisement*>(ud);
        // Running can be reported more than once, for example after a host name collision is
        // settled. The reset on a collision below empties the group, so the next running state
        // publishes again.
        if (state == AVAHI_CLIENT_S_RUNNING) self->publish(client);
        else if (state == AVAHI_CLIENT_FAILURE)
            log().notice("not advertising {}: {}", self->m_type, avahi_strerror(avahi_client_errno(client)));
        else if (state == AVAHI_CLIENT_S_COLLISION && self->m_group) avahi_entry_group_reset(self->m_group);
    }
    // Handles another service on the network already using the name: takes avahi's next
    // suggestion, such as "Printer #2" for "Printer", and publishes under that. A further
    // collision repeats the step from the new name.
    static void groupChanged(AvahiEntryGroup* group, AvahiEntryGroupState state, void* ud) {
        auto* self = static_cast<AvahiAdvertisement*>(ud);
        if (state != AVAHI_ENTRY_GROUP_COLLISION) return;
        char* alternative = avahi_alternative_service_name(self->m_name.c_str());
        self->m_name = alternative;
        avahi_free(alternative);
        // Without the reset the group would still hold the old entry, and publish() would return
        // early.
        avahi_entry_group_reset(group);
        self->publish(avahi_entry_group_get_client(group));
    }
    void publish(AvahiClient* client) {
        if (!m_group) m_group = avahi_entry_group_new(client, &AvahiAdvertisement::groupChanged, this);
        if (!m_group) return;
        // A group that already has its service is left alone, so a repeated running state doesn't
        // add it twice.
        if (!avahi_entry_group_is_empty(m_group)) return;
        const int rc = avahi_entry_group_add_service(m_group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                                                     m_name.c_str(), m_type.c_str(), nullptr, nullptr, m_port, nullptr);
        // The commit is what makes the entry public; it is skipped when adding the service failed.
        if (rc < 0 || avahi_entry_group_commit(m_group) < 0)
            log().notice("not advertising {}: {}", m_type, avahi_strerror(avahi_client_errno(client)));
    }

    LoopPoll m_poll;
    // The name currently tried, which differs from the one asked for after a collision.
    std::string m_name;
    std::string m_type;
    std::uint16_t m_port;
    AvahiClient* m_client { nullptr };
    AvahiEntryGroup* m_group { nullptr };
};

// Must be owned by a shared_ptr, since fail() takes a weak reference to it. One browser covers one
// service type and keeps the resolved services until avahi reports them gone.
class AvahiBrowser final : public ServiceBrowser, public std::enable_shared_from_this<AvahiBrowser> {
public:
    AvahiBrowser(RunLoop& loop, std::string type) : m_loop(loop), m_poll(loop), m_type(std::move(type)) {}
    ~AvahiBrowser() override { stop(); }

    // Does nothing when a client already exists or after cancel(), so a cancelled browser can't be
    // restarted.
    void start() override {
        if (m_client || m_cancelled) return;
        int error = 0;
        m_client = avahi_client_new(&m_poll.api, AvahiClientFlags(0), &AvahiBrowser::clientChanged, this, &error);
        if (!m_client) return fail(avahi_strerror(error));
        // Both this and the resolvers ask for IPv4, so the addresses delivered are IPv4 ones.
        m_browser = avahi_service_browser_new(m_client, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, m_type.c_str(), nullptr,
                                              AvahiLookupFlags(0), &AvahiBrowser::browsed, this);
        if (!m_browser) fail(avahi_strerror(avahi_client_errno(m_client)));
    }
    void cancel() override {
        // Set as well as stopping, because a failure may already be queued on the loop and must
        // not reach the owner now.
        m_cancelled = true;
        stop();
    }

private:
    using Key = std::tuple<int, int, std::string, std::string>;

    // Clearing the pointers lets the destructor call this again after cancel() without freeing the
    // client twice.
    void stop() {
        if (m_client) avahi_client_free(m_client);  // frees the browser and resolvers
        m_client = nullptr;
        m_browser = nullptr;
    }
    // Failure is reported on a later turn, never inside start().
    void fail(std::string why) {
        // One failure is reported per browser, even if both the client and its service browser
        // fail.
        if (m_failed) return;
        m_failed = true;
        // The weak reference lets the browser be destroyed before the queued turn runs; the report
        // is then dropped.
        m_loop.post([weak = weak_from_this(), why = std::move(why)] {
            auto self = weak.lock();
            if (self && !self->m_cancelled && self->onFailed) self->onFailed(Error("avahi", 1, why));
        });
    }
    // Hands over the complete current list, not the change, so a removal shows as a shorter list.
    void deliver() {
        if (m_cancelled || !onResults) return;
        std::vector<ServiceBrowseResult> results;
        for (const auto& [key, result] : m_results) results.push_back(result);
        onResults(results);
    }
    static void clientChanged(AvahiClient* client, AvahiClientState state, void* ud) {
        if (state == AVAHI_CLIENT_FAILURE) static_cast<AvahiBrowser*>(ud)->fail(avahi_strerror(avahi_client_errno(client)));
    }
    static void browsed(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
                        const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* ud) {
        auto* self = static_cast<AvahiBrowser*>(ud);
        if (event == AVAHI_BROWSER_FAILURE)
            return self->fail(avahi_strerror(avahi_client_errno(avahi_service_browser_get_client(browser))));
        if (event == AVAHI_BROWSER_NEW) {
            // A new service has a name but no address yet, so nothing is delivered until
            // resolved() is called for it.
            avahi_service_resolver_new(self->m_client, interface, protocol, name, type, domain, AVAHI_PROTO_INET,
                                       AvahiLookupFlags(0), &AvahiBrowser::resolved, self);
        } else if (event == AVAHI_BROWSER_REMOVE) {
            // A service that was never resolved has no entry, and its removal causes no delivery.
            if (self->m_results.erase({ interface, protocol, name, domain }) > 0) self->deliver();
        }
    }
    static void resolved(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol protocol,
                         AvahiResolverEvent event, const char* name, const char* type, const char* domain, const char*,
                         const AvahiAddress* address, std::uint16_t port, AvahiStringList*, AvahiLookupResultFlags,
                         void* ud) {
        auto* self = static_cast<AvahiBrowser*>(ud);
        if (event == AVAHI_RESOLVER_FOUND && address) {
            char text[AVAHI_ADDRESS_STR_MAX];
            avahi_address_snprint(text, sizeof text, address);
            // Interface and protocol are part of the key, so a service seen on two interfaces has
            // two entries and losing one keeps the other. Resolving the same key again replaces
            // its address and port.
            self->m_results[{ interface, protocol, name, domain }] = { name, type, domain, { text, port } };
            self->deliver();
        }
        avahi_service_resolver_free(resolver);
    }

    RunLoop& m_loop;
    LoopPoll m_poll;
    std::string m_type;
    AvahiClient* m_client { nullptr };
    AvahiServiceBrowser* m_browser { nullptr };
    std::map<Key, ServiceBrowseResult> m_results;
    bool m_cancelled { false };
    bool m_failed { false };
};

}

// Publishing begins in the constructor and lasts as long as the returned object. A failure is
// logged, and the caller still gets an object.
std::unique_ptr<ServiceAdvertisement> LinuxServiceDiscovery::advertise(RunLoop& loop, const std::string& name,
                                                                       const std::string& type, std::uint16_t port) {
    return std::make_unique<AvahiAdvertisement>(loop, name, type, port);
}

// Nothing is browsed until start(), which leaves the caller time to set onResults and onFailed.
std::shared_ptr<ServiceBrowser> LinuxServiceDiscovery::browse(RunLoop& loop, const std::string& type) {
    return std::make_shared<AvahiBrowser>(loop, type);
}

}
