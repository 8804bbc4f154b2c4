// Menus read from the accessibility bus: a private session bus names a private accessibility bus, whose
// registry lists one application (a connection of this test, so its process is the test's) exporting a
// window with a menu bar written here.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QTimer>

#include <unistd.h>

#include <atomic>
#include <map>
#include <thread>

#include "Platform/Desktop/AtspiTypes.hpp"
#include "Platform/Desktop/DesktopAccessibility.hpp"
#include "Tests/Support/Desktop/DBusFakes.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"

namespace tarnwick::platform::desktop {
namespace {

namespace AXError = AccessibilityError;

// org.a11y.Bus on the session bus, naming the accessibility bus.
class FakeAccessibilityBusName final : public QDBusVirtualObject {
public:
    // Qt keeps connections by name: opening "fake-a11y-name" a second time while it is open would
    // give the same connection, and the destructor has to close it by that same string.
    FakeAccessibilityBusName(const QString& session, QString accessibilityAddress)
        : bus(QDBusConnection::connectToBus(session, "fake-a11y-name")), address(std::move(accessibilityAddress)) {
        // The object is in place before the name is claimed, so a client that sees org.a11y.Bus
        // appear finds something to answer it.
        bus.registerVirtualObject("/org/a11y/bus", this);
        bus.registerService("org.a11y.Bus");
    }
    ~FakeAccessibilityBusName() override {
        bus.unregisterObject("/org/a11y/bus");
        QDBusConnection::disconnectFromBus("fake-a11y-name");
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& c) override {
        // The returned bool tells Qt whether the message was handled. Members other than
        // GetAddress get an error reply, so a caller fails at once and does not wait out its
        // timeout.
        if (m.member() == "GetAddress") return c.send(m.createReply(address));
        return c.send(m.createErrorReply(QDBusError::UnknownMethod, "no such method"));
    }
    QDBusConnection bus;
    QString address;
};

// One accessible of the fake application.
struct FakeAccessible {
    unsigned role { 0 };
    QString name;
    bool enabled { true };
    bool active { false };
    // Keys into the peer's `tree`, in the order GetChildren lists them. A path without an entry
    // there is answered with UnknownObject once it is visited.
    std::vector<QString> children;  // paths
    // The position here is the index DoAction takes: with { "focus", "click" }, index 1 is the
    // click.
    std::vector<QString> actions;   // none: no action interface
    // Delays every reply about this accessible, whichever method was called; 0 sends at once.
    // Other accessibles of the same peer are not held up.
    double holdSeconds { 0 };
};

// An application's accessibles, or (with `registryOf` set) the registry listing those applications.
class FakeAtspiPeer final : public QDBusVirtualObject {
public:
    // `name` is used to open `bus` because the parameter has been moved from by then. The AT-SPI
    // types are registered before the object is, since replies carrying them cannot be marshalled
    // otherwise.
    FakeAtspiPeer(const QString& address, QString connectionName) : name(std::move(connectionName)), bus(QDBusConnection::connectToBus(address, name)) {
        registerAtspiTypes();
        // SubPath makes this one object answer for every path below /org/a11y/atspi, so an
        // accessible is just a map entry and needs no object of its own.
        bus.registerVirtualObject("/org/a11y/atspi", this, QDBusConnection::SubPath);
    }
    ~FakeAtspiPeer() override { leave(); }
    // May be called early to play an application that quits; the destructor calls it again, and
    // the connection check turns that second call into a no-op.
    void leave() {
        if (!bus.isConnected()) return;
        bus.unregisterObject("/org/a11y/atspi", QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus(name);
        // Qt closes a connection once its last handle is gone, so this object's handle has to be
        // dropped too. Looking up the name just removed gives an unconnected handle, which is what
        // a repeated leave() tests for.
        bus = QDBusConnection(name);
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& c) override {
        // Checked ahead of the tree, which stays empty for a registry. GetChildren is answered for
        // whatever path was asked; a registry's other calls fall through to the UnknownObject
        // reply.
        if (!registryOf.empty() && m.member() == "GetChildren") {
            AtspiObjectReferences apps;
            // A reference is a pair of the owner's unique bus name and an object path. The path is
            // fixed, so an application's tree must hold its top accessible under kRoot.
            for (const auto* app : registryOf) apps.push_back({ app->bus.baseService(), QDBusObjectPath("/org/a11y/atspi/accessible/root") });
            return c.send(m.createReply(QVariant::fromValue(apps)));
        }
        const auto it = tree.find(m.path());
        if (it == tree.end()) return c.send(m.createErrorReply(QDBusError::UnknownObject, "no such accessible"));
        const FakeAccessible& a = it->second;
        const QString member = m.member(), interface = m.interface();
        QDBusMessage reply;
        if (member == "GetChildren") {
            AtspiObjectReferences kids;
            for (const auto& p : a.children) kids.push_back({ bus.baseService(), QDBusObjectPath(p) });
            reply = m.createReply(QVariant::fromValue(kids));
        } else if (member == "GetRole") {
            reply = m.createReply(a.role);
        } else if (member == "GetState") {
            // AT-SPI sends the state set as two 32-bit words. The three states used here are bits
            // of the first, so the second is 0. An enabled accessible carries both enabled and
            // sensitive; a disabled one neither.
            const uint word = (a.enabled ? (1u << AtspiState::enabled) | (1u << AtspiState::sensitive) : 0u) | (a.active ? 1u << AtspiState::active : 0u);
            reply = m.createReply(QVariant::fromValue(QList<uint> { word, 0u }));
        } else if (member == "Get" && m.arguments().size() == 2) {
            // This is the standard property read, Get(interface, property), whose result is a
            // variant, hence the QDBusVariant wrapping. NActions exists just for accessibles with
            // actions; for the others the error reads as an interface that is not implemented.
            const QString iface = m.arguments()[0].toString(), property = m.arguments()[1].toString();
            if (iface == "org.a11y.atspi.Accessible" && property == "Name") reply = m.createReply(QVariant::fromValue(QDBusVariant(a.name)));
            else if (iface == "org.a11y.atspi.Accessible" && property == "ChildCount")
                reply = m.createReply(QVariant::fromValue(QDBusVariant(int(a.children.size()))));
            else if (iface == "org.a11y.atspi.Action" && property == "NActions" && !a.actions.empty())
                reply = m.createReply(QVariant::fromValue(QDBusVariant(int(a.actions.size()))));
            else reply = m.createErrorReply(QDBusError::UnknownInterface, "no such interface");
        } else if (interface == "org.a11y.atspi.Action" && !a.actions.empty() && member == "GetActions") {
            AtspiActionDescriptions list;
            for (const auto& action : a.actions) list.push_back({ action, {}, {} });
            reply = m.createReply(QVariant::fromValue(list));
        } else if (interface == "org.a11y.atspi.Action" && !a.actions.empty() && member == "DoAction") {
            // A missing argument counts as index 0, and at() throws for an index outside the list.
            // The call is noted before any delay, as the accessible's path and the action's name,
            // and `enabled` is not consulted.
            const int index = m.arguments().value(0).toInt();
            done.push_back(m.path() + " " + a.actions.at(std::size_t(index)));
            reply = m.createReply(true);
        } else {
            reply = m.createErrorReply(QDBusError::UnknownMethod, "no such method");
        }
        if (a.holdSeconds <= 0) return c.send(reply);
        // Tells Qt that the answer comes later, so it sends none itself when this handler returns.
        // The timer keeps the event loop free meanwhile, and its lambda holds copies because
        // `reply` ends with this call.
        m.setDelayedReply(true);
        QTimer::singleShot(int(a.holdSeconds * 1000), [c, reply] { QDBusConnection(c).send(reply); });
        return true;
    }

    // Must stay declared before `bus`: members are initialised in declaration order, and `bus` is
    // opened with this string.
    QString name;
    QDBusConnection bus;
    std::map<QString, FakeAccessible> tree;
    // Not owned. The tests declare the applications before the registry, so that they are
    // destroyed after it. An empty list makes the peer an ordinary application.
    std::vector<const FakeAtspiPeer*> registryOf;
    // Written while messages are handled on the test's main thread, so it is read there after
    // offMain has returned, without a lock.
    std::vector<QString> done;
};

// The same path the registry branch of handleMessage hands out; the two have to change together.
const QString kRoot = "/org/a11y/atspi/accessible/root";
QString at(const char* name) { return QString("/org/a11y/atspi/accessible/") + name; }

// A text editor: an inactive tool window without menus, and the active main window with File and Edit.
std::map<QString, FakeAccessible> editorTree() {
    namespace R = AtspiRole;
    // The shape rules out shortcuts: "tools" comes first, so taking the first frame finds no menu
    // bar, and the bar is a grandchild of "main", after a sibling. "New Window" lists "focus"
    // before "click", so action 0 is the wrong one to press.
    return {
        { kRoot, { R::application, "Editor", true, false, { at("tools"), at("main") } } },
        { at("tools"), { R::frame, "Tools", true, false, { at("toolsPanel") } } },
        { at("toolsPanel"), { 39, "", true, false, {} } },
        { at("main"), { R::frame, "Untitled", true, true, { at("panel") } } },
        { at("panel"), { 39, "", true, false, { at("text"), at("menubar") } } },
        { at("text"), { 61, "", true, false, {} } },
        { at("menubar"), { R::menuBar, "", true, false, { at("file"), at("edit") } } },
        { at("file"), { R::menu, "File", true, false, { at("newWindow"), at("recent"), at("quit") }, { "click" } } },
        { at("newWindow"), { R::menuItem, "New Window", true, false, {}, { "focus", "click" } } },
        { at("recent"), { R::menu, "Open Recent", true, false, { at("recentOne") }, { "click" } } },
        { at("recentOne"), { R::menuItem, "notes.txt", true, false, {}, { "click" } } },
        { at("quit"), { R::menuItem, "Quit", false, false, {}, { "click" } } },
        { at("edit"), { R::menu, "Edit", true, false, {}, { "click" } } },
    };
}

// The condition is tested before events run, so one that already holds returns at once. `limit` is
// in seconds and is checked between slices of 0.02, so the wait can overrun it slightly. False
// means time ran out.
bool pumpUntil(const std::function<bool()>& done, double limit = 30) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit * 1000) return false;
        test::runEventsOnce(0.02);
    }
    return true;
}

