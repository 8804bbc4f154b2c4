#include <gtest/gtest.h>

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

#include "Foundation/PropertyList.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Tarnwick/Communication/NotificationDatabaseReader.hpp"
#include "Tests/Support/NotificationFixtures.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick {
namespace {

using DbPoll = NotificationDatabasePoll;

Bytes requestPayload(PlistValue::Dictionary request, PropertyListFormat format = PropertyListFormat::binary) {
    return test::NotificationDatabaseBuilder::requestPayload(std::move(request), format);
}

// A fixture database in the test's home with one application.
struct NotificationDatabaseFixture {
    VirtualRunLoop loop;
    std::filesystem::path path;
    test::NotificationDatabaseBuilder builder;
    std::int64_t mail;
    explicit NotificationDatabaseFixture(bool withPresented = true)
        : path(test::TemporaryHome::current()->path() / (withPresented ? "db" : "db-without-presented")),
          builder(path, withPresented), mail(builder.addApp("com.example.mail")) {}
    void exec(const std::string& sql) { builder.execute(sql); }
    // A record delivered `ago` seconds before now.
    void add(std::int64_t rowID, const Bytes& payload, double ago = 10, std::optional<int> presented = 1) {
        builder.addRecord(rowID, mail, payload, Date::now().timeIntervalSinceReferenceDate() - ago, presented);
    }
    void addPlain(std::int64_t rowID, double ago = 10) {
        add(rowID, requestPayload({ { "iden", "req-" + std::to_string(rowID) }, { "titl", "T" }, { "body", "B" } }), ago);
    }
    DbPoll read(const std::optional<NotificationDatabaseCursor>& cursor) { return readNotificationDatabase(cursor, path); }
};

TEST(NotificationDatabaseReader, DecodesTitleBodyAndIdentifier) {
    struct Case {
        const char* name;
        PlistValue::Dictionary request;
        DecodedNotificationRecord expected;
    } cases[] = {
        { "plain", { { "iden", " id\n1 " }, { "titl", "Ana  Lee" }, { "body", "Lunch\n at noon?" } },
          { "id 1", "Ana Lee", "Lunch at noon?", true } },
        { "subtitle as the title", { { "titl", "Ana" }, { "subt", "Ana" }, { "body", "Hi" } }, { "", "Ana", "Hi", true } },
        { "subtitle and body", { { "titl", "Ana" }, { "subt", "Re: lunch" }, { "body", "Hi" } },
          { "", "Ana", "Re: lunch \u2014 Hi", true } },
        { "subtitle alone", { { "titl", "Ana" }, { "subt", "Re: lunch" } }, { "", "Ana", "Re: lunch", true } },
        { "no title", { { "body", "Hi" } }, { "", "New notification", "Hi", true } },
        { "texts of another type", { { "titl", PlistValue(7) }, { "body", PlistValue(true) } },
          { "", "New notification", "", true } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeNotificationRecord(requestPayload(c.request), true), c.expected) << c.name;
        EXPECT_EQ(decodeNotificationRecord(requestPayload(c.request, PropertyListFormat::xml), true), c.expected) << c.name;
    }
    EXPECT_FALSE(decodeNotificationRecord(Bytes { 1, 2, 3 }, true));
    EXPECT_FALSE(decodeNotificationRecord(*PropertyList::write(PlistValue(PlistValue::Array {}), PropertyListFormat::binary), true));
    EXPECT_FALSE(decodeNotificationRecord(*PropertyList::write(PlistValue(PlistValue::Dictionary { { "req", "x" } }),
                                                               PropertyListFormat::binary),
                                          true));
}

TEST(NotificationDatabaseReader, EligibilityFollowsTheDaemonsFlags) {
    struct Case {
        PlistValue::Dictionary request;
        bool presented;
        bool expected;
    } cases[] = {
        { { { "itbh", 3 }, { "styl", 1 } }, true, false },
        { { { "itsp", 0 }, { "styl", 2 } }, false, true },
        { { { "itsp", 0 }, { "styl", 2 }, { "itbh", 1 } }, true, false },
        { { { "itsp", 1 }, { "styl", 2 } }, true, false },
        { { { "itsp", 0 }, { "styl", 0 } }, true, false },
        { { { "styl", 0 } }, true, false },
        { { { "styl", 1 } }, true, true },
        { { { "styl", 1 } }, false, false },
        { {}, true, true },
        { {}, false, false },
        { { { "itsp", PlistValue(true) }, { "styl", 2 } }, true, false },
        { { { "itsp", 0.0 }, { "styl", 2.0 } }, false, true },
        { { { "itsp", 0.5 }, { "styl", 2 } }, false, false },
    };
    int i = 0;
    for (const auto& c : cases) EXPECT_EQ(notificationRecordPresentsAlert(c.request, c.presented), c.expected) << "case " << i++;
    const PlistValue flag(true);
    EXPECT_FALSE(plistInteger(&flag)) << "a Boolean is no integer";
}

TEST(NotificationDatabaseReader, ABaselineThenWhatCameSinceInBatchesOfAHundred) {
    NotificationDatabaseFixture f;
    f.addPlain(1, 90000);  // older than a day: outside the history window
    f.addPlain(2, 50);
    f.add(3, requestPayload({ { "titl", "No identifier" } }), 20);
    f.builder.addRecord(4, f.mail, std::nullopt, Date::now().timeIntervalSinceReferenceDate() - 5);  // no payload
    f.builder.addRecord(5, f.builder.addApp(std::nullopt), requestPayload({ { "titl", "No bundle" } }),
                        Date::now().timeIntervalSinceReferenceDate() - 5);
    const DbPoll baseline = f.read(std::nullopt);
    ASSERT_EQ(baseline.kind, DbPoll::Kind::baseline);
    EXPECT_EQ(baseline.cursor.rowID, 5) << "skipped rows still count for the cursor";
    ASSERT_EQ(baseline.records.size(), 2u);
    EXPECT_EQ(baseline.records[0].identifier, "notification.3") << "newest first";
    EXPECT_EQ(baseline.records[0].bundleIdentifier, "com.example.mail");
    EXPECT_FALSE(baseline.records[0].shouldPresentAlert) << "the history window counts nothing as presented";
    EXPECT_EQ(baseline.records[1].identifier, "req-2");

    f.exec("BEGIN");
    for (int id = 6; id < 256; ++id) f.addPlain(id);
    f.exec("COMMIT");
    NotificationDatabaseCursor cursor = baseline.cursor;
    std::vector<std::pair<std::int64_t, std::size_t>> reads;
    for (int i = 0; i < 4; ++i) {
        const DbPoll poll = f.read(cursor);
        ASSERT_EQ(poll.kind, DbPoll::Kind::notifications);
        reads.emplace_back(poll.cursor.rowID, poll.records.size());
        cursor = poll.cursor;
    }
    EXPECT_EQ(reads, (std::vector<std::pair<std::int64_t, std::size_t>> { { 105, 100 }, { 205, 100 }, { 255, 50 }, { 255, 0 } }))
        << "a lagging cursor reads again although the files did not change";
    EXPECT_TRUE(reads.back().second == 0);

    f.exec("DELETE FROM record WHERE rec_id > 100");
    const DbPoll replaced = f.read(cursor);
    EXPECT_EQ(replaced.kind, DbPoll::Kind::baseline) << "the largest identifier went down";
    EXPECT_EQ(replaced.cursor.rowID, 100);
}

TEST(NotificationDatabaseReader, AnUnchangedFileIsNotOpenedAgain) {
    NotificationDatabaseFixture f;
    f.addPlain(1);
    const DbPoll baseline = f.read(std::nullopt);
    ASSERT_EQ(baseline.kind, DbPoll::Kind::baseline);
    ASSERT_TRUE(baseline.cursor.stamp);
    f.builder.close();
    // Same size and time, but no database any more: only a read that opens the file can tell.
    struct stat before {};
    ASSERT_EQ(::lstat(f.path.c_str(), &before), 0);
    {
        std::ofstream out(f.path, std::ios::binary | std::ios::trunc);
        out << std::string(std::size_t(before.st_size), 'x');
    }
    const timespec times[2] = { before.st_atim, before.st_mtim };
    ASSERT_EQ(::utimensat(AT_FDCWD, f.path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    const DbPoll unchanged = f.read(baseline.cursor);
    EXPECT_EQ(unchanged.kind, DbPoll::Kind::notifications);
    EXPECT_EQ(unchanged.cursor, baseline.cursor);
    EXPECT_EQ(pollNotificationDatabase(baseline.cursor, f.path, baseline.cursor.stamp).kind, DbPoll::Kind::failed);
    EXPECT_EQ(readNotificationDatabase(std::nullopt, f.path.parent_path() / "missing").kind, DbPoll::Kind::inaccessible);
}

TEST(NotificationDatabaseReader, WithoutThePresentedColumnEveryNewRowIsPresented) {
    for (const bool withColumn : { false, true }) {
        NotificationDatabaseFixture f(withColumn);
        const DbPoll baseline = f.read(std::nullopt);
        f.add(1, requestPayload({ { "titl", "A" }, { "styl", 1 } }), 5, std::nullopt);
        const DbPoll poll = f.read(baseline.cursor);
        ASSERT_EQ(poll.records.size(), 1u);
        EXPECT_EQ(poll.records[0].shouldPresentAlert, !withColumn) << (withColumn ? "NULL reads as not presented" : "no column");
    }
}

}
}
