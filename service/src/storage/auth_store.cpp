/*
 * Issues and checks the secrets behind sign-in: refresh tokens, one-time codes, and reset and
 * setup tokens. The plain value is returned once to the caller and the database keeps its keyed
 * digest, so a lookup digests what was presented and searches for that. Refresh tokens form
 * families that share a family_id, and revoking works on whole families or users. Rows are marked
 * with a time when used, rotated or revoked, not deleted. Checks that lead to a write run inside
 * one transaction, so a single-use value is tested and spent together.
 */
#include "storage/auth_store.hpp"

#include "crypto/random.hpp"

namespace halvora::service {

// Stored rows are found by this value, so a change of key makes the tokens and codes already
// issued impossible to match.
std::string AuthStore::digest(std::string_view value) const { return keyedDigest(key_, value); }

// An empty familyId starts a new family, as for a fresh sign-in; passing an existing one adds the
// token to it.
std::string AuthStore::issueRefresh(const std::string& userId, const std::string& role,
                                    std::string familyId, std::int64_t lifetime, std::int64_t now) {
  auto token = randomHex(32);
  if (familyId.empty()) familyId = randomHex(16);
  auto guard = db_.lock();
  db_.prepare(
         "INSERT INTO refresh_tokens (token_hash, family_id, user_id, role, issued_at, "
         "expires_at) VALUES (?,?,?,?,?,?)")
      .bindAll(digest(token), familyId, userId, role, now, now + lifetime)
      .run();
  return token;
}

// Takes the end time itself instead of a lifetime, so a caller can pass on the expiresAt that
// rotate() reports and a chain of rotations does not outlive its first limit.
std::string AuthStore::issueRefreshUntil(const std::string& userId, const std::string& role,
                                         const std::string& familyId, std::int64_t expiresAt,
                                         std::int64_t now) {
  auto token = randomHex(32);
  auto guard = db_.lock();
  db_.prepare(
         "INSERT INTO refresh_tokens (token_hash, family_id, user_id, role, issued_at, "
         "expires_at) VALUES (?,?,?,?,?,?)")
      .bindAll(digest(token), familyId, userId, role, now, expiresAt)
      .run();
  return token;
}

// Looks at neither expiry nor revocation: the family is returned for any token on record.
std::optional<std::string> AuthStore::familyOf(const std::string& token) {
  auto guard = db_.read();
  auto s = db_.prepare("SELECT family_id FROM refresh_tokens WHERE token_hash = ?");
  s.bind(1, digest(token));
  if (!s.step()) return std::nullopt;
  return s.text(0);
}

void AuthStore::revokeOthersForUser(const std::string& userId, const std::string& keepFamilyId,
                                    std::int64_t now) {
  auto guard = db_.lock();
  db_.prepare(
         "UPDATE refresh_tokens SET revoked_at = ? WHERE user_id = ? AND family_id <> ? AND "
         "revoked_at IS NULL")
      .bindAll(now, userId, keepFamilyId)
      .run();
}

// Marks the token as rotated but issues no successor; that is left to the caller. A repeat within
// the grace period is still Ok, so two requests sent at once with the same token both pass. With a
// grace of 30 and a rotation at 1000, a repeat at 1030 is Ok and one at 1031 is Reused.
AuthStore::Rotation AuthStore::rotate(const std::string& token, std::int64_t grace,
                                      std::int64_t now) {
  Rotation r;
  db_.transaction([&] {
    auto s = db_.prepare(
        "SELECT family_id, user_id, role, expires_at, rotated_at, revoked_at FROM refresh_tokens "
        "WHERE token_hash = ?");
    s.bind(1, digest(token));
    if (!s.step()) return;
    r.familyId = s.text(0);
    r.userId = s.text(1);
    r.role = s.text(2);
    auto expires = s.integer(3);
    r.expiresAt = expires;
    auto rotated = s.optionalInteger(4);
    // The family, user and role are already filled in here, so a caller must go by kind, which
    // keeps its initial value for an unknown, revoked or expired token.
    if (!s.isNull(5) || expires <= now) return;
    if (!rotated) {
      db_.prepare("UPDATE refresh_tokens SET rotated_at = ? WHERE token_hash = ?")
          .bindAll(now, digest(token))
          .run();
      r.kind = Rotation::Ok;
    } else if (now - *rotated <= grace) {
      // rotated_at is left alone, so the grace period runs from the first rotation and repeats do
      // not extend it.
      r.kind = Rotation::Ok;
    } else {
      // A late repeat means the token is held in more than one place, so its whole family ends,
      // successors included.
      db_.prepare(
             "UPDATE refresh_tokens SET revoked_at = ? WHERE family_id = ? AND revoked_at IS NULL")
          .bindAll(now, r.familyId)
          .run();
      r.kind = Rotation::Reused;
    }
  });
  return r;
}

// The revoked_at IS NULL test keeps the time of an earlier revocation from being overwritten.
void AuthStore::revokeFamily(const std::string& familyId, std::int64_t now) {
  auto guard = db_.lock();
  db_.prepare("UPDATE refresh_tokens SET revoked_at = ? WHERE family_id = ? AND revoked_at IS NULL")
      .bindAll(now, familyId)
      .run();
}

// Ends the token's whole family, not just the one row. For an unknown token the subquery is NULL,
// which equals nothing, so no row changes.
void AuthStore::revokeToken(const std::string& token, std::int64_t now) {
  auto guard = db_.lock();
  db_.prepare(
         "UPDATE refresh_tokens SET revoked_at = ?1 WHERE revoked_at IS NULL AND family_id = "
         "(SELECT family_id FROM refresh_tokens WHERE token_hash = ?2)")
      .bindAll(now, digest(token))
      .run();
}

void AuthStore::revokeAllForUser(const std::string& userId, std::int64_t now) {
  auto guard = db_.lock();
  db_.prepare("UPDATE refresh_tokens SET revoked_at = ? WHERE user_id = ? AND revoked_at IS NULL")
      .bindAll(now, userId)
      .run();
}

// Closing the open codes and adding the new one in one transaction leaves one open code per user
// and purpose.
std::string AuthStore::createCode(const std::string& userId, const std::string& purpose,
                                  std::int64_t lifetime, std::int64_t now) {
  auto code = randomDigits(6);
  db_.transaction([&] {
    db_.prepare(
           "UPDATE one_time_codes SET used_at = ? WHERE user_id = ? AND purpose = ? AND used_at "
           "IS NULL")
        .bindAll(now, userId, purpose)
        .run();
    // The digest covers user and purpose as well as the digits, so the same six digits give
    // different hashes for two users or two purposes.
    db_.prepare(
           "INSERT INTO one_time_codes (user_id, purpose, code_hash, created_at, expires_at) "
           "VALUES (?,?,?,?,?)")
        .bindAll(userId, purpose, digest(userId + ":" + purpose + ":" + code), now, now + lifetime)
        .run();
  });
  return code;
}

AuthStore::CodeCheck AuthStore::useCode(const std::string& userId, const std::string& purpose,
                                        const std::string& code, int maxAttempts,
                                        std::int64_t now) {
  CodeCheck result = CodeCheck::Missing;
  db_.transaction([&] {
    auto s = db_.prepare(
        "SELECT id, code_hash, expires_at, attempts FROM one_time_codes WHERE user_id = ? AND "
        "purpose = ? AND used_at IS NULL ORDER BY id DESC LIMIT 1");
    s.bindAll(userId, purpose);
    if (!s.step()) return;
    auto id = s.integer(0);
    auto hash = s.text(1);
    auto expires = s.integer(2);
    auto attempts = s.integer(3);
    // Tested before the code is compared, so a used-up code fails even with the right digits: with
    // maxAttempts 5, five wrong tries bring attempts to 5 and the sixth call returns Expired. A
    // code whose expiry equals now has expired.
    if (expires <= now || attempts >= maxAttempts) {
      result = CodeCheck::Expired;
      return;
    }
    // The comparison takes the same time wherever the first difference lies, so timing tells
    // nothing about the stored hash.
    if (constantTimeEquals(hash, digest(userId + ":" + purpose + ":" + code))) {
      db_.prepare("UPDATE one_time_codes SET used_at = ? WHERE id = ?").bindAll(now, id).run();
      result = CodeCheck::Ok;
    } else {
      db_.prepare("UPDATE one_time_codes SET attempts = attempts + 1 WHERE id = ?")
          .bindAll(id)
          .run();
      result = CodeCheck::Wrong;
    }
  });
  return result;
}

// Goes by when the code was made: since sets the oldest creation time that counts, while
// expires_at and attempts are not consulted.
bool AuthStore::hasOpenChallenge(const std::string& userId, const std::string& purpose,
                                 std::int64_t since) {
  auto guard = db_.read();
  auto s = db_.prepare(
      "SELECT 1 FROM one_time_codes WHERE user_id = ? AND purpose = ? AND used_at IS NULL AND "
      "created_at >= ? LIMIT 1");
  s.bindAll(userId, purpose, since);
  return s.step();
}

std::string AuthStore::createResetToken(const std::string& userId, std::int64_t lifetime,
                                        std::int64_t now) {
  auto token = randomHex(32);
  auto guard = db_.lock();
  db_.prepare("INSERT INTO reset_tokens (token_hash, user_id, expires_at) VALUES (?,?,?)")
      .bindAll(digest(token), userId, now + lifetime)
      .run();
  return token;
}

std::optional<std::string> AuthStore::consumeResetToken(const std::string& token,
                                                        std::int64_t now) {
  std::optional<std::string> userId;
  db_.transaction([&] {
    auto s =
        db_.prepare("SELECT user_id, expires_at, used_at FROM reset_tokens WHERE token_hash = ?");
    s.bind(1, digest(token));
    // The row must exist before its columns are read, so step() comes first. Unknown, used and
    // expired tokens all give the same empty result.
    if (!s.step() || !s.isNull(2) || s.integer(1) <= now) return;
    userId = s.text(0);
    db_.prepare("UPDATE reset_tokens SET used_at = ? WHERE token_hash = ?")
        .bindAll(now, digest(token))
        .run();
  });
  return userId;
}

// A new setup token closes the user's earlier unused ones, so the latest is the one that works.
std::string AuthStore::createSetupToken(const std::string& userId, std::int64_t lifetime,
                                        std::int64_t now) {
  auto token = randomHex(32);
  db_.transaction([&] {
    db_.prepare("UPDATE setup_tokens SET used_at = ? WHERE user_id = ? AND used_at IS NULL")
        .bindAll(now, userId)
        .run();
    db_.prepare("INSERT INTO setup_tokens (token_hash, user_id, expires_at) VALUES (?,?,?)")
        .bindAll(digest(token), userId, now + lifetime)
        .run();
  });
  return token;
}

// Looks without spending, so it can be called repeatedly before consumeSetupToken(). Unknown and
// used tokens give the default result; an expired one still names its user.
AuthStore::SetupCheck AuthStore::checkSetupToken(const std::string& token, std::int64_t now) {
  auto guard = db_.read();
  auto s =
      db_.prepare("SELECT user_id, expires_at, used_at FROM setup_tokens WHERE token_hash = ?");
  s.bind(1, digest(token));
  if (!s.step() || !s.isNull(2)) return {};
  return {s.integer(1) <= now ? SetupCheck::Expired : SetupCheck::Valid, s.text(0)};
}

// Repeats the tests of checkSetupToken() inside the transaction, because the token may have
// expired or been spent since that call.
std::optional<std::string> AuthStore::consumeSetupToken(const std::string& token,
                                                        std::int64_t now) {
  std::optional<std::string> userId;
  db_.transaction([&] {
    auto s =
        db_.prepare("SELECT user_id, expires_at, used_at FROM setup_tokens WHERE token_hash = ?");
    s.bind(1, digest(token));
    if (!s.step() || !s.isNull(2) || s.integer(1) <= now) return;
    userId = s.text(0);
    db_.prepare("UPDATE setup_tokens SET used_at = ? WHERE token_hash = ?")
        .bindAll(now, digest(token))
        .run();
  });
  return userId;
}

}  // namespace halvora::service
