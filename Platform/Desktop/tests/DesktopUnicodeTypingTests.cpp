// Typing text through XTEST into another client's window, whatever the keyboard layout holds.
#include "Platform/Desktop/tests/DesktopFixture.hpp"

#include "Tests/Support/Desktop/Xlib.hpp"

#include "Foundation/Utf8.hpp"
#include "Platform/Desktop/X11.hpp"

using namespace tarnwick;
using namespace tarnwick::platform;

namespace {

// Whether the server's keyboard mapping (not Xlib's cached copy) holds the keysym on some key.
bool serverMaps(Display* d, KeySym sym) {
    int minCode = 0, maxCode = 0, perCode = 0;
    XDisplayKeycodes(d, &minCode, &maxCode);
    KeySym* map = XGetKeyboardMapping(d, KeyCode(minCode), maxCode - minCode + 1, &perCode);
    bool found = false;
    for (int i = 0; map && i < (maxCode - minCode + 1) * perCode; ++i) found = found || map[i] == sym;
    if (map) XFree(map);
    return found;
}

class DesktopUnicodeTypingTest : public test::DesktopFixture {
protected:
    void typeText(const std::string& text) {
        std::string_view rest = text;
        while (!rest.empty()) {
            const std::size_t n = utf8SequenceLength(rest);
            ASSERT_GT(n, 0u);
            const std::string scalar(rest.substr(0, n));
            rest.remove_prefix(n);
            events.post(Event::key(EventType::keyDown, unicodeKeyCode, scalar));
            events.post(Event::key(EventType::keyUp, unicodeKeyCode, scalar));
        }
    }
};

TEST_F(DesktopUnicodeTypingTest, EachScalarArrivesExactlyAndBorrowedKeysAreGivenBack) {
    test::ForeignWindow window;
    window.takeFocus();
    ASSERT_TRUE(waitFor([&] { return window.hasFocus(); }, 20));
    // Plain and shifted keys of the layout, Latin-1 and other scalars it lacks, one above U+FFFF.
    const std::string text = "aZ1 !\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80q";
    typeText(text);
    ASSERT_TRUE(waitFor([&] { return window.textTyped().size() >= text.size(); }, 20)) << window.textTyped();
    EXPECT_EQ(window.textTyped(), text);

    Display* d = platform::desktop::x11::display();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(serverMaps(d, 0x010020AC)) << "the euro keeps its borrowed key until another key";
    events.post(Event::key(EventType::keyDown, 36));
    events.post(Event::key(EventType::keyUp, 36));
    XSync(d, False);
    EXPECT_FALSE(serverMaps(d, 0x010020AC));
    EXPECT_FALSE(serverMaps(d, 0x0101F600));

    // Typed again after the give-back, the same scalars borrow afresh.
    typeText("\xE2\x82\xAC\xC3\xA9");
    ASSERT_TRUE(waitFor([&] { return window.textTyped().size() >= text.size() + 5; }, 20)) << window.textTyped();
    EXPECT_EQ(window.textTyped(), text + "\xE2\x82\xAC\xC3\xA9");
}

}
