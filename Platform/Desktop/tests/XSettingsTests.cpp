/*
 * Tests the reading of X settings tables, first as bytes and then through a running daemon. Table
 * assembles the bytes setting by setting, and the decoding tests hand them straight to
 * decodeXSettings. The last test puts such bytes on a window of SettingsDaemon, whose own X
 * connection makes it another client to DesktopSounds. News then arrives as X events, so the test
 * has to wait for its effect.
 */
#include <gtest/gtest.h>

#include "Platform/Desktop/DesktopSounds.hpp"
#include "Platform/Desktop/XSettings.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"

// Last: Xlib's macros would rewrite the test library's names.
#include "Tests/Support/Desktop/Xlib.hpp"

using namespace tarnwick;
using namespace tarnwick::platform::desktop;

namespace {

// A settings table as a daemon writes it, in either byte order.
struct Table {
    bool bigEndian { false };
    Bytes bytes;
    std::uint32_t count { 0 };
    // Writes the low `width` bytes of `v` in the table's order: 7 in four bytes is 00 00 00 07
    // big-endian and 07 00 00 00 otherwise.
    void number(std::uint32_t v, int width) {
        for (int i = 0; i < width; ++i) {
            const int shift = 8 * (bigEndian ? width - 1 - i : i);
            bytes.push_back(std::uint8_t(v >> shift));
        }
    }
    // Pads to a multiple of four counted from the start of `bytes`, which works because every
    // setting begins on such a boundary: the 13 characters of "Net/ThemeName" take 16 bytes.
    void padded(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        while (bytes.size() % 4) bytes.push_back(0);
    }
    void header(std::uint8_t type, const std::string& name) {
        ++count;
        bytes.push_back(type);
        bytes.push_back(0);
        number(std::uint32_t(name.size()), 2);
        padded(name);
        number(7, 4);  // last-change serial
    }
    Table& integer(const std::string& name, std::int32_t v) {
        header(0, name);
        number(std::uint32_t(v), 4);
        return *this;
    }
    Table& text(const std::string& name, const std::string& v) {
        header(1, name);
        number(std::uint32_t(v.size()), 4);
        padded(v);
        return *this;
    }
    Table& color(const std::string& name, std::uint16_t r, std::uint16_t g, std::uint16_t b, std::uint16_t a) {
        header(2, name);
        for (const auto c : { r, b, g, a }) number(c, 2);  // the format's order is red, blue, green, alpha
        return *this;
    }
    Bytes property() const {
        Table head { bigEndian };
        // The first byte names the byte order the rest is written in. The head comes to 12 bytes,
        // so the settings behind it keep their four-byte alignment.
        head.bytes = { std::uint8_t(bigEndian ? 1 : 0), 0, 0, 0 };
        head.number(42, 4);
        head.number(count, 4);
        head.bytes.insert(head.bytes.end(), bytes.begin(), bytes.end());
        return head.bytes;
    }
};

TEST(XSettingsDecoding, ReadsEveryTypeInBothByteOrders) {
    for (const bool big : { false, true }) {
        // Four settings share one table, so a wrong length or padding in one misplaces those after
        // it. Different red, green and blue values reveal swapped channels, and -1 shows that the
        // sign survives.
        Table t { big };
        t.integer("Net/EnableEventSounds", 1).text("Net/ThemeName", "Adwaita").color("Gtk/Colour", 1, 2, 3, 65535)
            .integer("Xft/DPI", -1);
        const auto table = decodeXSettings(t.property());
        ASSERT_TRUE(table) << (big ? "MSBFirst" : "LSBFirst");
        EXPECT_EQ(table->at("Net/EnableEventSounds"), XSettingValue(std::int32_t(1)));
        EXPECT_EQ(table->at("Net/ThemeName"), XSettingValue(std::string("Adwaita")));
        EXPECT_EQ(table->at("Gtk/Colour"), XSettingValue(XSettingColor { 1, 2, 3, 65535 }));
        EXPECT_EQ(table->at("Xft/DPI"), XSettingValue(std::int32_t(-1)));
    }
}

TEST(XSettingsDecoding, RefusesBrokenTables) {
    // The default order is least significant byte first, which fixes the offsets patched below:
    // byte 8 is the low byte of the count, 12 the first setting's type, 14 and 15 its name length.
    Table t;
    t.text("Net/ThemeName", "Adwaita");
    const Bytes whole = t.property();
    Bytes wrongOrder = whole;
    wrongOrder[0] = 2;
    Bytes unknownType = whole;
    unknownType[12] = 3;
    Bytes tooMany = whole;
    tooMany[8] = 2;  // says two settings, holds one
    Bytes hugeName = whole;
    hugeName[14] = 0xff;
    hugeName[15] = 0xff;
    for (const auto& [what, bytes] : std::vector<std::pair<std::string, Bytes>> {
             { "empty", {} }, { "byte order", wrongOrder }, { "type", unknownType }, { "count", tooMany },
             { "name length", hugeName }, { "cut short", Bytes(whole.begin(), whole.end() - 4) } })
        EXPECT_FALSE(decodeXSettings(bytes)) << what;
    EXPECT_TRUE(decodeXSettings(whole));
}

// A settings daemon of our own on the private display: owns "_XSETTINGS_S0" and publishes a table.
class SettingsDaemon {
public:
    SettingsDaemon() : display(XOpenDisplay(test::privateDisplayName().c_str())) {
        const Window root = RootWindow(display, 0);
        window = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    }
    // Destroying the window also gives up the selection it owns, so to other clients the daemon is
    // gone.
    ~SettingsDaemon() {
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    void publish(const Bytes& table) {
        const Atom settings = XInternAtom(display, "_XSETTINGS_SETTINGS", False);
        XChangeProperty(display, window, settings, settings, 8, PropModeReplace, table.data(), int(table.size()));
        // Nothing here reads from this connection, so without the flush the request could stay in
        // Xlib's output buffer.
        XFlush(display);
    }
    void own() {
        const Window root = RootWindow(display, 0);
        const Atom selection = XInternAtom(display, "_XSETTINGS_S0", False);
        XSetSelectionOwner(display, selection, window, CurrentTime);
        // Taking a selection tells only its former owner, so the new one is announced to listeners
        // on the root window with a MANAGER message carrying the time, the selection and the owner
        // window.
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.window = root;
        e.xclient.message_type = XInternAtom(display, "MANAGER", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = CurrentTime;
        e.xclient.data.l[1] = long(selection);
        e.xclient.data.l[2] = long(window);
        XSendEvent(display, root, False, StructureNotifyMask, &e);
        XFlush(display);
    }
    Display* display;
    Window window;
};

Bytes eventSounds(std::int32_t on) { return Table().integer("Net/EnableEventSounds", on).property(); }

TEST(DesktopFeedbackSetting, FollowsTheSettingsDaemonWhileTheKeysNeedIt) {
    test::guiApplication();
    DesktopSounds sounds({}, test::privateDisplayName());
    EXPECT_FALSE(sounds.feedbackSoundsEnabled()) << "not followed yet";
    sounds.followFeedbackSetting(true);
    // Waits for a completed read, so that the false below is an answer and not just the initial
    // state.
    ASSERT_TRUE(test::waitForEvents([&] { return sounds.feedbackSettingReads() >= 1; }, 20));
    EXPECT_FALSE(sounds.feedbackSoundsEnabled()) << "no settings daemon: absent";

    {
        SettingsDaemon daemon;
        daemon.publish(eventSounds(0));
        daemon.own();
        ASSERT_TRUE(test::waitForEvents([&] { return sounds.feedbackSoundsEnabled() == false; }, 20))
            << "a daemon that starts later is found by its announcement";
        daemon.publish(eventSounds(1));
        ASSERT_TRUE(test::waitForEvents([&] { return sounds.feedbackSoundsEnabled() == true; }, 20));
        daemon.publish(Table().text("Net/EnableEventSounds", "yes").property());
        ASSERT_TRUE(test::waitForEvents([&] { return !sounds.feedbackSoundsEnabled(); }, 20))
            << "a value of another type counts as absent";
        // Back to true first, so the false awaited after the block can only come from the daemon's
        // destructor.
        daemon.publish(eventSounds(1));
        ASSERT_TRUE(test::waitForEvents([&] { return sounds.feedbackSoundsEnabled() == true; }, 20));
    }
    ASSERT_TRUE(test::waitForEvents([&] { return !sounds.feedbackSoundsEnabled(); }, 20)) << "the daemon went";

    sounds.followFeedbackSetting(false);
    EXPECT_EQ(sounds.feedbackSettingReads(), 0u);
    EXPECT_FALSE(sounds.feedbackSoundsEnabled());
}

}
