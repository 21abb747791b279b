// Each user's own preference record: a JSON object of keys that several screens write (the
// doctor's settings, the guided tour, the feedback prompt). A save merges its keys into what is
// stored, so one screen never wipes another's.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "storage/database.hpp"

namespace halvora::service {

class PreferenceStore {
 public:
  explicit PreferenceStore(Database& db) : db_(db) {}

  // The stored keys; an empty object when the user never saved any.
  nlohmann::json read(const std::string& userId);
  // Sets each key of `changes` (top level only: a nested object is replaced whole) and keeps
  // every other stored key.
  void merge(const std::string& userId, const nlohmann::json& changes, std::int64_t now);

 private:
  Database& db_;
};

}  // namespace halvora::service
