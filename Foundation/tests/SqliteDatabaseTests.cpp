/*
 * Tests a read-only SQLite wrapper against a second, raw sqlite3 connection that creates and
 * changes the same file. The fixture fills a table through that writer, then each parameterised
 * test opens the file through SqliteDatabase and compares what it reads; these tests run once in
 * WAL mode and once in DELETE mode. The plain tests make their own files directly under HOME,
 * because they depend on one particular journal mode or on a broken or missing file. Both
 * connections live on one thread, so the order of writer and reader calls decides which locks are
 * held.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include "Foundation/SqliteDatabase.hpp"

using namespace tarnwick;

namespace {

// The other process's connection: it creates and writes the database.
class Writer {
public:
    explicit Writer(const std::filesystem::path& file) {
        EXPECT_EQ(sqlite3_open(file.c_str(), &m_db), SQLITE_OK);
    }
    // Closing also rolls back a transaction the writer left open. exec finalizes its own
    // statements, so none is left to keep the connection from closing.
    ~Writer() { sqlite3_close(m_db); }
    int exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }

private:
    sqlite3* m_db { nullptr };
};

class SqliteDatabaseTest : public ::testing::TestWithParam<const char*> {
protected:
    // The space, '?', '#' and '%' have a meaning in a SQLite URI filename. A path put into a URI
    // without escaping would name another file or carry stray query parameters.
    std::filesystem::path folder = std::filesystem::path(std::getenv("HOME")) / "odd ?#% folder";
    std::filesystem::path file = folder / "db";

    void SetUp() override {
        // sqlite3_open creates a missing file but not a missing folder. Nothing here deletes the
        // database, and CREATE TABLE fails if t exists, so each test needs a HOME without a file
        // from an earlier one.
        std::filesystem::create_directories(folder);
        writer = std::make_unique<Writer>(file);
        // The journal mode is set before the table is made. WAL is recorded in the file itself, so
        // the reader meets it without asking for it.
        ASSERT_EQ(writer->exec(GetParam()), SQLITE_OK);
        // Row 1 holds an extreme integer and a blob with zero bytes, row 2 is all NULL, and row 3
        // has empty text and an empty blob, which must stay distinct from NULL.
        ASSERT_EQ(writer->exec("CREATE TABLE t (id INTEGER PRIMARY KEY, i INTEGER, r REAL, s TEXT, b BLOB);"
                               "INSERT INTO t VALUES (1, 9223372036854775807, 0.5, 'héllo', x'00ff00');"
                               "INSERT INTO t VALUES (2, NULL, NULL, NULL, NULL);"
                               "INSERT INTO t VALUES (3, -1, -2.25, '', x'');"),
                  SQLITE_OK);
    }

    std::int64_t count(const SqliteDatabase& db) {
        auto rows = db.fetchAll("SELECT count(*) FROM t");
        EXPECT_TRUE(rows.ok()) << (rows.ok() ? "" : rows.error().message);
        // A failed query gives -1, which no count(*) can return, so the caller's comparison fails
        // too.
        return rows.ok() ? std::get<std::int64_t>(rows->at(0).at(0)) : -1;
    }

    std::unique_ptr<Writer> writer;
};

}

INSTANTIATE_TEST_SUITE_P(Journal, SqliteDatabaseTest,
                         testing::Values("PRAGMA journal_mode=WAL;", "PRAGMA journal_mode=DELETE;"));

TEST_P(SqliteDatabaseTest, ReadsEveryColumnTypeAsStored) {
    auto db = SqliteDatabase::openReadOnly(file);
    ASSERT_TRUE(db.ok()) << db.error().message;
    auto st = db->prepare("SELECT i, r, s, b FROM t ORDER BY id");
    ASSERT_TRUE(st.ok());
    EXPECT_EQ(st->columnCount(), 4);
    EXPECT_EQ(st->columnIndex("s"), 2);
    EXPECT_EQ(st->columnIndex("missing"), std::nullopt);

    ASSERT_TRUE(*st->step());
    EXPECT_EQ(st->columnType(0), SqliteColumnType::integer);
    // This value does not fit a double exactly, so a detour through floating point would show
    // here.
    EXPECT_EQ(st->int64(0), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(st->columnType(1), SqliteColumnType::real);
    EXPECT_EQ(st->real(1), 0.5);
    EXPECT_EQ(st->value(2), SqliteValue(std::string("héllo")));
    // The blob starts with a zero byte, so its length has to come from SQLite and not from a
    // terminator.
    EXPECT_EQ(st->value(3), SqliteValue(Bytes { 0x00, 0xff, 0x00 }));

    ASSERT_TRUE(*st->step());
    for (int c = 0; c < 4; ++c) {
        EXPECT_TRUE(st->isNull(c));
        EXPECT_EQ(st->value(c), SqliteValue(nullptr));
    }
    // Typed getters turn NULL into 0 or an empty string. isNull or value is needed to tell NULL
    // from a stored 0 or ''.
    EXPECT_EQ(st->int64(0), 0);
    EXPECT_EQ(st->text(2), "");

    ASSERT_TRUE(*st->step());
    EXPECT_EQ(st->value(2), SqliteValue(std::string()));
    EXPECT_EQ(st->columnType(3), SqliteColumnType::blob);  // an empty blob is not NULL
    EXPECT_FALSE(*st->step());
    EXPECT_TRUE(*st->step());  // it ran again after the end
}

TEST_P(SqliteDatabaseTest, ParametersAreBoundNeverSpliced) {
    // The doubled quote is SQL escaping: the stored text is x'); DROP TABLE t; --, the same string
    // that is bound below.
    ASSERT_EQ(writer->exec("INSERT INTO t (id, s, b) VALUES (4, 'x''); DROP TABLE t; --', x'01');"), SQLITE_OK);
    auto db = SqliteDatabase::openReadOnly(file);
    ASSERT_TRUE(db.ok());
    // ?1 matches row 4 by its text and ?2 matches row 1 by its blob, which gives ids 1 and 4 in
    // that order.
    auto rows = db->fetchAll("SELECT id FROM t WHERE s = ?1 OR b = ?2 ORDER BY id",
                             { std::string("x'); DROP TABLE t; --"), Bytes { 0x00, 0xff, 0x00 } });
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0][0], SqliteValue(std::int64_t(1)));
    EXPECT_EQ((*rows)[1][0], SqliteValue(std::int64_t(4)));

    // With -5 and 1.0 bound, row 1 (0.5) and row 3 (-1, -2.25) pass. Rows 2 and 4 have NULL in i
    // and r, and a comparison with NULL is not true, so the count is 2.
    auto st = db->prepare("SELECT count(*) FROM t WHERE i > :min AND r < @max");
    ASSERT_TRUE(st.ok());
    ASSERT_TRUE(st->bind(":min", std::int64_t(-5)).ok());
    ASSERT_TRUE(st->bind("@max", 1.0).ok());
    ASSERT_TRUE(*st->step());
    EXPECT_EQ(st->int64(0), 2);
    // An unknown name, an index past the two parameters and a parameter left without a value are
    // all errors.
    EXPECT_FALSE(st->bind(":nope", std::int64_t(1)).ok());
    EXPECT_FALSE(st->bind(3, 1).ok());
    EXPECT_FALSE(db->fetchAll("SELECT ?1", {}).ok());
    EXPECT_EQ(count(*db), 4);
}

TEST_P(SqliteDatabaseTest, SeesCommitsWithoutBlockingAWriterBetweenReads) {
    auto db = SqliteDatabase::openReadOnly(file, 0);
    ASSERT_TRUE(db.ok());
    // count must leave no statement open. In DELETE mode a shared lock still held here would make
    // the BEGIN EXCLUSIVE fail.
    EXPECT_EQ(count(*db), 3);
    // Between reads the connection holds nothing, so even an exclusive writer gets in at once.
    ASSERT_EQ(writer->exec("BEGIN EXCLUSIVE; INSERT INTO t (id) VALUES (10); COMMIT;"), SQLITE_OK);
    EXPECT_EQ(count(*db), 4);
}

TEST(SqliteDatabase, ReadsTheLastCommitWhileAWalWriterHoldsATransaction) {
    const auto file = std::filesystem::path(std::getenv("HOME")) / "wal.db";
    Writer writer(file);
    ASSERT_EQ(writer.exec("PRAGMA journal_mode=WAL; CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1);"), SQLITE_OK);
    auto db = SqliteDatabase::openReadOnly(file, 0);
    ASSERT_TRUE(db.ok());
    // BEGIN IMMEDIATE takes the write lock and leaves row 2 uncommitted. A WAL reader works from
    // the last committed snapshot, so the count stays 1.
    ASSERT_EQ(writer.exec("BEGIN IMMEDIATE; INSERT INTO t VALUES (2);"), SQLITE_OK);
    auto rows = db->fetchAll("SELECT count(*) FROM t");
    ASSERT_TRUE(rows.ok()) << rows.error().message;
    EXPECT_EQ((*rows)[0][0], SqliteValue(std::int64_t(1)));

    // A reader in the middle of a statement does not stop the writer's commit either.
    auto st = db->prepare("SELECT v FROM t");
    ASSERT_TRUE(*st->step());
    EXPECT_EQ(writer.exec("COMMIT;"), SQLITE_OK);
    // The open statement pins the connection to the snapshot from before the COMMIT. Without this
    // reset the next count would still be 1.
    st->reset();
    EXPECT_EQ((*db->fetchAll("SELECT count(*) FROM t"))[0][0], SqliteValue(std::int64_t(2)));
}

TEST(SqliteDatabase, AWriterHoldingTheRollbackLockGivesBusyAfterTheTimeout) {
    const auto file = std::filesystem::path(std::getenv("HOME")) / "rollback.db";
    Writer writer(file);
    ASSERT_EQ(writer.exec("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1);"), SQLITE_OK);
    auto db = SqliteDatabase::openReadOnly(file, 0);
    ASSERT_TRUE(db.ok());
    // In rollback-journal mode an exclusive lock shuts readers out. The same thread holds it and
    // commits later, so waiting inside fetchAll could not help.
    ASSERT_EQ(writer.exec("BEGIN EXCLUSIVE; INSERT INTO t VALUES (2);"), SQLITE_OK);
    auto rows = db->fetchAll("SELECT count(*) FROM t");
    ASSERT_FALSE(rows.ok());
    // The low byte of an extended SQLite result code is the primary code, so the mask accepts the
    // variants of busy as well.
    EXPECT_EQ(rows.error().code & 0xff, SQLITE_BUSY);
    EXPECT_EQ(rows.error().domain, kSqliteErrorDomain);
    ASSERT_EQ(writer.exec("COMMIT;"), SQLITE_OK);
    EXPECT_EQ((*db->fetchAll("SELECT count(*) FROM t"))[0][0], SqliteValue(std::int64_t(2)));
}

TEST(SqliteDatabase, FailuresAreErrorValues) {
    const auto home = std::filesystem::path(std::getenv("HOME"));
    auto missing = SqliteDatabase::openReadOnly(home / "missing.db");
    ASSERT_FALSE(missing.ok());
    EXPECT_FALSE(std::filesystem::exists(home / "missing.db"));

    const auto file = home / "plain.db";
    {
        // The inner scope closes the writer before the reader opens the file.
        Writer writer(file);
        ASSERT_EQ(writer.exec("CREATE TABLE t (v INTEGER);"), SQLITE_OK);
    }
    auto db = SqliteDatabase::openReadOnly(file);
    ASSERT_TRUE(db.ok());
    auto write = db->fetchAll("INSERT INTO t VALUES (1)");
    ASSERT_FALSE(write.ok());
    EXPECT_EQ(write.error().code & 0xff, SQLITE_READONLY);
    EXPECT_FALSE(db->prepare("SELEKT 1").ok());
    EXPECT_FALSE(db->prepare("SELECT * FROM nowhere").ok());
    EXPECT_FALSE(db->prepare("").ok());
    // A second statement after the first is refused, while the blank after the semicolon in the
    // next case is accepted.
    EXPECT_FALSE(db->prepare("SELECT 1; DELETE FROM t").ok());
    EXPECT_TRUE(db->prepare("SELECT 1; ").ok());

    const auto junk = home / "junk.db";
    // The temporary stream is destroyed at the end of this statement, which flushes the text to
    // disk before the open.
    std::ofstream(junk) << "this is not a database, only some text that is long enough to have a header";
    auto bad = SqliteDatabase::openReadOnly(junk);
    // SQLite reads the header lazily: the error comes with the first statement.
    if (bad.ok()) {
        EXPECT_FALSE(bad->fetchAll("SELECT count(*) FROM sqlite_master").ok());
    }
}