class AtspiMenuReaderTest : public ::testing::Test {
protected:
    // One session bus a process: ours, set before anything opens it.
    AtspiMenuReaderTest() { setenv("DBUS_SESSION_BUS_ADDRESS", session.address().c_str(), 1); }
    // Two separate buses, new for each test. The session bus merely leads to the accessibility
    // bus, where the fakes and their registry live.
    test::PrivateBus session;
    test::PrivateBus accessibility;
    struct Application {
        Application() { test::guiApplication(); }
    } application;
    QString accessibilityAddress() const { return QString::fromStdString(accessibility.address()); }

    // The reads block on the fakes, which answer on this thread: they run on a thread of their own.
    template <class Read>
    auto offMain(Read read) {
        // An optional, so that the read's result type needs no default constructor.
        std::optional<decltype(read())> result;
        std::atomic<bool> finished { false };
        std::thread reading([&] {
            result.emplace(read());
            // Set after the result is stored, so seeing true implies that the result is there.
            finished = true;
        });
        // Events must run before the join: joining first would block the very thread whose event
        // loop answers the reads. Whatever this wait returns, the join below still waits for the
        // thread, so the result is set when it is moved out.
        pumpUntil([&] { return finished.load(); }, 60);
        reading.join();
        return std::move(*result);
    }
    // A failed read comes back as "error N", so it shows up with its code in the failed comparison
    // of roles or titles.
    static std::string textOf(DesktopAccessibility& ax, const AccessibilityElementRef& e, const char* attribute) {
        const auto v = ax.attributeValue(e, attribute);
        return v.text() ? *v.text() : "error " + std::to_string(v.error.value_or(0));
    }
    // Asks for the count first, then for that many children from index 0. A failure gives an empty
    // list, just as a childless element does, so callers check the size before indexing.
    static std::vector<AccessibilityElementRef> childrenOf(DesktopAccessibility& ax, const AccessibilityElementRef& e) {
        const auto n = ax.attributeValueCount(e, "AXChildren").number().value_or(0);
        const auto list = ax.attributeValues(e, "AXChildren", 0, long(n));
        return list.elements() ? *list.elements() : std::vector<AccessibilityElementRef> {};
    }
};

