// Ratings users give the product when the doctor's workspace asks, once a month at most.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "storage/database.hpp"

namespace halvora::service {

struct NewFeedback {
  std::string userId;
  std::string clinicId;
  int rating = 0;
  std::optional<std::string> text;
  std::string triggerType;
  std::string subscriptionStatus;
};

class FeedbackStore {
 public:
  explicit FeedbackStore(Database& db) : db_(db) {}

  std::string add(const NewFeedback& feedback, std::int64_t now);
  // When the user last gave feedback (seconds since 1970), if ever.
  std::optional<std::int64_t> lastAt(const std::string& userId);

 private:
  Database& db_;
};

}  // namespace halvora::service
