#include "storage/database.hpp"

#include <gtest/gtest.h>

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
    auto lock = db->lock();
    db->prepare("INSERT INTO items (name) VALUES (?)").bindAll(std::string("Paracetamol")).run();
  }
  auto db = Database::open(file, kTwo);
  EXPECT_EQ(db->schemaVersion(), 2);
  auto lock = db->lock();
  auto s = db->prepare("SELECT name, note FROM items");
  ASSERT_TRUE(s.step());
  EXPECT_EQ(s.text(0), "Paracetamol");
  EXPECT_FALSE(s.optionalText(1).has_value());
}

TEST(Database, RefusesADatabaseFromANewerService) {
  TempDir dir;
  auto file = dir.path / "db.sqlite";
  Database::open(file, kTwo);
  EXPECT_THROW(Database::open(file, {kTwo[0]}), std::runtime_error);
}

TEST(Database, FailedMigrationLeavesTheOldVersion) {
  TempDir dir;
  auto file = dir.path / "db.sqlite";
  Database::open(file, {kTwo[0]});
  std::vector<Migration> broken = {kTwo[0], {2, "broken", "ALTER TABLE nowhere ADD COLUMN x;"}};
  EXPECT_THROW(Database::open(file, broken), std::runtime_error);
  EXPECT_EQ(Database::open(file, {kTwo[0]})->schemaVersion(), 1);
}

TEST(Database, TransactionRollsBackOnException) {
  TempDir dir;
  auto db = Database::open(dir.path / "db.sqlite", kTwo);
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
  std::string hostile = "x'); DROP TABLE items; --";
  db->prepare("INSERT INTO items (name) VALUES (?)").bindAll(hostile).run();
  auto s = db->prepare("SELECT name FROM items");
  ASSERT_TRUE(s.step());
  EXPECT_EQ(s.text(0), hostile);
}

TEST(Database, ServiceSchemaMigratesFromEmpty) {
  TempDir dir;
  auto db = Database::open(dir.path / "db.sqlite", serviceMigrations());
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
  EXPECT_EQ(mode.text(0), "wal");
  auto sync = db->prepare("PRAGMA synchronous");
  ASSERT_TRUE(sync.step());
  EXPECT_EQ(sync.integer(0), 2);
}
