// Clinics that sign themselves up: the e-mail check before an account exists, and the one
// write that creates the organisation, its clinic and its administrator together.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "storage/database.hpp"

namespace halvora::service {

class RegistrationStore {
 public:
  RegistrationStore(Database& db, std::string digestKey) : db_(db), key_(std::move(digestKey)) {}

  // A fresh code for the address (lower case). It replaces the address's earlier code, and an
  // earlier passed check with it: a new code means the address is being proved again.
  std::string createCode(const std::string& email, std::int64_t lifetimeSeconds, std::int64_t now);

  enum class CodeCheck { Ok, Wrong, Expired, Missing };
  // Each wrong guess counts against the code; after `maxAttempts` it is dead. A right one marks
  // the address verified now and spends the code.
  CodeCheck verify(const std::string& email, const std::string& code, int maxAttempts,
                   std::int64_t now);

  struct NewClinic {
    std::string adminName, email, phone, passwordHash;
    std::string clinicName, city, state;
    std::optional<std::string> district, taluka;
    std::optional<std::string> referralCodeId, referralSource;
    std::string timeZone;
  };
  enum class Outcome { Registered, Unverified, EmailTaken, PhoneTaken };
  struct Result {
    Outcome outcome = Outcome::Unverified;
    std::string userId;
  };
  // In one transaction: refuses unless the address passed its check at or after
  // `verifiedSince`, or when its e-mail or phone already has an account; otherwise creates the
  // organisation, the clinic and the administrator (onboarding not yet complete) and spends the
  // check. A refusal or a failure writes nothing.
  Result registerClinic(const NewClinic& clinic, std::int64_t verifiedSince, std::int64_t now);

 private:
  std::string digest(const std::string& email, const std::string& code) const;
  Database& db_;
  std::string key_;
};

}  // namespace halvora::service
