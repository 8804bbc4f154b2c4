#include "Platform/Desktop/X11SelectionReader.hpp"

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>

#include "Foundation/SerialQueue.hpp"

namespace tarnwick::platform::desktop {

namespace {
using Clock = std::chrono::steady_clock;
}

struct X11SelectionReader::Connection {
    std::string displayName;
    std::unique_ptr<SerialQueue> queue { std::make_unique<SerialQueue>("tarnwick.pasteboard.x11") };
    // Touched on the queue's thread only.
    xcb_connection_t* c { nullptr };
    xcb_window_t window { 0 };
    std::map<std::string, xcb_atom_t> atoms;
    bool failed { false };

    ~Connection() {
        // What was asked runs to its end before the connection closes.
        queue.reset();
        if (c) xcb_disconnect(c);
    }

    bool open() {
        if (c) return true;
        if (failed || displayName.empty()) return false;
        c = xcb_connect(displayName.c_str(), nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            c = nullptr;
            failed = true;
            return false;
        }
        createWindow();
        return true;
    }

    void createWindow() {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        window = xcb_generate_id(c);
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          screen->root_visual, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);
    }

    // A transfer given up on: its owner may still send pieces to the window it knows. The window goes,
    // which tells the owner to stop, and the next read asks on a new one.
    PasteboardRead abandoned() {
        xcb_destroy_window(c, window);
        createWindow();
        return { std::nullopt, true };
    }

