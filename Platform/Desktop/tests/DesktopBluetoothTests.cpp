#include "Platform/Desktop/tests/DesktopFixture.hpp"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>

#include "Platform/Desktop/DesktopBluetooth.hpp"
#include "Platform/Desktop/DesktopSystem.hpp"
#include "Tests/Support/Desktop/DBusFakes.hpp"

using FakeInterfaces = QMap<QString, QVariantMap>;
using FakeObjects = QMap<QDBusObjectPath, FakeInterfaces>;
// Lets the nested maps travel in a QVariant. It has to stand outside the namespaces, and FakeBlueZ
// still registers both types with Qt's D-Bus code so that they can be written into a message.
Q_DECLARE_METATYPE(FakeInterfaces)
Q_DECLARE_METATYPE(FakeObjects)

using namespace tarnwick;
using namespace tarnwick::platform;
namespace status = tarnwick::platform::bluetoothStatus;

namespace {

// BlueZ builds a device's path from its adapter's path and the address, with underscores for the
// colons.
const QString kAdapterPath = "/org/bluez/hci0";
const QString kKeyboard = kAdapterPath + "/dev_AA_00_00_00_00_01";
const QString kSpeaker = kAdapterPath + "/dev_AA_00_00_00_00_02";
const QString kNew = kAdapterPath + "/dev_BB_00_00_00_00_09";

// The properties of one Device1 interface. The adapter goes in as an object path and not as a
// string, because D-Bus treats the two as different types.
QVariantMap device(const char* address, const char* name, uint cod, bool paired, bool connected) {
    return { { "Address", address }, { "Name", name }, { "Alias", name }, { "Class", cod }, { "Paired", paired },
             { "Connected", connected }, { "Adapter", QVariant::fromValue(QDBusObjectPath(kAdapterPath)) } };
}

// BlueZ as far as the island speaks to it: an adapter, devices and the agent manager, answering from
// `objects`. Pair waits until the test answers it.
class FakeBlueZ final : public QDBusVirtualObject {
public:
    // A named connection of its own, so that calls really cross the bus and come from another bus
    // name than the client's. The agent test depends on that difference.
    explicit FakeBlueZ(const QString& address) : bus(QDBusConnection::connectToBus(address, "fake-bluez")) {
        qDBusRegisterMetaType<FakeInterfaces>();
        qDBusRegisterMetaType<FakeObjects>();
        // SubPath makes this one object answer for the root and everything below it, so a device
        // added later needs no registration.
        bus.registerVirtualObject("/", this, QDBusConnection::SubPath);
        bus.registerService("org.bluez");
        // One powered adapter with two paired devices, of which the keyboard is connected and the
        // speaker is not.
        objects[kAdapterPath]["org.bluez.Adapter1"] = { { "Address", "00:1A:7D:00:00:00" }, { "Powered", true }, { "Discovering", false } };
        objects[kKeyboard]["org.bluez.Device1"] = device("AA:00:00:00:00:01", "Keyboard", 0x002540, true, true);
        objects[kSpeaker]["org.bluez.Device1"] = device("AA:00:00:00:00:02", "Speaker", 0x240414, true, false);
    }
    // Dropping the connection also gives up the name org.bluez, which one test uses to make BlueZ
    // disappear. It also frees the connection's name: connecting again under a name still in use
    // would return the old connection to an earlier bus.
    ~FakeBlueZ() override {
        bus.unregisterObject("/", QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus("fake-bluez");
    }
    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& m, const QDBusConnection&) override {
        // Written down before the call is handled, so refused and unanswered calls are in the list
        // too.
        calls.push_back(m.member().toStdString());
        const auto a = m.arguments();
        if (m.member() == "GetManagedObjects") {
            // Qt can marshal the registered QMap types, not the std::map the tests work with, so
            // the tree is copied into them for the reply.
            FakeObjects out;
            for (const auto& [path, interfaces] : objects) {
                FakeInterfaces i;
                for (const auto& [name, props] : interfaces) i[name] = props;
                out[QDBusObjectPath(path)] = i;
            }
            bus.send(m.createReply(QVariant::fromValue(out)));
        } else if (m.member() == "Set" && a.size() == 3) {
            // The new value arrives wrapped in a D-Bus variant and is unwrapped here, so the tree
            // holds plain values like those the constructor put in. change() signals first, so the
            // caller gets the signal ahead of the reply.
            change(m.path(), a[0].toString(), a[1].toString(), a[2].value<QDBusVariant>().variant());
            bus.send(m.createReply());
        } else if (m.member() == "Connect" || m.member() == "Disconnect") {
            // With an error set, both calls fail and the device's state stays as it was; no signal
            // goes out.
            if (!connectError.isEmpty()) bus.send(m.createErrorReply(connectError, connectMessage));
            else {
                change(m.path(), "org.bluez.Device1", "Connected", m.member() == "Connect");
                bus.send(m.createReply());
            }
        } else if (m.member() == "SetDiscoveryFilter") {
            // The map arrives as an unread D-Bus argument, which the cast unpacks. value(0) gives
            // an empty variant if the argument is missing, where a plain index would be out of
            // range.
            filter = qdbus_cast<QVariantMap>(a.value(0));
            bus.send(m.createReply());
        } else if (m.member() == "StartDiscovery" || m.member() == "StopDiscovery") {
            change(kAdapterPath, "org.bluez.Adapter1", "Discovering", m.member() == "StartDiscovery");
            bus.send(m.createReply());
        } else if (m.member() == "RegisterAgent") {
            // The sender's unique bus name and the path it passed are together the address
            // callAgent() uses later.
            agentOwner = m.service();
            agentPath = qdbus_cast<QDBusObjectPath>(a.value(0)).path();
            agentCapability = a.value(1).toString();
            bus.send(m.createReply());
        } else if (m.member() == "UnregisterAgent") {
            // Tests take the empty path as the sign that the agent has gone.
            agentPath.clear();
            bus.send(m.createReply());
        } else if (m.member() == "Pair") {
            // Kept without a reply, so the client's pairing stays open until the test sends one
            // made from this message, good or bad.
            pendingPair = m;
        } else if (m.member() == "CancelPairing") {
            bus.send(m.createReply());
        } else {
            // An unknown call gets an error at once; left unanswered, it would keep its caller
            // waiting until the D-Bus timeout.
            bus.send(m.createErrorReply("org.freedesktop.DBus.Error.UnknownMethod", "no such method"));
        }
        // True tells Qt that the message is dealt with. That holds for Pair too, though its reply
        // comes later; false would have Qt send an error of its own.
        return true;
    }

