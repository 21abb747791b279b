/*
 * Exercises the SQLite wrapper on real files in a temporary folder: migrations on opening,
 * transactions, reader connections and the settings for durable commits. Opening one path again
 * with a different migration list stands for an upgrade, a downgrade or a failed step. The
 * transaction tests nest work that takes its own lock, and a pair of threads shows that reading
 * does not wait for writing. Results are read back through plain SQL.
 */
#include "storage/database.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "test_support.hpp"

using namespace halvora::service;

namespace {
const std::vector<Migration> kTwo = {
    {1, "items", "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT NOT NULL);"},
    {2, "item notes", "ALTER TABLE items ADD COLUMN note TEXT;"},
};
}

TEST(Database, AppliesMigrationsOnceAndKeepsDataAcrossReopen) {
  TempDir dir;
  auto file = dir.path / "db.sqlite";
  {
    auto db = Database::open(file, {kTwo[0]});
    EXPECT_EQ(db->schemaVersion(), 1);
    // Declared after db, so the lock is released before the database goes at the end of the scope.
    auto lock = db->lock();
    db->prepare("INSERT INTO items (name) VALUES (?)").bindAll(std::string("Paracetamol")).run();
  }
  // Version 1 is already in the file, so this open has only the second migration left to run.
  auto db = Database::open(file, kTwo);
  EXPECT_EQ(db->schemaVersion(), 2);
  auto lock = db->lock();
  auto s = db->prepare("SELECT name, note FROM items");
  ASSERT_TRUE(s.step());
  EXPECT_EQ(s.text(0), "Paracetamol");
  // The row is older than the note column; a column added without a default reads as NULL in
  // existing rows.
  EXPECT_FALSE(s.optionalText(1).has_value());
}

TEST(Database, RefusesADatabaseFromANewerService) {
  TempDir dir;
  auto file = dir.path / "db.sqlite";
  Database::open(file, kTwo);
  // The file is at version 2 but this list ends at 1, so opening must fail instead of working on a
  // schema the list does not describe.
  EXPECT_THROW(Database::open(file, {kTwo[0]}), std::runtime_error);
}

TEST(Database, FailedMigrationLeavesTheOldVersion) {
  TempDir dir;
  auto file = dir.path / "db.sqlite";
  Database::open(file, {kTwo[0]});
  // Only version 2 is left to run, and it fails because its table does not exist. The file must
  // stay at 1 and still open with the old list.
  std::vector<Migration> broken = {kTwo[0], {2, "broken", "ALTER TABLE nowhere ADD COLUMN x;"}};
  EXPECT_THROW(Database::open(file, broken), std::runtime_error);
  EXPECT_EQ(Database::open(file, {kTwo[0]})->schemaVersion(), 1);
}

TEST(Database, TransactionRollsBackOnException) {
  TempDir dir;
  auto db = Database::open(dir.path / "db.sqlite", kTwo);
  // The exception has two jobs here: it must undo the insert and still reach the caller of
  // transaction().
  EXPECT_THROW(db->transaction([&] {
    db->prepare("INSERT INTO items (name) VALUES ('a')").run();
    throw std::runtime_error("stop");
  }),
               std::runtime_error);
  auto lock = db->lock();
  auto s = db->prepare("SELECT count(*) FROM items");
  s.step();
  EXPECT_EQ(s.integer(0), 0);
}

TEST(Database, BoundParametersAreNeverSql) {
  TempDir dir;
  auto db = Database::open(dir.path / "db.sqlite", kTwo);
  auto lock = db->lock();
  // Pasted into the SQL text, the quote would end the literal and the rest would drop the table.
  // As a bound value it must come back character for character.
  std::string hostile = "x'); DROP TABLE items; --";
  db->prepare("INSERT INTO items (name) VALUES (?)").bindAll(hostile).run();
  auto s = db->prepare("SELECT name FROM items");
  ASSERT_TRUE(s.step());
  EXPECT_EQ(s.text(0), hostile);
}

TEST(Database, ServiceSchemaMigratesFromEmpty) {
  TempDir dir;
  auto db = Database::open(dir.path / "db.sqlite", serviceMigrations());
  // Comparing with the last entry instead of a fixed number keeps the test valid as migrations are
  // added.
  EXPECT_EQ(db->schemaVersion(), serviceMigrations().back().version);
}

// An acknowledged write must survive a power cut, not only a killed process: the journal is
// synced at every commit (synchronous=FULL is 2).
TEST(Database, CommitsAreSyncedToDiskBeforeTheyReturn) {
  TempDir dir;
  auto db = Database::open(dir.path / "db.sqlite", kTwo);
  auto lock = db->lock();
  auto mode = db->prepare("PRAGMA journal_mode");
  ASSERT_TRUE(mode.step());
  // In WAL mode a level below FULL does not sync the log at every commit, so mode and level are
  // checked together.
  EXPECT_EQ(mode.text(0), "wal");
  auto sync = db->prepare("PRAGMA synchronous");
  ASSERT_TRUE(sync.step());
  EXPECT_EQ(sync.integer(0), 2);
}

