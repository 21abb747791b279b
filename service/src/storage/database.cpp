#include "storage/database.hpp"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <thread>

namespace halvora::service {

namespace {
[[noreturn]] void fail(sqlite3* db, std::string_view what) {
  throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}
}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
      SQLITE_OK)
    fail(db, "prepare");
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail(db_, "bind");
  return *this;
}

Statement& Statement::bind(int index, double value) {
  if (sqlite3_bind_double(stmt_, index, value) != SQLITE_OK) fail(db_, "bind");
  return *this;
}

Statement& Statement::bind(int index, std::string_view value) {
  if (sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                        SQLITE_TRANSIENT) != SQLITE_OK)
    fail(db_, "bind");
  return *this;
}

Statement& Statement::bind(int index, std::nullptr_t) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) fail(db_, "bind");
  return *this;
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(db_, "step");
}

void Statement::run() {
  while (step()) {
  }
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int Statement::changes() const { return sqlite3_changes(db_); }

bool Statement::isNull(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::columnName(int column) const {
  auto* name = sqlite3_column_name(stmt_, column);
  return name ? name : "";
}

double Statement::real(int column) const { return sqlite3_column_double(stmt_, column); }

std::string Statement::text(int column) const {
  auto p = sqlite3_column_text(stmt_, column);
  return p ? std::string(reinterpret_cast<const char*>(p),
                         static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
           : std::string();
}

std::optional<std::string> Statement::optionalText(int column) const {
  if (isNull(column)) return std::nullopt;
  return text(column);
}

std::optional<std::int64_t> Statement::optionalInteger(int column) const {
  if (isNull(column)) return std::nullopt;
  return integer(column);
}

namespace {
// The connections this thread holds, innermost last. A thread rarely holds more than two (a read
// that calls into a write), and several databases only in tests.
struct Held {
  const Database* db;
  sqlite3* conn;
  bool writer;
  int depth;
};
thread_local std::vector<Held> tHeld;

Held* innermost(const Database* db) {
  for (auto it = tHeld.rbegin(); it != tHeld.rend(); ++it)
    if (it->db == db) return &*it;
  return nullptr;
}

void execOn(sqlite3* conn, const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "unknown error";
    sqlite3_free(err);
    throw std::runtime_error("sql: " + msg);
  }
}

sqlite3* openConnection(const std::filesystem::path& file, int flags) {
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(file.c_str(), &raw, flags, nullptr) != SQLITE_OK) {
    std::string msg = raw ? sqlite3_errmsg(raw) : "out of memory";
    sqlite3_close(raw);
    throw std::runtime_error("cannot open database " + file.string() + ": " + msg);
  }
  return raw;
}
}  // namespace

void Database::Lease::unlock() {
  if (auto* db = std::exchange(db_, nullptr)) db->release(conn_);
}

int Database::defaultReaders() {
  return std::max(2, static_cast<int>(std::thread::hardware_concurrency()));
}

std::unique_ptr<Database> Database::open(const std::filesystem::path& file,
                                         const std::vector<Migration>& migrations,
                                         int readers) {
  std::unique_ptr<Database> db(new Database(openConnection(
      file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX)));
  // WAL with synchronous=FULL: every commit is on disk before the caller is answered, so an
  // acknowledged write survives a power cut too (NORMAL only survives a killed process).
  // busy_timeout covers a second process such as the sqlite3 shell.
  db->exec("PRAGMA journal_mode=WAL");
  db->exec("PRAGMA synchronous=FULL");
  db->exec("PRAGMA foreign_keys=ON");
  db->exec("PRAGMA busy_timeout=5000");
  // A row that INSERT OR REPLACE pushes out fires its delete triggers too, so that what triggers
  // keep beside a table (search indexes, rollups) follows every way a row can go.
  db->exec("PRAGMA recursive_triggers=ON");
  db->migrate(migrations);
  // WAL lets readers work beside the writer, each on the last commit it saw: a long report
  // never holds up a check-in or another read. A database in memory is one connection only.
  auto name = file.string();
  if (name.empty() || name == ":memory:") readers = 0;
  for (int i = 0; i < readers; ++i) {
    auto* conn = openConnection(file, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    db->readers_.push_back(conn);
    execOn(conn, "PRAGMA busy_timeout=5000");
    execOn(conn, "PRAGMA cache_size=-16384");
  }
  db->freeReaders_ = db->readers_;
  return db;
}

Database::~Database() {
  for (auto* r : readers_) sqlite3_close_v2(r);
  sqlite3_close_v2(writer_);
}

Database::Lease Database::lock() {
  if (auto* held = innermost(this); held && held->writer) {
    ++held->depth;
    return Lease(this, held->conn);
  }
  writeMutex_.lock();
  tHeld.push_back({this, writer_, true, 1});
  return Lease(this, writer_);
}

Database::Lease Database::read() {
  if (auto* held = innermost(this)) {
    ++held->depth;
    return Lease(this, held->conn);
  }
  if (readers_.empty()) return lock();
  sqlite3* conn = nullptr;
  {
    std::unique_lock guard(readMutex_);
    readerFreed_.wait(guard, [&] { return !freeReaders_.empty(); });
    conn = freeReaders_.back();
    freeReaders_.pop_back();
  }
  // One snapshot for the lease: the statements of one read agree with each other even while
  // writes commit in between.
  if (sqlite3_exec(conn, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
    std::string msg = sqlite3_errmsg(conn);
    std::lock_guard guard(readMutex_);
    freeReaders_.push_back(conn);
    readerFreed_.notify_one();
    throw std::runtime_error("sql: " + msg);
  }
  tHeld.push_back({this, conn, false, 1});
  return Lease(this, conn);
}

void Database::release(sqlite3* conn) {
  auto it = std::find_if(tHeld.rbegin(), tHeld.rend(),
                         [&](const Held& h) { return h.db == this && h.conn == conn; });
  if (it == tHeld.rend() || --it->depth > 0) return;
  bool writer = it->writer;
  tHeld.erase(std::next(it).base());
  if (writer) {
    writeMutex_.unlock();
    return;
  }
  // A read transaction has nothing to keep; ending it lets checkpoints move past its snapshot.
  if (!sqlite3_get_autocommit(conn)) sqlite3_exec(conn, "ROLLBACK", nullptr, nullptr, nullptr);
  std::lock_guard guard(readMutex_);
  freeReaders_.push_back(conn);
  readerFreed_.notify_one();
}

sqlite3* Database::current() const {
  auto* held = innermost(this);
  return held ? held->conn : nullptr;
}

Statement Database::prepare(std::string_view sql) {
  // Without a lease the statement goes to the writer, whose connection serialises its own
  // calls: set-up code and tests that run alone.
  auto* conn = current();
  return Statement(conn ? conn : writer_, sql);
}

void Database::exec(std::string_view sql) {
  if (auto* conn = current()) return execOn(conn, std::string(sql));
  auto lease = lock();
  execOn(writer_, std::string(sql));
}

void Database::transaction(const std::function<void()>& work) {
  auto lease = lock();
  // Inside an open transaction this one joins it; a savepoint keeps a failure that the outer
  // work catches from leaving half of the inner work behind.
  bool outer = sqlite3_get_autocommit(writer_) != 0;
  execOn(writer_, outer ? "BEGIN IMMEDIATE" : "SAVEPOINT nested");
  try {
    work();
    execOn(writer_, outer ? "COMMIT" : "RELEASE nested");
  } catch (...) {
    if (outer) {
      if (!sqlite3_get_autocommit(writer_)) execOn(writer_, "ROLLBACK");
    } else {
      execOn(writer_, "ROLLBACK TO nested");
      execOn(writer_, "RELEASE nested");
    }
    throw;
  }
}

int Database::schemaVersion() {
  auto lease = read();
  Statement s(current(), "PRAGMA user_version");
  s.step();
  return static_cast<int>(s.integer(0));
}

void Database::migrate(const std::vector<Migration>& migrations) {
  for (size_t i = 1; i < migrations.size(); ++i)
    if (migrations[i].version <= migrations[i - 1].version)
      throw std::runtime_error("the migrations are out of order: " +
                               std::to_string(migrations[i].version) + " follows " +
                               std::to_string(migrations[i - 1].version) +
                               "; each must be numbered above the one before it");
  int current = schemaVersion();
  int newest = migrations.empty() ? 0 : migrations.back().version;
  if (current > newest)
    throw std::runtime_error("the database was written by a newer service (schema " +
                             std::to_string(current) + ", this service knows " +
                             std::to_string(newest) + ")");
  auto lease = lock();
  // Each applied version is recorded. A database from before the record was kept had every
  // listed version up to its user_version applied, in order.
  std::set<int> applied;
  transaction([&] {
    execOn(writer_,
           "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, "
           "description TEXT NOT NULL, applied_at INTEGER NOT NULL)");
    {
      Statement s(writer_, "SELECT version FROM schema_migrations");
      while (s.step()) applied.insert(static_cast<int>(s.integer(0)));
    }
    if (applied.empty() && current > 0) {
      Statement add(writer_,
                    "INSERT INTO schema_migrations (version, description, applied_at) "
                    "VALUES (?, ?, strftime('%s','now'))");
      for (const auto& m : migrations) {
        if (m.version > current) break;
        add.bindAll(m.version, m.description).run();
        add.reset();
        applied.insert(m.version);
      }
    }
  });
  // A migration that arrives below one already applied would never have run on this data (it
  // was written beside a later one, or renumbered): starting would silently miss its schema.
  int highest = std::max(current, applied.empty() ? 0 : *applied.rbegin());
  for (const auto& m : migrations)
    if (m.version < highest && !applied.count(m.version))
      throw std::runtime_error("migration " + std::to_string(m.version) + " (" + m.description +
                               ") was never applied, but this database is already at " +
                               std::to_string(highest) +
                               ": it cannot run out of order; refusing to start");
  for (const auto& m : migrations) {
    if (applied.count(m.version)) continue;
    transaction([&] {
      execOn(writer_, m.sql);
      Statement add(writer_,
                    "INSERT INTO schema_migrations (version, description, applied_at) "
                    "VALUES (?, ?, strftime('%s','now'))");
      add.bindAll(m.version, m.description).run();
      execOn(writer_, "PRAGMA user_version=" + std::to_string(m.version));
    });
  }
}

}  // namespace halvora::service