    // Stores the value before signalling it, so a client that reads the tree again on the signal
    // finds the new value. An entry that does not exist yet is created.
    void change(const QString& path, const QString& interface, const QString& name, const QVariant& value) {
        objects[path][interface][name] = value;
        auto s = QDBusMessage::createSignal(path, "org.freedesktop.DBus.Properties", "PropertiesChanged");
        s << interface << QVariantMap { { name, value } } << QStringList {};
        bus.send(s);
    }
    // The signal comes from the root, where the object manager sits, and names the new device in
    // its arguments. Device properties stored earlier under the path are replaced.
    void add(const QString& path, const QVariantMap& props) {
        objects[path]["org.bluez.Device1"] = props;
        auto s = QDBusMessage::createSignal("/", "org.freedesktop.DBus.ObjectManager", "InterfacesAdded");
        s << QVariant::fromValue(QDBusObjectPath(path)) << QVariant::fromValue(FakeInterfaces { { "org.bluez.Device1", props } });
        bus.send(s);
    }
    // Calls our agent from this connection, keeping its answer.
    void callAgent(QDBusConnection& from, const QString& member, const QVariantList& args, std::optional<QDBusMessage>& answer) {
        auto call = QDBusMessage::createMethodCall(agentOwner, agentPath, "org.bluez.Agent1", member);
        call.setArguments(args);
        auto* w = new QDBusPendingCallWatcher(from.asyncCall(call));
        QObject::connect(w, &QDBusPendingCallWatcher::finished, w, [&answer](QDBusPendingCallWatcher* done) {
            answer = done->reply();
            // The watcher is still emitting its signal here, so it is deleted once control is back
            // in the event loop.
            done->deleteLater();
        });
    }

