// The intent registry on a private session bus: the queries and Perform answered from scripted
// registrations, a service run for another user refusing our calls, and the command line against it.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <sstream>
#include <thread>

#include "Platform/Desktop/DBusIntents.hpp"
#include "Platform/Desktop/QtRunLoop.hpp"
#include "Platform/Intents.hpp"
#include "Tests/Support/Desktop/DBusFakes.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"

using namespace tarnwick;
using namespace tarnwick::platform;

namespace {

using Service = desktop::DBusIntents;

// Declared first in each test, so the bus outlives the loop, service and client that use it.
// ready() must succeed before those are created.
struct IntentsBus {
    test::PrivateBus bus;
    bool ready() {
        if (bus.address().empty()) return false;
        // Set before the application object exists, so whatever opens the session bus from then on
        // reaches the private one. The 1 overwrites an address inherited from the desktop.
        setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
        test::guiApplication();
        return true;
    }
};

// Two scripted tiles and a run-tile intent that records what it ran.
struct ScriptedTiles {
    IntentRegistry registry;
    std::vector<std::string> ran;
    std::vector<IntentEntity> tiles { { "A1", "Files", std::nullopt }, { "B2", "Passwords", std::nullopt } };
    // The callbacks below capture `this`, so the object must stay where it was built and outlive
    // any service using its registry. The tests declare it before the service for that reason.
    explicit ScriptedTiles(RunLoop& loop) : registry(&loop) {
        IntentEntityType type;
        type.name = "IslandTileEntity";
        type.displayName = "Tarnwick Tile";
        type.suggested = [this] { return tiles; };
        // Walks the tiles, not the requested identifiers: the result keeps the tiles' order,
        // unknown identifiers drop out and repeated ones count once. Asking for B2, Z9, A1 gives
        // A1, B2.
        type.entities = [this](const std::vector<std::string>& ids) {
            std::vector<IntentEntity> out;
            for (const auto& t : tiles)
                if (std::find(ids.begin(), ids.end(), t.id) != ids.end()) out.push_back(t);
            return out;
        };
        // Registered with no search callback, which is what makes Search on this type an
        // invalidArgs error in the test.
        registry.registerEntityType(type);
        IntentDefinition run;
        run.name = "RunTile";
        run.parameters = { { "tile", "Tile", "IslandTileEntity", false } };
        run.perform = [this](const IntentArguments& a) {
            // at() would throw without the parameter; a call lacking it is expected to be refused
            // earlier, with "Missing parameter tile".
            ran.push_back(a.at("tile"));
            return "Running " + a.at("tile") + ".";
        };
        registry.registerIntent(run);
        registry.setAppShortcuts({ { "RunTile", { "Run ${tile} in ${applicationName}" }, "Run Tile", "square.grid.2x2.fill" } });
    }
};

// A caller of our own on the private bus; answers are awaited while the main loop turns.
struct IntentsClient {
    QDBusConnection bus;
    explicit IntentsClient(const std::string& address) : bus(QDBusConnection::connectToBus(QString::fromStdString(address), "intents-client")) {}
    ~IntentsClient() { QDBusConnection::disconnectFromBus("intents-client"); }
    // The service answers on this same thread, so a blocking call would wait for itself. The call
    // is sent asynchronously and events run until it finishes.
    std::optional<QDBusMessage> call(const QString& member, const QVariantList& arguments) {
        auto m = QDBusMessage::createMethodCall(Service::busName, Service::objectPath, Service::interfaceName, member);
        m.setArguments(arguments);
        // The bus timeout of 15 s is shorter than the 20 s wait below, so a silent service shows
        // up as an error reply; nullopt means that not even that arrived.
        auto pending = bus.asyncCall(m, 15000);
        if (!test::waitForEvents([&] { return pending.isFinished(); }, 20)) return std::nullopt;
        return pending.reply();
    }
    // Expects the first argument to be an array of two-string structures. Reading advances through
    // the argument, so every begin needs its matching end before the next element.
    static std::vector<std::pair<QString, QString>> pairs(const QDBusMessage& reply) {
        std::vector<std::pair<QString, QString>> out;
        const auto arg = reply.arguments().value(0).value<QDBusArgument>();
        arg.beginArray();
        while (!arg.atEnd()) {
            QString id, title;
            arg.beginStructure();
            arg >> id >> title;
            arg.endStructure();
            out.emplace_back(id, title);
        }
        arg.endArray();
        return out;
    }
};

std::pair<int, std::string> runCommand(const std::vector<std::string>& words) {
    // Off the main thread: the service answers on it while the command waits.
    auto result = std::async(std::launch::async, [words] {
        std::ostringstream out, err;
        const int status = desktop::runIntentCommand(words, out, err, 15000);
        // Output and error text are joined, so expectations compare the words and the status, not
        // which stream was used.
        return std::pair<int, std::string>(status, out.str() + err.str());
    });
    // A zero wait only polls, leaving this thread free to run the events that answer the command.
    test::waitForEvents([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20);
    return result.get();
}

}

TEST(DBusIntents, TheServiceAnswersQueriesAndPerformsForItsOwnUserAndTheCommandLineCallsIt) {
    IntentsBus privateBus;
    ASSERT_TRUE(privateBus.ready());
    desktop::QtRunLoop loop;
    ScriptedTiles scripted(loop);

    {
        // The registry is filled but no service exists yet, so nobody owns the name and the
        // command has to report that itself.
        const auto [status, said] = runCommand({ "RunTile", "tile=A1" });
        EXPECT_EQ(status, 1);
        EXPECT_EQ(said, "Tarnwick is not running.\n");
    }

    auto service = std::make_unique<Service>(scripted.registry);
    // The name is gained while events run; a call sent earlier could find no owner.
    ASSERT_TRUE(test::waitForEvents([&] { return service->ownsName(); }, 20));
    EXPECT_TRUE(service->isExported());
    IntentsClient client(privateBus.bus.address());

    const auto suggested = client.call("Suggested", { "IslandTileEntity" });
    ASSERT_TRUE(suggested);
    ASSERT_EQ(suggested->type(), QDBusMessage::ReplyMessage) << suggested->errorMessage().toStdString();
    EXPECT_EQ(IntentsClient::pairs(*suggested), (std::vector<std::pair<QString, QString>> { { "A1", "Files" }, { "B2", "Passwords" } }));
    const auto looked = client.call("Entities", { "IslandTileEntity", QStringList { "B2", "Z9", "A1" } });
    ASSERT_TRUE(looked);
    EXPECT_EQ(IntentsClient::pairs(*looked), (std::vector<std::pair<QString, QString>> { { "A1", "Files" }, { "B2", "Passwords" } }))
        << "the query's own order";
    const auto search = client.call("Search", { "IslandTileEntity", "x" });
    ASSERT_TRUE(search);
    EXPECT_EQ(search->errorName(), Service::invalidArgs) << "a type without search";

    // Qt cannot marshal a map of strings as an argument until its type is registered, so this
    // precedes Perform.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    const auto performed = client.call("Perform", { "RunTile", QVariant::fromValue(QMap<QString, QString> { { "tile", "A1" } }) });
    ASSERT_TRUE(performed);
    ASSERT_EQ(performed->type(), QDBusMessage::ReplyMessage) << performed->errorMessage().toStdString();
    EXPECT_EQ(performed->arguments().value(0).toString(), "Running A1.");
    EXPECT_EQ(scripted.ran, std::vector<std::string> { "A1" });

    const auto shortcuts = client.call("Shortcuts", {});
    ASSERT_TRUE(shortcuts);
    // An array of structures, each three strings and a list of strings. The shape is checked here,
    // not the content.
    EXPECT_EQ(shortcuts->signature(), "a(sssas)");

    // Texts starting with the invalidArgs name are the service's refusals; the two without it
    // concern the command's own words. The first case alone performs, so `ran` grows by just B2.
    struct Case {
        std::vector<std::string> words;
        int status;
        std::string said;
    } cases[] = {
        { { "RunTile", "tile=B2" }, 0, "Running B2.\n" },
        { { "RunTile" }, 1, std::string(Service::invalidArgs) + ": Missing parameter tile\n" },
        { { "Nothing" }, 1, std::string(Service::invalidArgs) + ": No intent Nothing\n" },
        { { "RunTile", "tile" }, 1, "Parameters are KEY=VALUE, not \"tile\".\n" },
        { {}, 1, "Usage: tarnwick --intent NAME [KEY=VALUE ...]\n" },
    };
    for (const auto& c : cases) {
        const auto [status, said] = runCommand(c.words);
        EXPECT_EQ(status, c.status) << said;
        EXPECT_EQ(said, c.said);
    }
    EXPECT_EQ(scripted.ran, (std::vector<std::string> { "A1", "B2" }));
    // Destroyed by hand so that events left by its teardown get a turn while the loop and the bus
    // still exist.
    service.reset();
    test::runEventsOnce();
}

TEST(DBusIntents, CallersOfAnotherUserAreRefusedAndNothingRuns) {
    EXPECT_TRUE(desktop::intentCallerAllowed(1000u, 1000u));
    EXPECT_FALSE(desktop::intentCallerAllowed(0u, 1000u)) << "not even the superuser";
    EXPECT_FALSE(desktop::intentCallerAllowed(std::nullopt, 1000u)) << "a caller the bus could not name";

    IntentsBus privateBus;
    ASSERT_TRUE(privateBus.ready());
    desktop::QtRunLoop loop;
    ScriptedTiles scripted(loop);
    // The service runs for another user, so the bus's answer for our connection is not its owner.
    Service service(scripted.registry, geteuid() + 1);
    // The name is gained even under the foreign user id: refusal happens call by call, not at
    // registration.
    ASSERT_TRUE(test::waitForEvents([&] { return service.ownsName(); }, 20));
    IntentsClient client(privateBus.bus.address());
    // Queries that run nothing are refused as well. Perform is covered by the command line below.
    for (const auto& [member, arguments] : std::vector<std::pair<QString, QVariantList>> {
             { "Suggested", { "IslandTileEntity" } }, { "Shortcuts", {} }, { "Entities", { "IslandTileEntity", QStringList { "A1" } } } }) {
        const auto reply = client.call(member, arguments);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->errorName(), Service::accessDenied) << member.toStdString();
    }
    const auto [status, said] = runCommand({ "RunTile", "tile=A1" });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(said, std::string(Service::accessDenied) + ": Only this user may call Tarnwick's intents.\n");
    // Refusal has to come before the intent's callback, not merely replace its answer.
    EXPECT_TRUE(scripted.ran.empty());
}