TEST_F(AtspiMenuReaderTest, AnApplicationsPublishedMenusReadAsAMenuBarAndTheNewWindowItemIsPressed) {
    ASSERT_FALSE(session.address().empty());
    ASSERT_FALSE(accessibility.address().empty());
    FakeAccessibilityBusName launcher(QString::fromStdString(session.address()), accessibilityAddress());
    FakeAtspiPeer editor(accessibilityAddress(), "fake-editor");
    editor.tree = editorTree();
    FakeAtspiPeer registry(accessibilityAddress(), "fake-registry");
    registry.registryOf = { &editor };
    ASSERT_TRUE(registry.bus.registerService("org.a11y.atspi.Registry"));

    // Built without an address, so it has to learn one from org.a11y.Bus on the session bus, which
    // `launcher` answers.
    DesktopAccessibility ax;
    // The reading thread collects plain values here and the expectations run afterwards on the
    // main thread. `pressed` starts at 1, so an early return cannot pass for a successful press,
    // which is 0.
    struct Reading {
        std::vector<std::string> roles, titles;
        std::vector<bool> enabled;
        std::string menuBarRole;
        std::int32_t menuBarError { 0 }, strangerError { 0 }, pressed { 1 }, pressedMenu { 1 }, pressedDisabled { 1 };
        std::optional<std::vector<std::string>> itemActions, barActions;
        std::optional<std::int32_t> owner;
        bool sameItemTwice { false };
    };
    const Reading r = offMain([&] {
        Reading out;
        const auto app = ax.applicationElement(getpid());
        ax.setMessagingTimeout(app, 2);
        const auto bar = ax.attributeValue(app, "AXMenuBar");
        out.menuBarError = bar.error.value_or(0);
        // A process id far from ours that owns no connection on the private bus, so no listed
        // application can match it.
        out.strangerError = ax.attributeValue(ax.applicationElement(getpid() + 100000), "AXMenuBar").error.value_or(0);
        if (!bar.element()) return out;
        out.menuBarRole = textOf(ax, bar.element(), "AXRole");
        out.barActions = ax.actionNames(bar.element());
        const auto menus = childrenOf(ax, bar.element());
        if (menus.size() != 2) return out;
        // The order the expected lists follow: both menus, then File's three items, then the
        // single child of Open Recent. That gives File, Edit, New Window, Open Recent, Quit,
        // notes.txt.
        std::vector<AccessibilityElementRef> walk { menus[0], menus[1] };
        const auto items = childrenOf(ax, menus[0]);
        walk.insert(walk.end(), items.begin(), items.end());
        if (items.size() == 3) walk.push_back(childrenOf(ax, items[1]).at(0));
        for (const auto& e : walk) {
            out.roles.push_back(textOf(ax, e, "AXRole"));
            out.titles.push_back(textOf(ax, e, "AXTitle"));
            out.enabled.push_back(ax.attributeValue(e, "AXEnabled").boolean().value_or(false));
        }
        if (items.size() != 3) return out;
        out.itemActions = ax.actionNames(items[0]);
        out.owner = ax.processIdentifier(items[0]);
        // The same item fetched by two separate reads must compare equal, and two different items
        // of one menu must not.
        out.sameItemTwice = ax.isEqual(items[0], childrenOf(ax, menus[0]).at(0)) && !ax.isEqual(items[0], items[2]);
        out.pressed = ax.performAction(items[0], "AXPress");
        out.pressedMenu = ax.performAction(bar.element(), "AXPress");
        out.pressedDisabled = ax.performAction(items[2], "AXRaise");
        return out;
    });
    EXPECT_EQ(r.menuBarError, 0) << "the active window's menu bar, found below its panel";
    EXPECT_EQ(r.strangerError, AXError::noValue) << "a process that publishes nothing has no menu bar";
    EXPECT_EQ(r.menuBarRole, "AXMenuBar");
    // File and Open Recent are both R::menu in the tree, yet the first is a bar item and the
    // second a menu item: the parent decides.
    EXPECT_EQ(r.roles, (std::vector<std::string> { "AXMenuBarItem", "AXMenuBarItem", "AXMenuItem", "AXMenuItem", "AXMenuItem", "AXMenuItem" }));
    EXPECT_EQ(r.titles, (std::vector<std::string> { "File", "Edit", "New Window", "Open Recent", "Quit", "notes.txt" }));
    EXPECT_EQ(r.enabled, (std::vector<bool> { true, true, true, true, false, true }));
    // An optional holding an empty list, not an empty optional: the question was answered, and the
    // answer is no actions.
    EXPECT_EQ(r.barActions, std::optional<std::vector<std::string>>(std::vector<std::string> {})) << "no action interface";
    EXPECT_EQ(r.itemActions, std::optional<std::vector<std::string>>({ "AXPress" }));
    EXPECT_EQ(r.owner, std::optional<std::int32_t>(getpid()));
    EXPECT_TRUE(r.sameItemTwice);
    EXPECT_EQ(r.pressed, 0);
    // The fake would also have noted a DoAction sent to Quit, so a single entry shows that the
    // AXRaise was turned down before it reached the application.
    EXPECT_EQ(editor.done, (std::vector<QString> { at("newWindow") + " click" })) << "the press is the click, not the first action";
    EXPECT_EQ(r.pressedMenu, AXError::actionUnsupported);
    EXPECT_EQ(r.pressedDisabled, AXError::actionUnsupported);
}

