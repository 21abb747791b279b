// A clinic's WhatsApp message credits: free ones given each month and purchased ones that never
// expire, with a ledger of every change. Free credits are spent first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "storage/database.hpp"

namespace halvora::service {

struct CreditBalance {
  std::int64_t freeAllocated = 0;
  std::int64_t free = 0;
  std::int64_t paid = 0;
  std::int64_t total() const { return free + paid; }
};

class WhatsAppCredits {
 public:
  explicit WhatsAppCredits(Database& db) : db_(db) {}

  CreditBalance balance(const std::string& clinicId);
  // Gives credits and records them in the ledger as `txType` ("free_allocation",
  // "topup_purchase", "admin_adjustment"). Free credits also raise the month's allocation.
  void add(const std::string& clinicId, std::int64_t credits, bool free, const std::string& txType,
           std::int64_t now);
  // Takes one credit for a message about `consultationId`; false when none is left. Must run
  // inside the caller's transaction, so that the credit and the message stand or fall together.
  bool spendOneInTransaction(const std::string& clinicId, const std::string& consultationId,
                             std::int64_t now);

 private:
  void record(const std::string& clinicId, const std::string& txType, std::int64_t amount,
              const std::optional<std::string>& consultationId, std::int64_t now);
  Database& db_;
};

}  // namespace halvora::service