    QDBusConnection bus;
    // Path, then interface, then property. Writing here directly changes what the next
    // GetManagedObjects returns without telling the client; change() and add() tell it.
    std::map<QString, std::map<QString, QVariantMap>> objects;
    std::vector<std::string> calls;
    // An empty error name means that connecting and disconnecting succeed.
    QString connectError, connectMessage;
    QVariantMap filter;
    QString agentOwner, agentPath, agentCapability;
    std::optional<QDBusMessage> pendingPair;
};

// A private bus stands in for the system bus before anything in the process opens it.
class DesktopBluetoothTest : public test::DesktopFixture {
protected:
    // The body runs after the members are built, so the address is in place only for what opens
    // the system bus later than that.
    DesktopBluetoothTest() { setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1); }
    QString address() const { return QString::fromStdString(bus.address()); }

    // Stands before bluez and bluetooth, so it is there when the fake connects and is still there
    // when both are destroyed.
    test::PrivateBus bus;
    // Null when the private bus did not start, which is why the tests begin by asserting it.
    std::unique_ptr<FakeBlueZ> bluez { bus.address().empty() ? nullptr : std::make_unique<FakeBlueZ>(address()) };
    desktop::DesktopBluetooth bluetooth;
    Cancellable following;
    std::vector<std::string> connected;

    // Observing connections is what makes the client start reading, and it is ready some time
    // later, once isFollowing() turns true. The observer adds each reported address to
    // `connected`.
    void follow() {
        following = bluetooth.observeConnections([this](const std::string& a) { connected.push_back(a); });
        ASSERT_TRUE(waitFor([&] { return bluetooth.isFollowing(); }));
    }
};

TEST_F(DesktopBluetoothTest, PowerPairedDevicesAndConnections) {
    ASSERT_TRUE(bluez);
    EXPECT_EQ(bluetooth.powerState(), std::nullopt) << "nothing is read at rest";
    // Lets 0.2 seconds of events pass, so that a call made in the background would have reached
    // the fake before its list is checked.
    waitFor([] { return false; }, 0.2);
    EXPECT_TRUE(bluez->calls.empty());
    follow();
    EXPECT_EQ(bluetooth.powerState(), true);
    const auto paired = bluetooth.pairedDevices();
    ASSERT_EQ(paired.size(), 2u);
    // In a class of device, bits 2 to 7 are the minor and bits 8 to 12 the major class. 0x002540
    // has 0x25 in its second byte, of which the lower five bits make 5, and 0x40 shifted right by
    // two is 16.
    EXPECT_EQ(paired[0], (BluetoothDeviceRecord { "AA:00:00:00:00:01", "Keyboard", "Keyboard", 5, 16, true, true }))
        << "class 0x002540: major 5, minor 16";
    // The speaker's 0x240414 gives 4 from the second byte, and 0x14 shifted right by two is 5.
    EXPECT_EQ(paired[1].classMajor, 4u);
    EXPECT_EQ(paired[1].classMinor, 5u);

    bool done = false;
    bluetooth.setPower(false, [&] { done = true; });
    // The callback and the changed property arrive separately and in no order the test relies on,
    // so it waits for both.
    ASSERT_TRUE(waitFor([&] { return done && bluetooth.powerState() == false; }));
    done = false;
    bluetooth.setPower(true, [&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done && bluetooth.powerState() == true; }));

    std::optional<std::int32_t> code;
    // Written in lower case with dashes on purpose: the address has to match the colon form BlueZ
    // uses, and the observer below reports it in that form.
    bluetooth.openConnection("aa-00-00-00-00-02", [&](std::int32_t c) { code = c; });
    ASSERT_TRUE(waitFor([&] { return code.has_value(); }));
    EXPECT_EQ(*code, 0);
    ASSERT_TRUE(waitFor([&] { return !connected.empty(); }));
    // The keyboard was connected before the observer came, so it must not be reported as a new
    // connection.
    EXPECT_EQ(connected, (std::vector<std::string> { "AA:00:00:00:00:02" }));

    std::vector<std::string> gone;
    auto watching = bluetooth.observeDisconnection("AA:00:00:00:00:02", [&](const std::string& a) { gone.push_back(a); });
    ASSERT_TRUE(watching);
    // A device that is not known gives no watch, which tests as false.
    EXPECT_FALSE(bluetooth.observeDisconnection("00:00:00:00:00:00", [](const std::string&) {}));
    code.reset();
    bluetooth.closeConnection("AA:00:00:00:00:02", [&](std::int32_t c) { code = c; });
    ASSERT_TRUE(waitFor([&] { return code && !gone.empty(); }));

    // BlueZ uses this one error name for many failures, so the page timeout can be told only from
    // the message.
    bluez->connectError = "org.bluez.Error.Failed";
    bluez->connectMessage = "br-connection-page-timeout";
    code.reset();
    bluetooth.openConnection("AA:00:00:00:00:02", [&](std::int32_t c) { code = c; });
    ASSERT_TRUE(waitFor([&] { return code.has_value(); }));
    EXPECT_EQ(*code, status::pageTimeout);

    // At rest again, the tree is dropped.
    following.cancel();
    // The last observer has gone, so the client must answer as it did before the first, rather
    // than with a state it no longer keeps up to date.
    EXPECT_EQ(bluetooth.powerState(), std::nullopt);
}