TEST_F(AtspiMenuReaderTest, ASlowApplicationMeetsTheTimeoutAndOneThatLeftIsNoLongerValid) {
    ASSERT_FALSE(accessibility.address().empty());
    FakeAtspiPeer editor(accessibilityAddress(), "fake-editor");
    editor.tree = editorTree();
    // The numbers work together: the timeout of 0.25 s is well under the bound of 2.5 s, which is
    // under this delay of 3 s. A read that waited for the reply could not meet the bound.
    editor.tree[at("quit")].holdSeconds = 3;
    FakeAtspiPeer registry(accessibilityAddress(), "fake-registry");
    registry.registryOf = { &editor };
    ASSERT_TRUE(registry.bus.registerService("org.a11y.atspi.Registry"));
    // The address given directly: no session bus names it here.
    DesktopAccessibility ax({}, [address = accessibility.address()] { return std::optional<std::string>(address); });

    // Kept outside the lambda because `newWindow` is used again after the application has left.
    // The reading thread fills them, and offMain joins it before they are read here.
    AccessibilityElementRef newWindow, quit;
    const auto slow = offMain([&] {
        const auto bar = ax.attributeValue(ax.applicationElement(getpid()), "AXMenuBar").element();
        // Both returns spell out the pair's type, since a lambda's deduced return type must be the
        // same at each return.
        if (!bar) return std::pair<std::int32_t, double>(-1, 0);
        const auto items = childrenOf(ax, childrenOf(ax, bar).at(0));
        newWindow = items.at(0);
        quit = items.at(2);
        ax.setMessagingTimeout(quit, 0.25);
        QElapsedTimer clock;
        // Started after the walk to the item, so the time covers the title read alone.
        clock.start();
        const auto error = ax.attributeValue(quit, "AXTitle").error.value_or(0);
        return std::pair<std::int32_t, double>(error, clock.elapsed() / 1000.0);
    });
    EXPECT_EQ(slow.first, AXError::cannotComplete);
    EXPECT_LT(slow.second, 2.5) << "the element's own timeout, not the application's delay";

    // Leaves the bus without destroying the object, because the registry still holds a pointer to
    // it.
    editor.leave();
    const auto gone = offMain([&] { return std::pair(ax.attributeValue(newWindow, "AXTitle").error.value_or(0), ax.performAction(newWindow, "AXPress")); });
    EXPECT_EQ(gone.first, AXError::invalidElement);
    EXPECT_EQ(gone.second, AXError::invalidElement);
}

