// Referral codes that marketing users hand out, and the look-up the registration page makes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "storage/database.hpp"

namespace halvora::service {

struct ReferralCode {
  std::string id;
  std::string code;
  std::string salesPersonName;  // the marketing user who made it
};

class ReferralStore {
 public:
  explicit ReferralStore(Database& db) : db_(db) {}

  // The code, compared without regard to case, when it is switched on and not past its expiry.
  std::optional<ReferralCode> active(const std::string& code, std::int64_t now);
  // A new code made by `createdBy` (a marketing user); the code is kept in upper case.
  std::string create(const std::string& code, const std::string& createdBy,
                     const std::optional<std::string>& description,
                     const std::optional<std::string>& salesPersonPhone,
                     std::optional<std::int64_t> expiresAt, std::int64_t now);
  bool exists(const std::string& code);

 private:
  Database& db_;
};

}  // namespace halvora::service