TEST_F(DesktopBluetoothTest, ASearchFindsADeviceThenItsName) {
    ASSERT_TRUE(bluez);
    follow();
    std::vector<BluetoothDeviceRecord> found;
    std::vector<std::pair<std::int32_t, bool>> finished;
    auto search = bluetooth.makeSearch({ [&](const BluetoothDeviceRecord& d) { found.push_back(d); },
                                         [&](std::int32_t c, bool aborted) { finished.push_back({ c, aborted }); } });
    ASSERT_EQ(search->start(), 0);
    // start() has returned 0 before BlueZ has done its part, so the test waits for the adapter to
    // say it is discovering.
    ASSERT_TRUE(waitFor([&] { return bluez->objects[kAdapterPath]["org.bluez.Adapter1"]["Discovering"].toBool(); }));
    EXPECT_EQ(bluez->filter.value("Transport").toString(), "auto");

    QVariantMap fresh = device("BB:00:00:00:00:09", "", 0x240404, false, false);
    // A device often turns up before its name is known. BlueZ then has no Name and makes the Alias
    // from the address with dashes, and the search must not take that for a name yet to be
    // replaced by nothing.
    fresh.remove("Name");
    fresh["Alias"] = "BB-00-00-00-00-09";
    bluez->add(kNew, fresh);
    ASSERT_TRUE(waitFor([&] { return found.size() == 1; }));
    // The name comes as a property change on a device already found, and the search reports the
    // device a second time.
    bluez->change(kNew, "org.bluez.Device1", "Name", "Headset");
    ASSERT_TRUE(waitFor([&] { return found.size() == 2; }));
    EXPECT_EQ(found[1].name, "Headset");

    std::optional<std::int32_t> stopCode;
    search->requestStop([&](std::int32_t c) { stopCode = c; });
    ASSERT_TRUE(waitFor([&] { return !finished.empty(); }));
    EXPECT_EQ(stopCode, 0);
    // Exactly one ending, marked as aborted because the test asked for it; the code is still 0.
    EXPECT_EQ(finished, (std::vector<std::pair<std::int32_t, bool>> { { 0, true } }));
}