TEST(AtspiMenuRoles, MenusAndItemsTakeTheRolesTheMenuSearchWalks) {
    namespace R = AtspiRole;
    // The role under test, the role of its parent (nullopt for none) and the result. No bus is
    // involved: menuRole works from the two numbers alone, and a role outside the menu family ends
    // as AXUnknown.
    struct Case {
        unsigned role;
        std::optional<unsigned> parent;
        const char* expected;
    } cases[] = {
        { R::menuBar, std::nullopt, "AXMenuBar" },
        { R::menu, R::menuBar, "AXMenuBarItem" },      // one toolkit: the bar's menus
        { R::menuItem, R::menuBar, "AXMenuBarItem" },  // another: items holding a popup menu
        { R::popupMenu, R::menuItem, "AXMenu" },
        { R::menu, R::menu, "AXMenuItem" },  // a submenu inside a menu
        { R::popupMenu, R::popupMenu, "AXMenuItem" },
        { R::menuItem, R::menu, "AXMenuItem" },
        { R::checkMenuItem, R::popupMenu, "AXMenuItem" },
        { R::radioMenuItem, R::menu, "AXMenuItem" },
        { R::frame, std::nullopt, "AXUnknown" },
    };
    for (const auto& c : cases) EXPECT_EQ(AtspiMenuReader::menuRole(c.role, c.parent), c.expected) << c.role;
}

}
}
