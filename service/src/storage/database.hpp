// A thin SQLite wrapper in WAL mode: one write connection behind a mutex beside a pool of
// read-only connections, prepared statements with bound parameters only, and versioned
// migrations applied at open.
//
// A thread holds a connection through a `Database::Lease`: `lock()` the writer, `read()` a
// reader. Statements prepared on a thread run on the connection that thread holds. Leases nest:
// a store method called inside `transaction` (or under `lock()`) joins the writer the thread
// already holds instead of waiting for it again, and a read inside them sees their own writes.
#pragma once

#include <sqlite3.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvora::service {

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Statement& bind(int index, bool value) { return bind(index, static_cast<std::int64_t>(value)); }
  Statement& bind(int index, double value);
  Statement& bind(int index, std::string_view value);
  Statement& bind(int index, const std::string& value) {
    return bind(index, std::string_view(value));
  }
  Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, std::nullptr_t);
  template <class T>
  Statement& bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind(index, nullptr);
  }
  // Binds all arguments from index 1 on.
  template <class... Args>
  Statement& bindAll(const Args&... args) {
    int i = 0;
    (bind(++i, args), ...);
    return *this;
  }

  bool step();   // true while a row is available
  void run();    // steps a statement that yields no rows
  void reset();  // ready to run again with new bindings
  int changes() const;

  bool isNull(int column) const;
  std::int64_t integer(int column) const;
  std::string text(int column) const;
  std::optional<std::string> optionalText(int column) const;
  std::optional<std::int64_t> optionalInteger(int column) const;
  double real(int column) const;
  std::string columnName(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

struct Migration {
  int version;
  const char* description;
  const char* sql;
};

class Database {
 public:
  // A connection held by the calling thread until the lease ends. Moving it moves the hold.
  class Lease {
   public:
    Lease(Lease&& other) noexcept
        : db_(std::exchange(other.db_, nullptr)), conn_(other.conn_) {}
    Lease& operator=(Lease&&) = delete;
    ~Lease() { unlock(); }
    void unlock();

   private:
    friend class Database;
    Lease(Database* db, sqlite3* conn) : db_(db), conn_(conn) {}
    Database* db_;
    sqlite3* conn_;
  };

  // Opens (creating when absent) and applies the migrations not yet recorded as applied.
  // `readers` read-only connections are opened beside the writer (none for ":memory:").
  static std::unique_ptr<Database> open(const std::filesystem::path& file,
                                        const std::vector<Migration>& migrations,
                                        int readers = defaultReaders());
  ~Database();
  static int defaultReaders();  // as many as cores, at least 2

  // The write connection; joins the one this thread already holds.
  Lease lock();
  // A read-only connection with one snapshot for the lease's whole length; the writer when this
  // thread already holds it (its own uncommitted writes stay visible).
  Lease read();
  // On the connection the calling thread holds (the writer, unguarded, when it holds none:
  // for code that runs alone, such as set-up and tests).
  Statement prepare(std::string_view sql);
  // On the thread's connection, or the writer for this one call when it holds none.
  void exec(std::string_view sql);
  // Runs `work` inside BEGIN IMMEDIATE ... COMMIT on the writer; rolls back on exceptions.
  // Inside another transaction it joins it (a savepoint, so that a failure caught by the outer
  // work takes back only the inner part).
  void transaction(const std::function<void()>& work);
  int schemaVersion();
  int readerCount() const { return static_cast<int>(readers_.size()); }

 private:
  explicit Database(sqlite3* writer) : writer_(writer) {}
  void migrate(const std::vector<Migration>& migrations);
  sqlite3* current() const;
  void release(sqlite3* conn);
  sqlite3* writer_;
  std::mutex writeMutex_;
  std::vector<sqlite3*> readers_;
  std::vector<sqlite3*> freeReaders_;
  std::mutex readMutex_;
  std::condition_variable readerFreed_;
};

const std::vector<Migration>& serviceMigrations();

}  // namespace halvora::service