TEST_F(DesktopBluetoothTest, APairingConfirmedThroughOurAgent) {
    ASSERT_TRUE(bluez);
    follow();
    bluez->objects[kNew]["org.bluez.Device1"] = device("BB:00:00:00:00:09", "Headset", 0x240404, false, false);
    bluez->add(kNew, bluez->objects[kNew]["org.bluez.Device1"]);
    // The client learns of the device by signal, and makePairing() is given its address only after
    // that.
    ASSERT_TRUE(waitFor([&] { return bluetooth.device("BB:00:00:00:00:09").has_value(); }));

    std::vector<std::uint32_t> confirmations;
    std::optional<std::tuple<std::int32_t, bool, bool>> finished;
    BluetoothPairingAttempt::Handlers h;
    h.confirmationRequested = [&](std::uint32_t v) { confirmations.push_back(v); };
    h.finished = [&](std::int32_t c, bool p, bool k) { finished = std::tuple { c, p, k }; };
    auto attempt = bluetooth.makePairing("BB:00:00:00:00:09", std::move(h));
    ASSERT_TRUE(attempt);
    ASSERT_EQ(attempt->start(), 0);
    ASSERT_TRUE(waitFor([&] { return bluez->pendingPair.has_value(); }));
    // Read without a further wait after Pair has come in, so the agent must have been registered
    // before the pairing was asked for. Otherwise BlueZ could have a question and no one to put it
    // to.
    EXPECT_EQ(bluez->agentCapability, "DisplayYesNo");

    // Another bus name is refused.
    QDBusConnection stranger = QDBusConnection::connectToBus(address(), "stranger");
    std::optional<QDBusMessage> strangerAnswer;
    bluez->callAgent(stranger, "RequestConfirmation", { QVariant::fromValue(QDBusObjectPath(kNew)), 123456u }, strangerAnswer);
    ASSERT_TRUE(waitFor([&] { return strangerAnswer.has_value(); }));
    EXPECT_EQ(strangerAnswer->errorName(), "org.bluez.Error.Rejected");
    EXPECT_TRUE(confirmations.empty());

    // A request for another device is refused too.
    std::optional<QDBusMessage> otherAnswer;
    // This time the sender is BlueZ, but the path is the speaker's while the pairing is with the
    // new device. The shared handler must stay silent here as well.
    bluez->callAgent(bluez->bus, "RequestConfirmation", { QVariant::fromValue(QDBusObjectPath(kSpeaker)), 1u }, otherAnswer);
    ASSERT_TRUE(waitFor([&] { return otherAnswer.has_value(); }));
    EXPECT_EQ(otherAnswer->errorName(), "org.bluez.Error.Rejected");

    std::optional<QDBusMessage> answer;
    bluez->callAgent(bluez->bus, "RequestConfirmation", { QVariant::fromValue(QDBusObjectPath(kNew)), 4321u }, answer);
    ASSERT_TRUE(waitFor([&] { return !confirmations.empty(); }));
    EXPECT_EQ(confirmations[0], 4321u);
    EXPECT_TRUE(attempt->hasPendingConfirmation());
    EXPECT_TRUE(attempt->replyConfirmation(true));
    // The first reply used up the pending request, so a second one has nothing to answer and
    // returns false.
    EXPECT_FALSE(attempt->replyConfirmation(true)) << "one reply";
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->type(), QDBusMessage::ReplyMessage);

    // The property changes before Pair is answered, so the client can already know the device as
    // paired when its call returns.
    bluez->change(kNew, "org.bluez.Device1", "Paired", true);
    bluez->bus.send(bluez->pendingPair->createReply());
    ASSERT_TRUE(waitFor([&] { return finished.has_value(); }));
    EXPECT_EQ(*finished, (std::tuple<std::int32_t, bool, bool> { 0, true, false }));
    // Checked at once after the end was reported, with no wait, which fixes the order: the
    // client's write to BlueZ has to come first.
    EXPECT_EQ(bluez->objects[kNew]["org.bluez.Device1"].value("Trusted"), QVariant(true))
        << "trusted before the pairing is reported, so it may connect by itself later";
    ASSERT_TRUE(waitFor([&] { return bluez->agentPath.isEmpty(); })) << "the agent leaves with the pairing";
    // Frees the name, so that a later use of it connects to the bus of its own test.
    QDBusConnection::disconnectFromBus("stranger");
}

