// Times one tick of the Messages poll on a fixture database of several thousand messages: the tick that
// finds neither file changed, one that finds a change but no new incoming message, one that reads a new
// message, one that reads a full batch of 24 (bodies in attributed form), and the baseline read. Beside
// them, as the peer every poll of a database pays at least, a bare open, "SELECT 1" and close of the same
// file. Once on the fixture tables as the tests make them, once with the join tables indexed by message.
// Medians of RUNS ticks each. Not part of CI: scripts/bench-messages-tick builds it in the release preset.
//   tarnwick-messages-tick-bench [WORK_FOLDER] [RUNS]
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Tarnwick/Communication/MessagesDatabaseReader.hpp"
#include "Tests/Support/MessagesFixtures.hpp"

using namespace tarnwick;
namespace fs = std::filesystem;
using testing::MessagesDatabaseBuilder;

namespace {

struct Timing {
    double median { 0 };
    double worst { 0 };
};

// `prepare` runs untimed before each tick.
Timing timeTicks(int runs, const std::function<void()>& prepare, const std::function<void()>& tick) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        if (prepare) prepare();
        const auto t0 = std::chrono::steady_clock::now();
        tick();
        times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    return { times[times.size() / 2], times.back() };
}

void report(const char* name, Timing t, std::size_t rows) {
    std::printf("%-34s %12.1f %12.1f %6zu\n", name, t.median, t.worst, rows);
}

MessagesDatabaseBuilder::Message benchMessage(std::int64_t n, std::int64_t handle, bool fromMe, bool asBody) {
    MessagesDatabaseBuilder::Message m;
    m.guid = "bench-" + std::to_string(n);
    const std::string text = "Message number " + std::to_string(n) + ", long enough to look like a real one.";
    if (asBody) m.attributedBody = testing::typedStreamAttributedString(text);
    else m.text = text;
    m.handle = handle;
    m.isFromMe = fromMe;
    m.date = 780000000LL * 1000000000LL + n;
    return m;
}

// One round on a fresh database; with `indexed`, the join tables carry an index on their message column.
void benchRound(const fs::path& work, int runs, bool indexed) {
    fs::remove_all(work);
    fs::create_directories(work / "Library/Messages");
    const fs::path path = work / "Library/Messages/chat.db";

    MessagesDatabaseBuilder db(path);
    if (indexed) {
        db.execute("CREATE INDEX bench_cmj_message ON chat_message_join (message_id, chat_id)");
        db.execute("CREATE INDEX bench_maj_message ON message_attachment_join (message_id, attachment_id)");
    }
    const auto handle = db.addHandle("+15550100100");
    const auto chat = db.addChat("iMessage;-;+15550100100", "", "iMessage");
    std::int64_t n = 0;
    db.execute("BEGIN");
    for (; n < 5000; ++n) db.join(chat, db.addMessage(benchMessage(n, handle, n % 3 == 0, n % 2 == 0)));
    db.execute("COMMIT");

    MessagesDatabaseReader reader(path);
    std::int64_t after = reader.pollIfChanged(0, true).rowID;
    std::size_t read = 0;
    auto poll = [&] {
        const auto result = reader.pollIfChanged(after, false);
        after = std::max(after, result.rowID);
        read = result.messages.size();
    };
    poll();  // the stamp of the current files

    std::printf("%s: %lld messages, %d ticks each, microseconds\n",
                indexed ? "join tables indexed by message" : "fixture tables as the tests make them", (long long)n, runs);
    std::printf("%-34s %12s %12s %6s\n", "tick", "median us", "worst us", "rows");
    Timing t = timeTicks(runs, nullptr, poll);
    report("unchanged (stamp spares the open)", t, read);
    t = timeTicks(runs, [&] { db.join(chat, db.addMessage(benchMessage(n++, 0, true, false))); }, poll);
    report("changed, no new incoming", t, read);
    t = timeTicks(runs, [&] { db.join(chat, db.addMessage(benchMessage(n++, handle, false, false))); }, poll);
    report("one new message", t, read);
    t = timeTicks(runs, [&] {
        db.execute("BEGIN");
        for (int i = 0; i < MessagesDatabaseReader::rowLimit; ++i) db.join(chat, db.addMessage(benchMessage(n++, handle, false, true)));
        db.execute("COMMIT");
    }, poll);
    report("24 new messages (bodies)", t, read);
    t = timeTicks(runs, nullptr, [&] { reader.pollIfChanged(0, true); });
    report("baseline", t, 0);
    t = timeTicks(runs, nullptr, [&] {
        sqlite3* connection = nullptr;
        if (sqlite3_open_v2(path.c_str(), &connection, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr) == SQLITE_OK)
            sqlite3_exec(connection, "SELECT 1", nullptr, nullptr, nullptr);
        sqlite3_close_v2(connection);
    });
    report("peer: open, SELECT 1, close", t, 0);
    fs::remove_all(work);
}

}

int main(int argc, char** argv) {
    const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "tarnwick-messages-bench";
    const int runs = argc > 2 ? std::max(3, std::atoi(argv[2])) : 200;
    benchRound(work, runs, false);
    std::printf("\n");
    benchRound(work, runs, true);
    return 0;
}
