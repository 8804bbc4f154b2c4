// Hot keys as X key grabs on the private display, pressed through XTEST from another client.
#include "Platform/Desktop/DesktopHotKeys.hpp"
#include "Platform/Desktop/tests/DesktopFixture.hpp"

#include "Tests/Support/Desktop/Xlib.hpp"

namespace tarnwick::platform::desktop {
namespace {

constexpr std::uint16_t keyP = 35;  // the US keyboard's P
constexpr std::uint32_t commandOption = hotKeyModifier::command | hotKeyModifier::option;

// Another client on the same server: it types through XTEST and can hold grabs of its own.
struct OtherClient {
    Display* display = XOpenDisplay(test::privateDisplayName().c_str());
    ~OtherClient() { XCloseDisplay(display); }
    unsigned code(unsigned long sym) const { return XKeysymToKeycode(display, sym); }
    // Modifiers go down first and come up last, so the key arrives with all of them held, and none
    // stays down in the server for the next call. The closing XSync returns once the server has
    // processed the whole sequence.
    void type(std::initializer_list<unsigned long> held, unsigned long key) {
        for (auto sym : held) XTestFakeKeyEvent(display, code(sym), True, CurrentTime);
        XTestFakeKeyEvent(display, code(key), True, CurrentTime);
        XTestFakeKeyEvent(display, code(key), False, CurrentTime);
        for (auto sym : held) XTestFakeKeyEvent(display, code(sym), False, CurrentTime);
        XSync(display, False);
    }
};

class DesktopHotKeysTest : public test::DesktopFixture {
protected:
    DesktopHotKeys hotKeys;
    std::vector<HotKeyID> presses;
    // Declared after the vector its lambda fills, so it is destroyed before that vector and before
    // the hot keys it listens to.
    Cancellable watch = hotKeys.pressed.connect([this](const HotKeyID& id) { presses.push_back(id); });
};

TEST_F(DesktopHotKeysTest, ARegisteredComboTypedElsewhereReachesThePressSignal) {
    ASSERT_EQ(hotKeys.installHandler(), 0);
    HotKeys::Ref ref = 0;
    ASSERT_EQ(hotKeys.registerHotKey(keyP, commandOption, { 0x4856484B, 7 }, ref), 0);
    OtherClient other;
    other.type({ 0xffeb /* Super_L */, 0xffe9 /* Alt_L */ }, 'p');
    ASSERT_TRUE(waitFor([&] { return presses.size() == 1; }));
    EXPECT_EQ(presses[0], (HotKeyID { 0x4856484B, 7 }));

    // Caps Lock on does not defeat the grab; a combo with another modifier is not it.
    XkbLockModifiers(other.display, XkbUseCoreKbd, LockMask, LockMask);
    other.type({ 0xffeb, 0xffe9 }, 'p');
    ASSERT_TRUE(waitFor([&] { return presses.size() == 2; }));
    // The lock state lives in the server, not in a client, so it is cleared here; the next press
    // then differs from the grab only by the missing Alt.
    XkbLockModifiers(other.display, XkbUseCoreKbd, LockMask, 0);
    other.type({ 0xffeb }, 'p');
    // The condition never holds, so this runs the loop for the full 0.3 s and gives an unwanted
    // press time to arrive before the count is checked.
    waitFor([] { return false; }, 0.3);
    EXPECT_EQ(presses.size(), 2u);

    hotKeys.unregisterHotKey(ref);
    other.type({ 0xffeb, 0xffe9 }, 'p');
    waitFor([] { return false; }, 0.3);
    EXPECT_EQ(presses.size(), 2u);
}

TEST_F(DesktopHotKeysTest, AComboAnotherClientHoldsIsRefusedWithANonZeroStatus) {
    OtherClient other;
    const Window root = DefaultRootWindow(other.display);
    XGrabKey(other.display, int(other.code('p')), Mod4Mask | Mod1Mask, root, True, GrabModeAsync, GrabModeAsync);
    // The two clients use separate connections, and only a round trip ensures that this grab is in
    // place before the registration below is tried.
    XSync(other.display, False);
    HotKeys::Ref ref = 0;
    EXPECT_EQ(hotKeys.registerHotKey(keyP, commandOption, { 0x4856484B, 1 }, ref), 10) << "BadAccess";
    XUngrabKey(other.display, int(other.code('p')), Mod4Mask | Mod1Mask, root);
    XSync(other.display, False);
    // The same combo registers once the other client has let go, so the refused attempt must not
    // leave a record or partial grab that blocks it.
    EXPECT_EQ(hotKeys.registerHotKey(keyP, commandOption, { 0x4856484B, 2 }, ref), 0) << "nothing left behind";
}

TEST_F(DesktopHotKeysTest, TheLayoutCharacterIsTheKeysUpperCaseText) {
    EXPECT_EQ(hotKeys.layoutCharacter(keyP), "P");
    EXPECT_EQ(hotKeys.layoutCharacter(0), "A");
    EXPECT_EQ(hotKeys.layoutCharacter(36), std::nullopt) << "Return prints nothing";
}

}
}