TEST_F(DesktopBluetoothTest, TheAgentShowsThePinAsGivenAndAuthorisesOnlyAPairedTrustedDevice) {
    ASSERT_TRUE(bluez);
    follow();
    bluez->add(kNew, device("BB:00:00:00:00:09", "Keyboard", 0x002540, false, false));
    ASSERT_TRUE(waitFor([&] { return bluetooth.device("BB:00:00:00:00:09").has_value(); }));
    std::vector<std::string> pins;
    std::vector<std::uint32_t> passkeys;
    std::optional<std::tuple<std::int32_t, bool, bool>> finished;
    BluetoothPairingAttempt::Handlers h;
    h.pinCodeShown = [&](const std::string& pin) { pins.push_back(pin); };
    h.passkeyShown = [&](std::uint32_t v) { passkeys.push_back(v); };
    h.finished = [&](std::int32_t c, bool p, bool k) { finished = std::tuple { c, p, k }; };
    auto attempt = bluetooth.makePairing("BB:00:00:00:00:09", std::move(h));
    ASSERT_TRUE(attempt);
    ASSERT_EQ(attempt->start(), 0);
    ASSERT_TRUE(waitFor([&] { return bluez->pendingPair.has_value(); }));

    std::optional<QDBusMessage> shown;
    bluez->callAgent(bluez->bus, "DisplayPinCode", { QVariant::fromValue(QDBusObjectPath(kNew)), QString("0000") }, shown);
    // Displaying a PIN needs no decision, so the agent answers at once with an ordinary reply.
    ASSERT_TRUE(waitFor([&] { return shown.has_value(); }));
    EXPECT_EQ(shown->type(), QDBusMessage::ReplyMessage);
    // The code travels as text. As a number 0000 would be shown as 0, and it must not reach the
    // passkey handler either.
    EXPECT_EQ(pins, (std::vector<std::string> { "0000" })) << "the leading zeros stay";
    EXPECT_TRUE(passkeys.empty());

    // Asks the agent to let a service connect and returns whether it agreed; an error reply is a
    // refusal. It waits for the reply itself, since the answer it collects is a local of this
    // lambda.
    const auto authorise = [&] {
        std::optional<QDBusMessage> answer;
        bluez->callAgent(bluez->bus, "AuthorizeService",
                         { QVariant::fromValue(QDBusObjectPath(kNew)), QString("00001124-0000-1000-8000-00805f9b34fb") }, answer);
        EXPECT_TRUE(waitFor([&] { return answer.has_value(); }));
        return answer ? answer->type() == QDBusMessage::ReplyMessage : false;
    };
    EXPECT_FALSE(authorise()) << "unpaired";
    // The fake changes this by itself, as if another program had set it. It does not pass through
    // a Set call, which leaves the count at the end to the client's own writes.
    bluez->change(kNew, "org.bluez.Device1", "Trusted", true);
    EXPECT_FALSE(authorise()) << "trusted, but not paired";
    bluez->change(kNew, "org.bluez.Device1", "Trusted", false);
    bluez->change(kNew, "org.bluez.Device1", "Paired", true);
    // Waits until the client knows the device is paired, so the refusal that follows can be due
    // only to the missing trust.
    ASSERT_TRUE(waitFor([&] { return bluetooth.device("BB:00:00:00:00:09")->paired; }));
    EXPECT_FALSE(authorise()) << "paired, but not trusted";
    // The signal and the agent call leave on the same connection, and D-Bus keeps the order of one
    // sender's messages, so no wait is needed between them.
    bluez->change(kNew, "org.bluez.Device1", "Trusted", true);
    EXPECT_TRUE(authorise()) << "paired and trusted";

    // A failed pairing trusts nothing.
    bluez->change(kNew, "org.bluez.Device1", "Trusted", false);
    bluez->bus.send(bluez->pendingPair->createErrorReply("org.bluez.Error.AuthenticationFailed", "Authentication Failed"));
    ASSERT_TRUE(waitFor([&] { return finished.has_value(); }));
    EXPECT_EQ(std::get<0>(*finished), status::authenticationFailure);
    ASSERT_TRUE(waitFor([&] { return bluez->agentPath.isEmpty(); }));
    EXPECT_EQ(bluez->objects[kNew]["org.bluez.Device1"].value("Trusted"), QVariant(false));
    // The property would read false even if the client had set it and taken it back. That no Set
    // call ever came rules this out.
    EXPECT_EQ(std::count(bluez->calls.begin(), bluez->calls.end(), "Set"), 0);
}