// Stores call one another and lock for themselves; a transaction around them must not wait
// for itself, and must take back everything when a later part fails.
TEST(Database, StoreWorkInsideATransactionJoinsIt) {
  TempDir dir;
  auto db = Database::open(dir.path / "db.sqlite", kTwo);
  // Inside transaction() the calling thread already holds the database, so this lock has to be
  // re-entrant or the first add would hang.
  auto add = [&](const std::string& name) {  // what a store method does
    auto lease = db->lock();
    db->prepare("INSERT INTO items (name) VALUES (?)").bindAll(name).run();
  };
  // SQLite shows uncommitted rows only to the connection that wrote them, so within a transaction
  // read() has to lead to the writing connection.
  auto count = [&] {
    auto lease = db->read();
    auto s = db->prepare("SELECT count(*) FROM items");
    s.step();
    return s.integer(0);
  };
  db->transaction([&] {
    add("a");
    db->transaction([&] { add("b"); });  // nested: joins
    EXPECT_EQ(count(), 2);               // a read inside sees the transaction's own writes
  });
  EXPECT_EQ(count(), 2);

  // Nothing catches the inner failure on the way out, so both levels are undone: c goes with d and
  // the count stays at 2.
  EXPECT_THROW(db->transaction([&] {
    add("c");
    db->transaction([&] {
      add("d");
      throw std::runtime_error("the second store fails");
    });
  }),
               std::runtime_error);
  EXPECT_EQ(count(), 2);

  // A failure the outer work catches takes back only the inner part.
  db->transaction([&] {
    add("e");
    try {
      // This exception stops inside the outer work, so f is undone alone while e commits, which
      // gives "abe" below.
      db->transaction([&] {
        add("f");
        throw std::runtime_error("inner");
      });
    } catch (const std::runtime_error&) {
    }
  });
  auto lease = db->read();
  auto s = db->prepare("SELECT group_concat(name, '') FROM (SELECT name FROM items ORDER BY id)");
  s.step();
  EXPECT_EQ(s.text(0), "abe");
}

TEST(Database, AReaderRunsWhileAWriteTransactionIsOpen) {
  TempDir dir;
  auto db = Database::open(dir.path / "db.sqlite", kTwo, 2);
  ASSERT_EQ(db->readerCount(), 2);
  db->exec("INSERT INTO items (name) VALUES ('committed')");
  // The two promises fix the order: the writer signals once its row is inserted but uncommitted,
  // the reader signals once it has read, and only then can the transaction commit.
  std::promise<void> inside, readDone;
  std::thread writer([&] {
    db->transaction([&] {
      db->prepare("INSERT INTO items (name) VALUES ('pending')").run();
      inside.set_value();
      // The transaction stays open until the reader has finished: a reader that waited for
      // the writer would never get here.
      readDone.get_future().wait();
    });
  });
  inside.get_future().wait();
  std::vector<std::string> seen;
  {
    auto lease = db->read();
    auto s = db->prepare("SELECT name FROM items ORDER BY id");
    while (s.step()) seen.push_back(s.text(0));
  }
  readDone.set_value();
  writer.join();
  EXPECT_EQ(seen, std::vector<std::string>{"committed"});
  auto lease = db->read();
  auto s = db->prepare("SELECT count(*) FROM items");
  s.step();
  EXPECT_EQ(s.integer(0), 2);
}

// A migration that is not above every applied one would never run on existing data; the
// service refuses to start rather than run without it.
TEST(Database, RefusesMigrationsThatCannotRunInOrder) {
  const Migration one{1, "items", "CREATE TABLE items (id INTEGER PRIMARY KEY);"};
  const Migration two{2, "notes", "CREATE TABLE notes (id INTEGER PRIMARY KEY);"};
  const Migration three{3, "tags", "CREATE TABLE tags (id INTEGER PRIMARY KEY);"};
  struct Case {
    const char* name;
    std::vector<Migration> first, then;
    const char* message;
  };
  // The first case needs an earlier open that records 1 and 3, so that 2 arrives below a version
  // already applied. An empty first list leaves the file new, and the order of the list alone must
  // cause the refusal.
  const Case cases[] = {
      {"a gap filled later", {one, three}, {one, two, three}, "migration 2 (notes) was never"},
      {"a list out of order", {}, {one, three, two}, "out of order: 2 follows 3"},
      {"a number repeated", {}, {one, two, two}, "out of order: 2 follows 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto file = dir.path / "db.sqlite";
    if (!c.first.empty()) Database::open(file, c.first);
    try {
      Database::open(file, c.then);
      ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(Database, RecordsEachAppliedVersionAndTakesOverOlderDatabases) {
  TempDir dir;
  auto file = dir.path / "db.sqlite";
  {
    // A database of the runner that kept only user_version.
    auto db = Database::open(file, kTwo);
    // The tables and user_version stay at 2; only the record of single versions is gone.
    db->exec("DROP TABLE schema_migrations");
  }
  std::vector<Migration> more = kTwo;
  more.push_back({3, "tags", "CREATE TABLE tags (id INTEGER PRIMARY KEY);"});
  auto db = Database::open(file, more);
  auto lease = db->read();
  auto s = db->prepare("SELECT group_concat(version) FROM schema_migrations ORDER BY version");
  s.step();
  // Versions 1 and 2 must be recorded without running again, since creating items a second time
  // would fail. Only 3 really runs.
  EXPECT_EQ(s.text(0), "1,2,3");
}