    xcb_atom_t atom(const std::string& name) {
        if (auto it = atoms.find(name); it != atoms.end()) return it->second;
        auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(name.size()), name.c_str()), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        if (a != XCB_ATOM_NONE) atoms[name] = a;
        return a;
    }

    std::string nameOf(xcb_atom_t a) {
        for (const auto& [name, known] : atoms)
            if (known == a) return name;
        auto* reply = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, a), nullptr);
        if (!reply) return {};
        std::string name(xcb_get_atom_name_name(reply), std::size_t(xcb_get_atom_name_name_length(reply)));
        std::free(reply);
        atoms[name] = a;
        return name;
    }

    // The next event that `wanted` accepts, waiting at most `limit` seconds; others are dropped (this
    // connection exists for these reads alone).
    xcb_generic_event_t* waitFor(const std::function<bool(xcb_generic_event_t*)>& wanted, double limit) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(limit);
        for (;;) {
            while (auto* e = xcb_poll_for_event(c)) {
                if (wanted(e)) return e;
                std::free(e);
            }
            if (xcb_connection_has_error(c)) return nullptr;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return nullptr;
            pollfd p { xcb_get_file_descriptor(c), POLLIN, 0 };
            ::poll(&p, 1, int(left));
        }
    }

    // The property's whole value, deleting it; `type` gets its type. A value past `limit` bytes is too large,
    // and only a little more than the limit is fetched to find out.
    PasteboardRead takeProperty(xcb_atom_t property, std::uint64_t limit, xcb_atom_t* type, std::uint8_t* format) {
        const auto longs = std::uint32_t(std::min<std::uint64_t>(limit / 4 + 1, byteLimit / 4));
        auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, longs), nullptr);
        if (!reply) return {};
        *type = reply->type;
        *format = reply->format;
        const auto* data = static_cast<const std::uint8_t*>(xcb_get_property_value(reply));
        const auto length = std::uint64_t(std::max(xcb_get_property_value_length(reply), 0));
        const bool whole = reply->bytes_after == 0;
        PasteboardRead out;
        if (!whole || length > limit) out.tooLarge = true;
        else out.bytes = Bytes(data, data + length);
        std::free(reply);
        return out;
    }

    PasteboardRead convert(const std::string& target, std::uint64_t limit, xcb_atom_t* typeOut = nullptr) {
        const xcb_atom_t clipboard = atom("CLIPBOARD"), targetAtom = atom(target), property = atom("TARNWICK_SELECTION");
        const xcb_atom_t incr = atom("INCR");
        if (!clipboard || !targetAtom || !property) return {};
        // Nothing left from an earlier read that gave up.
        xcb_delete_property(c, window, property);
        xcb_convert_selection(c, window, clipboard, targetAtom, property, XCB_CURRENT_TIME);
        xcb_flush(c);
        auto* e = waitFor([&](xcb_generic_event_t* ev) {
            if ((ev->response_type & 0x7f) != XCB_SELECTION_NOTIFY) return false;
            auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(ev);
            // A late answer to an earlier read that gave up names another target, or comes before this one.
            return n->requestor == window && n->selection == clipboard && n->target == targetAtom;
        }, answerLimit);
        if (!e) return {};
        const xcb_atom_t answered = reinterpret_cast<xcb_selection_notify_event_t*>(e)->property;
        std::free(e);
        if (answered == XCB_ATOM_NONE) return {};
        xcb_atom_t type = XCB_ATOM_NONE;
        std::uint8_t format = 0;
        // The INCR announcement is one number, whatever the limit.
        auto first = takeProperty(property, std::max<std::uint64_t>(limit, 4), &type, &format);
        xcb_flush(c);
        if (typeOut) *typeOut = type;
        if (first.tooLarge || (type != incr && first.bytes && first.bytes->size() > limit)) return abandoned();
        if (type != incr || !first.bytes) return first;
        // In parts: each new value of the property is the next piece, an empty one the end. The owner's
        // announced size is not trusted; the pieces are counted as they come.
        Bytes whole;
        for (;;) {
            auto* next = waitFor([&](xcb_generic_event_t* ev) {
                if ((ev->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
                auto* n = reinterpret_cast<xcb_property_notify_event_t*>(ev);
                return n->window == window && n->atom == property && n->state == XCB_PROPERTY_NEW_VALUE;
            }, answerLimit);
            if (!next) return {};
            std::free(next);
            auto piece = takeProperty(property, limit - whole.size(), &type, &format);
            xcb_flush(c);
            if (piece.tooLarge) return abandoned();
            if (!piece.bytes) return {};
            if (piece.bytes->empty()) break;
            whole.insert(whole.end(), piece.bytes->begin(), piece.bytes->end());
        }
        if (typeOut) *typeOut = type;
        return { std::move(whole), false };
    }

    std::vector<std::string> targets() {
        if (!open()) return {};
        auto* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom("CLIPBOARD")), nullptr);
        const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
        std::free(owner);
        if (!owned) return {};
        xcb_atom_t type = XCB_ATOM_NONE;
        const auto bytes = convert("TARGETS", byteLimit, &type).bytes;
        std::vector<std::string> out;
        if (!bytes || type != XCB_ATOM_ATOM) return out;
        for (std::size_t at = 0; at + 4 <= bytes->size(); at += 4) {
            xcb_atom_t a = 0;
            std::copy_n(bytes->data() + at, 4, reinterpret_cast<std::uint8_t*>(&a));
            if (auto name = nameOf(a); !name.empty()) out.push_back(std::move(name));
        }
        return out;
    }
};

X11SelectionReader::X11SelectionReader(std::string displayName) : m_connection(std::make_unique<Connection>()) {
    m_connection->displayName = std::move(displayName);
}

X11SelectionReader::~X11SelectionReader() = default;

void X11SelectionReader::targets(std::function<void(std::vector<std::string>)> deliver) {
    m_connection->queue->async([connection = m_connection.get(), deliver = std::move(deliver)] { deliver(connection->targets()); });
}

void X11SelectionReader::read(std::vector<std::string> candidates, std::uint64_t limit,
                              std::function<void(std::string target, PasteboardRead)> deliver) {
    limit = std::min(limit, byteLimit);
    m_connection->queue->async([connection = m_connection.get(), candidates = std::move(candidates), limit, deliver = std::move(deliver)] {
        const auto offered = connection->targets();
        for (const auto& target : candidates)
            if (std::find(offered.begin(), offered.end(), target) != offered.end()) return deliver(target, connection->convert(target, limit));
        deliver({}, {});
    });
}

}
