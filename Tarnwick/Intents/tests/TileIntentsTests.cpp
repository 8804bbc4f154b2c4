// The tile entities, their lookups and the run-tile intent over a view model of the test's own, the app
// shortcuts, and the registry answering calls from another thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <thread>

#include "Tarnwick/Intents/IslandTileEntity.hpp"
#include "Tarnwick/Intents/TarnwickAppShortcuts.hpp"
#include "Tarnwick/Model/tests/StartedModelFixture.hpp"

namespace tarnwick {
namespace {

// Fixture whose island commands write a word into opened instead of opening anything. A test can
// then read which tile action ran, how often and in what order.
struct TileIntents : test::StartedModelFixture {
    std::vector<std::string> opened;
    TileIntents() {
        model->islandCommands.openFiles = [this] { opened.push_back("files"); };
        model->islandCommands.openPasswords = [this] { opened.push_back("passwords"); };
    }
    // Each call draws a new random id, so two tiles made with the same label and action are still
    // different tiles. To get a true duplicate, a test lists the same Tile twice.
    static Tile tile(std::string label, TileAction action) {
        Tile t;
        t.id = Uuid::random();
        t.label = std::move(label);
        t.action = std::move(action);
        return t;
    }
    static std::vector<std::string> labels(const std::vector<IslandTileEntity>& entities) {
        std::vector<std::string> out;
        for (const auto& e : entities) out.push_back(e.label);
        return out;
    }
    // The cast to unsigned char is needed because std::tolower is undefined for a negative char
    // other than EOF.
    static std::string lower(std::string text) {
        for (auto& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }
};

TEST_F(TileIntents, LookupKeepsTheTileOrderAndExactIdentifiersOnly) {
    const Tile files = tile("Files", TileAction::of(TileAction::Kind::openFiles));
    const Tile vault = tile("Passwords", TileAction::of(TileAction::Kind::openPasswords));
    // The files tile stands in the list twice under one id, so a lookup for that id has two
    // entries to return.
    model->tiles = std::vector<Tile> { files, vault, files };
    const auto all = IslandTileQuery::currentEntities(*model);
    EXPECT_EQ(labels(all), (std::vector<std::string> { "Files", "Passwords", "Files" })) << "duplicates kept";
    EXPECT_EQ(all[0].id, files.id.uuidString());

    // The request names vault first and twice, yet the answer is Files, Passwords, Files. The
    // lookup filters the model's list by the wanted ids, so the order and repeats of the request
    // have no effect, and an unknown id adds nothing and raises no error.
    const auto found = IslandTileQuery::entities(*model, { vault.id.uuidString(), files.id.uuidString(), vault.id.uuidString(),
                                                          lower(vault.id.uuidString()), "not-a-tile" });
    EXPECT_EQ(labels(found), (std::vector<std::string> { "Files", "Passwords", "Files" })) << "tile order, lower case not found";
}

TEST_F(TileIntents, SearchTrimsAndIgnoresCase) {
    model->tiles = std::vector<Tile> { tile("Open Files", TileAction::of(TileAction::Kind::openFiles)), tile("Passwords", TileAction::of(TileAction::Kind::openPasswords)) };
    // Text that is blank after trimming returns the whole list. "  fILE\n" becomes "file" and is
    // found inside "Open Files". Only the ends are trimmed: "word s" keeps its inner space and so
    // misses "Passwords".
    struct Case {
        const char* text;
        std::vector<std::string> labels;
    } cases[] = {
        { " \n\t ", { "Open Files", "Passwords" } },
        { "", { "Open Files", "Passwords" } },
        { "  fILE\n", { "Open Files" } },
        { "s", { "Open Files", "Passwords" } },
        { "word s", {} },
    };
    for (const auto& c : cases) EXPECT_EQ(labels(IslandTileQuery::entities(*model, c.text)), c.labels) << '"' << c.text << '"';
    // With no tiles, a blank search has nothing to return and gives an empty list.
    model->tiles = std::vector<Tile> {};
    EXPECT_TRUE(IslandTileQuery::suggestedEntities(*model).empty());
    EXPECT_TRUE(IslandTileQuery::entities(*model, "").empty());
}

TEST_F(TileIntents, RunningFindsTheTileByItsUuidInEitherCaseAndQuotesTheEntity) {
    Tile files = tile("Files", TileAction::of(TileAction::Kind::openFiles));
    model->tiles = std::vector<Tile> { files };
    // The entity carries a lower-case id and a label the model never held. The answer can only
    // quote "Old name" if the label comes from the entity, while the action has to come from the
    // model.
    RunTileIntent run { IslandTileEntity(lower(files.id.uuidString()), "Old name") };
    // The tile changed since the entity was handed out: its label and its action.
    files.label = "New name";
    files.action = TileAction::of(TileAction::Kind::openPasswords);
    // The model holds copies, so the edits to the local files tile reach it only through this
    // assignment.
    model->tiles = std::vector<Tile> { files };
    EXPECT_EQ(run.perform(*model), "Running Old name.");
    EXPECT_EQ(opened, std::vector<std::string> { "passwords" }) << "the tile as the model holds it now";

    // An absent entity, an id that is no UUID and a UUID without a tile all end in the same
    // answer, so a caller cannot tell them apart by the text.
    struct Case {
        const char* why;
        std::optional<IslandTileEntity> entity;
    } cases[] = {
        { "no entity", std::nullopt },
        { "not a UUID", IslandTileEntity(std::string("files"), "Files") },
        { "removed tile", IslandTileEntity(Uuid::random(), "Files") },
    };
    for (const auto& c : cases) EXPECT_EQ(RunTileIntent { c.entity }.perform(*model), RunTileIntent::notFoundAnswer) << c.why;
    model->tiles = std::vector<Tile> {};
    EXPECT_EQ(run.perform(*model), RunTileIntent::notFoundAnswer);
    // The single entry is from the first run; none of the failing runs reached a command.
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(TileIntents, TheRegistryAnswersAnotherThreadOnItsOwnContextAfterTheMainLoopRan) {
    platform::IntentRegistry registry(&loop);
    // The second provider aborts the process, so the test also shows that none of the calls below
    // asks for the remote service.
    TarnwickAppShortcuts::registerAll(registry, [this]() -> IslandViewModel& { return *model; },
                                      []() -> IslandRemoteService& { std::abort(); });
    const Tile files = tile("Files", TileAction::of(TileAction::Kind::openFiles));
    model->tiles = std::vector<Tile> { files };

    // The completion captures both by reference, so they must live until the loop has run. It is
    // expected to run on this thread, where they are also read.
    std::optional<std::string> answer;
    std::optional<std::thread::id> answeredOn;
    std::thread caller([&] {
        registry.perform("RunTile", { { "tile", lower(files.id.uuidString()) } },
                         [&](Result<std::string> r) {
                             answer = r ? r.value() : "error: " + r.error().message;
                             answeredOn = std::this_thread::get_id();
                         },
                         // The caller's context here: the main loop's next turn, after the work.
                         [this](std::function<void()> finish) { loop.post(std::move(finish)); });
    });
    // Joining before the loop turns fixes the order: perform has returned, but its work is still
    // queued. A perform that waited for the answer would hang here, as only this thread runs the
    // loop.
    caller.join();
    EXPECT_TRUE(opened.empty()) << "nothing runs off the main loop";
    // One call is enough for both steps: the intent runs, then the completion it posts to the same
    // loop, since the loop goes on until nothing is left.
    loop.runUntilIdle();
    EXPECT_EQ(answer, "Running Files.");
    EXPECT_EQ(answeredOn, std::this_thread::get_id());
    EXPECT_EQ(opened, std::vector<std::string> { "files" });

    std::vector<std::string> errors;
    // A generic lambda, so that one recorder serves both perform and suggested, whatever value
    // their results carry.
    auto record = [&](auto r) { errors.push_back(r ? "ok" : r.error().message); };
    // Three calls that fail for different reasons: a missing parameter, an unknown intent and an
    // unknown entity type. The errors are compared as one list, so they must also arrive in the
    // order of the calls.
    registry.perform("RunTile", {}, record);
    registry.perform("Nothing", {}, record);
    registry.suggested("NoSuchType", record);
    registry.search(IslandTileEntity::typeName, " FIL ", [&](Result<std::vector<platform::IntentEntity>> r) {
        ASSERT_TRUE(r);
        EXPECT_EQ(r.value(), (std::vector<platform::IntentEntity> { { files.id.uuidString(), "Files", std::nullopt } }));
    });
    loop.runUntilIdle();
    EXPECT_EQ(errors, (std::vector<std::string> { "Missing parameter tile", "No intent Nothing", "No entity type NoSuchType" }));
}

TEST(AppShortcuts, SixShortcutsWithTwentyTwoPhrasesEachNamingTheAppOnce) {
    const auto shortcuts = TarnwickAppShortcuts::appShortcuts();
    std::vector<std::string> titles;
    // The count named naming covers phrases with a scheme or tile placeholder; a phrase holding
    // both would count once.
    std::size_t phrases = 0, naming = 0;
    for (const auto& s : shortcuts) {
        titles.push_back(s.shortTitle + " " + s.systemImageName);
        for (const auto& p : s.phrases) {
            ++phrases;
            // The second search starts one past the first hit, so npos there means no repeat. If
            // the first search finds nothing, npos + 1 wraps to 0, the search simply runs again,
            // and only the first expectation fails.
            const auto first = p.find("${applicationName}");
            EXPECT_NE(first, std::string::npos) << p;
            EXPECT_EQ(p.find("${applicationName}", first + 1), std::string::npos) << p;
            if (p.find("${scheme}") != std::string::npos || p.find("${tile}") != std::string::npos) ++naming;
        }
    }
    EXPECT_EQ(titles, (std::vector<std::string> { "Build hammer.fill", "Test testtube.2", "Run App play.fill", "Stop Xcode stop.fill",
                                                   "Xcode Status checklist", "Run Tile square.grid.2x2.fill" }));
    EXPECT_EQ(phrases, 22u);
    EXPECT_EQ(naming, 4u);
    // The last shortcut is Run Tile, as the titles above require, so moving either the shortcut or
    // its second phrase breaks this line.
    EXPECT_EQ(shortcuts.back().phrases[1], "Run ${tile} in ${applicationName}");
}

}
}
