/*
 * Takes an e-mail address from a one-time code to a finished account, with one registration_codes
 * row per address holding the state between calls. createCode starts or restarts that row, verify
 * swaps its digest for a verification time, and registerClinic accepts only a recent enough time
 * and then deletes the row. The calls must come in that order, with the address spelled the same
 * way each time, because it is both the key of the row and part of the digest.
 */
#include "storage/registrations.hpp"

#include "crypto/random.hpp"

namespace halvora::service {

// The address is part of the digested text, so a code issued for one address does not match
// another's row. Changing this text makes codes that are still waiting fail.
std::string RegistrationStore::digest(const std::string& email, const std::string& code) const {
  return keyedDigest(key_, "register:" + email + ":" + code);
}

std::string RegistrationStore::createCode(const std::string& email, std::int64_t lifetime,
                                          std::int64_t now) {
  auto code = randomDigits(6);
  auto guard = db_.lock();
  // The row holds only the digest, so the returned string is the caller's one chance to get the
  // code.
  db_.prepare(
         "INSERT INTO registration_codes (email, code_hash, created_at, expires_at, attempts, "
         "verified_at) VALUES (?1, ?2, ?3, ?4, 0, NULL) ON CONFLICT (email) DO UPDATE SET "
         "code_hash = ?2, created_at = ?3, expires_at = ?4, attempts = 0, verified_at = NULL")
      .bindAll(email, digest(email, code), now, now + lifetime)
      .run();
  return code;
}

RegistrationStore::CodeCheck RegistrationStore::verify(const std::string& email,
                                                       const std::string& code, int maxAttempts,
                                                       std::int64_t now) {
  CodeCheck result = CodeCheck::Missing;
  db_.transaction([&] {
    auto s = db_.prepare(
        "SELECT code_hash, expires_at, attempts FROM registration_codes WHERE email = ? AND "
        "code_hash IS NOT NULL");
    s.bind(1, email);
    if (!s.step()) return;
    auto hash = s.text(0);
    // With a limit of 5, the fifth wrong guess still answers Wrong and raises the count to 5; the
    // sixth call answers Expired even with the right code. A code with expires_at 1600 works at
    // 1599 and not at 1600.
    if (s.integer(1) <= now || s.integer(2) >= maxAttempts) {
      result = CodeCheck::Expired;
      return;
    }
    if (constantTimeEquals(hash, digest(email, code))) {
      // Clearing the digest makes the code single-use: a second call with it finds no row and
      // answers Missing.
      db_.prepare("UPDATE registration_codes SET code_hash = NULL, verified_at = ? WHERE email = ?")
          .bindAll(now, email)
          .run();
      result = CodeCheck::Ok;
    } else {
      db_.prepare("UPDATE registration_codes SET attempts = attempts + 1 WHERE email = ?")
          .bindAll(email)
          .run();
      result = CodeCheck::Wrong;
    }
  });
  return result;
}

RegistrationStore::Result RegistrationStore::registerClinic(const NewClinic& c,
                                                            std::int64_t verifiedSince,
                                                            std::int64_t now) {
  Result result;
  // Its own statements rather than the user store's: those take the database lock, which this
  // transaction already holds.
  db_.transaction([&] {
    // Each look-up finishes its statement before the writes below.
    bool verified = false;
    {
      auto s = db_.prepare(
          "SELECT 1 FROM registration_codes WHERE email = ? AND verified_at IS NOT NULL AND "
          "verified_at >= ?");
      s.bindAll(c.email, verifiedSince);
      verified = s.step();
    }
    // This comes before the account look-ups, so only a caller whose address was checked is told
    // EmailTaken or PhoneTaken.
    if (!verified) {
      result.outcome = Outcome::Unverified;
      return;
    }
    auto taken = [&](const char* sql, const std::string& value) {
      auto s = db_.prepare(sql);
      s.bind(1, value);
      return s.step();
    };
    if (taken("SELECT 1 FROM users WHERE email = ? COLLATE NOCASE", c.email)) {
      result.outcome = Outcome::EmailTaken;
      return;
    }
    if (taken("SELECT 1 FROM users WHERE phone = ?", c.phone)) {
      result.outcome = Outcome::PhoneTaken;
      return;
    }
    // The organisation is written first because the clinic row carries its id, and the
    // administrator carries both.
    auto orgId = randomHex(12);
    db_.prepare(
           "INSERT INTO organisations (id, name, city, state, created_at, referral_code_id, "
           "referral_source) VALUES (?,?,?,?,?,?,?)")
        .bindAll(orgId, c.clinicName, c.city, c.state, now, c.referralCodeId, c.referralSource)
        .run();
    auto clinicId = randomHex(12);
    db_.prepare(
           "INSERT INTO clinics (id, org_id, name, city, state, district, taluka, time_zone, "
           "created_at) VALUES (?,?,?,?,?,?,?,?,?)")
        .bindAll(clinicId, orgId, c.clinicName, c.city, c.state, c.district, c.taluka, c.timeZone,
                 now)
        .run();
    auto userId = randomHex(12);
    db_.prepare(
           "INSERT INTO users (id, name, email, phone, role, password_hash, clinic_id, org_id, "
           "must_change_password, onboarding_complete, created_at, updated_at) "
           "VALUES (?,?,?,?,'admin',?,?,?,0,0,?,?)")
        .bindAll(userId, c.adminName, c.email, c.phone, c.passwordHash, clinicId, orgId, now, now)
        .run();
    // One passed check yields one account; another registration has to start from a new code.
    db_.prepare("DELETE FROM registration_codes WHERE email = ?").bindAll(c.email).run();
    result = {Outcome::Registered, userId};
  });
  return result;
}

}  // namespace halvora::service