TEST_F(DesktopBluetoothTest, AuthorisationIsAllowedWhileBlueZAnswersAndUndeterminedWithoutIt) {
    ASSERT_TRUE(bluez);
    desktop::DesktopPermissions permissions(events);
    // Asked straight after construction, when no events have run and BlueZ has had no chance to
    // answer.
    EXPECT_EQ(permissions.bluetoothAuthorization(), BluetoothAuthorization::notDetermined) << "before the answer";
    ASSERT_TRUE(waitFor([&] { return permissions.bluetoothAuthorization() == BluetoothAuthorization::allowedAlways; }));
    // Destroying the fake takes org.bluez off the bus, and the earlier permission must not outlast
    // it.
    bluez.reset();
    ASSERT_TRUE(waitFor([&] { return permissions.bluetoothAuthorization() == BluetoothAuthorization::notDetermined; }))
        << "a machine without BlueZ is not refused";
}

// The error's name settles most cases. For the general Failed error the message decides, and a
// text that is not recognised ends in the general error code.
TEST(BlueZStatus, ErrorsMapOntoTheStatusCodes) {
    struct Case { const char* name; const char* message; std::int32_t code; };
    for (const Case c : std::initializer_list<Case> {
             { "org.bluez.Error.AuthenticationFailed", "", 5 },
             { "org.bluez.Error.AuthenticationRejected", "", 14 },
             { "org.bluez.Error.AuthenticationCanceled", "", 24 },
             { "org.bluez.Error.Failed", "br-connection-page-timeout", 4 },
             { "org.bluez.Error.Failed", "Connection timed out", 8 },
             { "org.bluez.Error.AlreadyConnected", "", 11 },
             { "org.bluez.Error.NotConnected", "", status::notOpen },
             { "org.bluez.Error.NotPermitted", "", status::notPermitted },
             { "org.bluez.Error.NotAuthorized", "", status::notPermitted },
             { "org.bluez.Error.DoesNotExist", "", status::notFound },
             { "org.bluez.Error.InProgress", "", status::busy },
             { "org.bluez.Error.NotSupported", "", status::unsupported },
             { "org.freedesktop.DBus.Error.NoReply", "", status::timeout },
             { "org.bluez.Error.Failed", "Input/output error", status::error },
         })
        EXPECT_EQ(desktop::bluezStatus(c.name, c.message), c.code) << c.name << " " << c.message;
}

