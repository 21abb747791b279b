/*
 * Reads and merges a user's preferences, kept as one JSON object per row. Both methods go through
 * readLocked, which relies on its caller holding the lock and treats a missing row, broken JSON or
 * a non-object as an empty object.
 */
#include "storage/preferences.hpp"

namespace halvora::service {

namespace {

nlohmann::json readLocked(Database& db, const std::string& userId) {
  auto s = db.prepare("SELECT preferences FROM user_preferences WHERE user_id = ?1");
  s.bind(1, userId);
  if (s.step()) {
    auto stored = nlohmann::json::parse(s.text(0), nullptr, false);
    if (stored.is_object()) return stored;
  }
  return nlohmann::json::object();
}

}  // namespace

nlohmann::json PreferenceStore::read(const std::string& userId) {
  auto guard = db_.lock();
  return readLocked(db_, userId);
}

void PreferenceStore::merge(const std::string& userId, const nlohmann::json& changes,
                            std::int64_t now) {
  // Read and write under one lock, so two saves of different keys both survive.
  auto guard = db_.lock();
  auto stored = readLocked(db_, userId);
  // A null in the changes is stored as null; it does not delete the key.
  for (const auto& [key, value] : changes.items()) stored[key] = value;
  db_.prepare(
         "INSERT INTO user_preferences (user_id, preferences, updated_at) VALUES (?1, ?2, ?3) "
         "ON CONFLICT(user_id) DO UPDATE SET preferences = ?2, updated_at = ?3")
      .bindAll(userId, stored.dump(), now)
      .run();
}

}  // namespace halvora::service
