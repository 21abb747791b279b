// Organisations, clinics, pharma companies and users: the tenants and accounts every area
// builds on.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "storage/database.hpp"

namespace halvora::service {

inline constexpr const char* kRoles[] = {"doctor",     "staff",      "admin",     "pharma_admin",
                                         "pharma_rep", "superadmin", "marketing", "support"};
bool isKnownRole(std::string_view role);

struct User {
  std::string id;
  std::string name;
  std::string email;
  std::optional<std::string> phone;
  std::string role;
  std::string passwordHash;
  std::optional<std::string> clinicId;
  std::optional<std::string> orgId;
  std::optional<std::string> pharmaId;  // the user's own company, else their clinic's sponsor
  bool pharmaSponsored = false;
  bool mustChangePassword = false;
  std::optional<bool> onboardingComplete;
  std::optional<std::string> profilePhotoUrl;
  bool isActive = true;
  bool removed = false;  // kept only for the records that name them
};

// The user record as the front end reads it (never the hash).
nlohmann::json userRecord(const User& user);

struct NewUser {
  std::string name;
  std::string email;
  std::optional<std::string> phone;
  std::string role;
  std::string passwordHash;
  std::optional<std::string> clinicId;
  std::optional<std::string> orgId;
  std::optional<std::string> pharmaId;
  bool mustChangePassword = false;
  std::optional<bool> onboardingComplete;
};

class UserStore {
 public:
  explicit UserStore(Database& db) : db_(db) {}

  std::optional<User> findById(const std::string& id);
  std::optional<User> findByEmail(const std::string& email);
  std::optional<User> findByPhone(const std::string& phone);

  std::string createOrganisation(const std::string& name, const std::string& city,
                                 const std::string& state);
  std::string createClinic(const std::string& orgId, const std::string& name,
                           const std::string& city, const std::string& state,
                           const std::string& timeZone);
  std::string createPharmaCompany(const std::string& name);
  std::string createUser(const NewUser& user);

  void setPassword(const std::string& userId, const std::string& hash, bool mustChange);
  void setRole(const std::string& userId, const std::string& role);
  void setActive(const std::string& userId, bool active);
  void setOnboardingComplete(const std::string& userId, bool complete);
  // The user's own details as their settings save them. Throws when the e-mail or phone is
  // another account's (the unique indexes decide, so two saves cannot both take one).
  void setOwnDetails(const std::string& userId, const std::string& name, const std::string& email,
                     const std::optional<std::string>& phone,
                     const std::optional<std::string>& profilePhotoUrl);
  // A clinic's users, removed ones left out, by name.
  std::vector<User> clinicUsers(const std::string& clinicId);
  // Active administrators of the clinic.
  int activeAdmins(const std::string& clinicId);
  // Deactivate or remove a user of the clinic unless that would leave it without an active
  // administrator; false when refused. The check and the change are one statement, so
  // concurrent changes cannot each pass the check.
  bool deactivateKeepingAnAdmin(const std::string& userId, const std::string& clinicId);
  bool markRemovedKeepingAnAdmin(const std::string& userId, const std::string& clinicId,
                                 std::int64_t now);
  // Marks the user removed and inactive, and frees their e-mail and phone (the names they
  // signed in with) for a new account; the name stays on the records.
  void markRemoved(const std::string& userId, std::int64_t now);
  std::optional<std::string> orgOfClinic(const std::string& clinicId);
  // The clinic an active organisation's public kiosk address stands for: its first clinic.
  std::optional<std::string> kioskClinicOf(const std::string& orgId);

 private:
  std::optional<User> findWhere(const char* condition, const std::string& value);
  Database& db_;
};

// Normalises a sign-in identifier: e-mail addresses are trimmed; a phone written with blanks,
// dashes, "+91" or a leading 0 becomes its 10 digits. Returns {isPhone, normalised}.
std::pair<bool, std::string> normaliseIdentifier(std::string_view identifier);

}  // namespace halvora::service