// Text in the form of Linux's /proc/bus/input/devices, with one block to a device and an empty
// line between them. Bus 0005 is Bluetooth and 0003 is USB; Uniq carries the address of a
// Bluetooth device.
TEST(BluetoothInputDevices, TheKernelsListOnFixtureText) {
    const char* text =
        "I: Bus=0005 Vendor=004c Product=029c Version=0001\n"
        "N: Name=\"Magic Keyboard\"\n"
        "P: Phys=00:1a:7d:00:00:00\n"
        "U: Uniq=aa:00:00:00:00:01\n"
        "B: KEY=1000000000007 ff9f207ac14057ff febeffdfffefffff fffffffffffffffe\n"
        "\n"
        "I: Bus=0005 Vendor=004c Product=0269 Version=0001\n"
        "N: Name=\"Magic Mouse\"\n"
        "U: Uniq=aa:00:00:00:00:02\n"
        "B: KEY=70000 0 0 0 0\n"
        "\n"
        "I: Bus=0003 Vendor=046d Product=c31c Version=0110\n"
        "N: Name=\"USB Keyboard\"\n"
        "U: Uniq=\n"
        "B: KEY=1000000000007 ff9f207ac14057ff febeffdfffefffff fffffffffffffffe\n"
        "\n"
        "I: Bus=0005 Vendor=0000 Product=0000 Version=0000\n"
        "N: Name=\"No address\"\n"
        "U: Uniq=\n";
    const auto devices = desktop::parseBluetoothInputDevices(text);
    // The USB keyboard has the same KEY line as the first device, so looking like a keyboard is
    // not enough. The last block is on the Bluetooth bus but has an empty Uniq, and without an
    // address it can't be matched to a device.
    ASSERT_EQ(devices.size(), 2u) << "the USB keyboard and the nameless entry are left out";
    // The address stays in lower case as the kernel wrote it, and the quotes around the name are
    // gone. The last field is true for the keyboard and false for the mouse, whose KEY words are
    // nearly all zero.
    EXPECT_EQ(devices[0], (BluetoothInputDevice { "aa:00:00:00:00:01", "Magic Keyboard", true }));
    EXPECT_EQ(devices[1], (BluetoothInputDevice { "aa:00:00:00:00:02", "Magic Mouse", false }));
}

}

namespace {

TEST_F(DesktopBluetoothTest, TheSingleLevelComesFromBlueZElseFromUPower) {
    ASSERT_TRUE(bluez);
    namespace key = tarnwick::platform::batteryKey;
    // Shares the private bus with BlueZ, since both are services of the system bus.
    test::FakeUPower upower(address());
    // The keyboard has no battery in BlueZ; the kernel reports it to UPower under its address.
    upower.devices["/org/freedesktop/UPower/devices/keyboard_dev_AA_00_00_00_00_01"] = { { "Serial", "aa:00:00:00:00:01" },
                                                                                         { "Percentage", 55.0 },
                                                                                         { "Type", 6u } };
    // BlueZ gives the percentage as a single byte, so it is stored as uchar; an int would go out
    // as another D-Bus type. It is put in before follow() because writing to the tree sends no
    // signal.
    bluez->objects[kSpeaker]["org.bluez.Battery1"] = { { "Percentage", QVariant::fromValue(uchar(73)) } };
    follow();
    // UPower answers apart from BlueZ, so the devices can be listed before the keyboard has a
    // level. The size is checked first, which keeps the index in range.
    ASSERT_TRUE(waitFor([&] {
        const auto paired = bluetooth.pairedDevices();
        return paired.size() == 2 && paired[0].battery.count(key::single);
    }));
    const auto paired = bluetooth.pairedDevices();
    // The serial is in lower case and BlueZ's address in upper case, so the match must ignore
    // case. Comparing whole maps also proves that no other battery entry is present.
    EXPECT_EQ(paired[0].battery, (std::map<std::string, double> { { key::single, 55 } }));
    EXPECT_EQ(paired[1].battery, (std::map<std::string, double> { { key::single, 73 } }));

    // A fresh look-up reads what changed since.
    bluez->change(kSpeaker, "org.bluez.Battery1", "Percentage", QVariant::fromValue(uchar(40)));
    upower.change("/org/freedesktop/UPower/devices/keyboard_dev_AA_00_00_00_00_01", "Percentage", 50.0);
    // Looks both devices up again on each pass, one of them by the dashed form of its address. A
    // missing device or level counts as -1, which equals neither expected value, so the wait
    // simply goes on.
    ASSERT_TRUE(waitFor([&] {
        const auto speaker = bluetooth.device("AA:00:00:00:00:02");
        const auto keyboard = bluetooth.device("aa-00-00-00-00-01");
        const auto level = [](const std::optional<BluetoothDeviceRecord>& d) {
            return d && d->battery.count(key::single) ? d->battery.at(key::single) : -1.0;
        };
        return level(speaker) == 40 && level(keyboard) == 50;
    }));
    EXPECT_FALSE(bluetooth.device("AA:00:00:00:00:02")->battery.count(key::left)) << "left, right and case are never reported";
}

}
