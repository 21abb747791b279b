// Sign-in state: refresh-token chains, one-time codes and password-reset tokens. Only keyed
// digests of the secrets are stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "storage/database.hpp"

namespace halvora::service {

class AuthStore {
 public:
  AuthStore(Database& db, std::string digestKey) : db_(db), key_(std::move(digestKey)) {}

  // A new refresh token; an empty family starts a new chain (a sign-in).
  std::string issueRefresh(const std::string& userId, const std::string& role, std::string familyId,
                           std::int64_t lifetimeSeconds, std::int64_t now);

  // The same, for a chain that ends at `expiresAt` (a chain's end is fixed at sign-in: renewals
  // never push it back).
  std::string issueRefreshUntil(const std::string& userId, const std::string& role,
                                const std::string& familyId, std::int64_t expiresAt,
                                std::int64_t now);
  // The chain a refresh token belongs to, if the token is known.
  std::optional<std::string> familyOf(const std::string& token);
  // Revokes the user's chains but one (the one that changed the password goes on).
  void revokeOthersForUser(const std::string& userId, const std::string& keepFamilyId,
                           std::int64_t now);

  struct Rotation {
    enum Kind { Ok, Invalid, Reused } kind = Invalid;
    std::string userId;
    std::string role;  // the role the chain was signed in with
    std::string familyId;
    std::int64_t expiresAt = 0;  // when the chain ends
  };
  // Marks the token used. A token already used is accepted again within `graceSeconds` of its
  // first use (two windows sharing one cookie may renew at the same moment); later reuse is
  // taken as theft and revokes the whole chain.
  Rotation rotate(const std::string& token, std::int64_t graceSeconds, std::int64_t now);
  void revokeFamily(const std::string& familyId, std::int64_t now);
  void revokeToken(const std::string& token, std::int64_t now);  // and its chain
  void revokeAllForUser(const std::string& userId, std::int64_t now);

  // A fresh code replaces the user's earlier unused codes of the same purpose.
  std::string createCode(const std::string& userId, const std::string& purpose,
                         std::int64_t lifetimeSeconds, std::int64_t now);
  enum class CodeCheck { Ok, Wrong, Expired, Missing };
  // Each wrong guess counts; after `maxAttempts` the code is dead.
  CodeCheck useCode(const std::string& userId, const std::string& purpose, const std::string& code,
                    int maxAttempts, std::int64_t now);
  // Whether a code of this purpose was issued since `since` and not yet used.
  bool hasOpenChallenge(const std::string& userId, const std::string& purpose, std::int64_t since);

  std::string createResetToken(const std::string& userId, std::int64_t lifetimeSeconds,
                               std::int64_t now);
  // Single use: the user id on success.
  std::optional<std::string> consumeResetToken(const std::string& token, std::int64_t now);

  // Account set-up links of invited users. A new link ends the user's earlier unused ones.
  std::string createSetupToken(const std::string& userId, std::int64_t lifetimeSeconds,
                               std::int64_t now);
  struct SetupCheck {
    enum Kind { Valid, Expired, Invalid } kind = Invalid;  // used or unknown links are invalid
    std::string userId;
  };
  SetupCheck checkSetupToken(const std::string& token, std::int64_t now);
  // Single use: the user id when the link was valid, and it is spent now.
  std::optional<std::string> consumeSetupToken(const std::string& token, std::int64_t now);
  // Spends every open set-up link of the user (their password was set another way).
  void voidSetupTokens(const std::string& userId, std::int64_t now);

 private:
  std::string digest(std::string_view value) const;
  Database& db_;
  std::string key_;
};

}  // namespace halvora::service
