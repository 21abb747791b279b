/*
 * Keeps referral codes under the database lock and answers two different questions about them:
 * whether a code can be used at a given time, and whether it is stored at all.
 */
#include "storage/referrals.hpp"

#include <algorithm>
#include <cctype>

#include "crypto/random.hpp"

namespace halvora::service {

// The expiry second itself still counts: with expires_at 500 the code is found at 500 and not at
// 501. The inner join drops a code whose creator has no users row.
std::optional<ReferralCode> ReferralStore::active(const std::string& code, std::int64_t now) {
  auto guard = db_.lock();
  auto s = db_.prepare(
      "SELECT r.id, r.code, u.name FROM referral_codes r JOIN users u ON u.id = r.created_by "
      "WHERE r.code = ?1 COLLATE NOCASE AND r.is_active = 1 AND (r.expires_at IS NULL OR "
      "r.expires_at >= ?2)");
  s.bindAll(code, now);
  if (!s.step()) return std::nullopt;
  return ReferralCode{s.text(0), s.text(1), s.text(2)};
}

std::string ReferralStore::create(const std::string& code, const std::string& createdBy,
                                  const std::optional<std::string>& description,
                                  const std::optional<std::string>& salesPersonPhone,
                                  std::optional<std::int64_t> expiresAt, std::int64_t now) {
  auto id = randomHex(12);
  std::string upper = code;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  auto guard = db_.lock();
  db_.prepare(
         "INSERT INTO referral_codes (id, code, created_by, description, sales_person_phone, "
         "expires_at, is_active, created_at) VALUES (?,?,?,?,?,?,1,?)")
      .bindAll(id, upper, createdBy, description, salesPersonPhone, expiresAt, now)
      .run();
  return id;
}

// Neither the active flag nor the expiry is looked at, so a code that active() refuses is still
// found here.
bool ReferralStore::exists(const std::string& code) {
  auto guard = db_.lock();
  auto s = db_.prepare("SELECT 1 FROM referral_codes WHERE code = ? COLLATE NOCASE");
  s.bind(1, code);
  return s.step();
}

}  // namespace halvora::service
