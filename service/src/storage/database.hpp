// A thin SQLite wrapper: one connection in WAL mode, guarded by a mutex, prepared statements
// with bound parameters only, and versioned migrations applied at open.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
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
  // Opens (creating when absent) and applies the migrations newer than the stored version.
  static std::unique_ptr<Database> open(const std::filesystem::path& file,
                                        const std::vector<Migration>& migrations);
  ~Database();

  std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }
  // Callers hold lock() while preparing and stepping.
  Statement prepare(std::string_view sql) { return Statement(db_, sql); }
  void exec(std::string_view sql);
  // Runs `work` inside BEGIN IMMEDIATE ... COMMIT under the lock; rolls back on exceptions.
  void transaction(const std::function<void()>& work);
  int schemaVersion();

 private:
  explicit Database(sqlite3* db) : db_(db) {}
  void migrate(const std::vector<Migration>& migrations);
  sqlite3* db_;
  std::mutex mutex_;
};

const std::vector<Migration>& serviceMigrations();

}  // namespace halvora::service
