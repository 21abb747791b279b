/*
 * Reads and writes the tenants and accounts: organisations, their clinics, pharma companies and
 * users. The finders and clinicUsers share one joined select, whose rows readUser turns into a
 * User; userRecord turns a User into JSON without the password hash. New ids are made here and
 * returned, so a caller creates the organisation first, then a clinic with its id, then the users
 * that refer to them. Removing a user keeps the row and marks it with removed_at.
 * normaliseIdentifier touches no table and only sorts typed text into phone or other.
 */
#include "storage/users.hpp"

#include <algorithm>
#include <cctype>

#include "crypto/random.hpp"
#include "crypto/tokens.hpp"

namespace halvora::service {

bool isKnownRole(std::string_view role) {
  return std::find(std::begin(kRoles), std::end(kRoles), role) != std::end(kRoles);
}

// Unset fields come out in two ways: profilePhotoUrl is always present and null when unset, while
// phone, the three tenant ids and onboardingComplete are left out. A missing onboardingComplete
// therefore differs from false.
nlohmann::json userRecord(const User& u) {
  auto opt = [](const std::optional<std::string>& v) -> nlohmann::json {
    return v ? nlohmann::json(*v) : nlohmann::json();
  };
  nlohmann::json j = {
      {"id", u.id},
      {"name", u.name},
      {"email", u.email},
      {"role", u.role},
      {"pharmaSponsored", u.pharmaSponsored},
      {"mustChangePassword", u.mustChangePassword},
      {"profilePhotoUrl", opt(u.profilePhotoUrl)},
  };
  if (u.phone) j["phone"] = *u.phone;
  if (u.clinicId) j["clinicId"] = *u.clinicId;
  if (u.orgId) j["orgId"] = *u.orgId;
  if (u.pharmaId) j["pharmaId"] = *u.pharmaId;
  if (u.onboardingComplete) j["onboardingComplete"] = *u.onboardingComplete;
  return j;
}

namespace {
// readUser reads these columns by position, so the two change together. The LEFT JOIN keeps users
// who have no clinic; for them c.pharma_id is null.
constexpr const char* kSelectUser =
    "SELECT u.id, u.name, u.email, u.phone, u.role, u.password_hash, u.clinic_id, u.org_id, "
    "u.pharma_id, c.pharma_id, u.must_change_password, u.onboarding_complete, "
    "u.profile_photo_url, u.is_active, u.removed_at FROM users u LEFT JOIN clinics c ON c.id = "
    "u.clinic_id ";

User readUser(Statement& s) {
  User u;
  u.id = s.text(0);
  u.name = s.text(1);
  u.email = s.text(2);
  u.phone = s.optionalText(3);
  u.role = s.text(4);
  u.passwordHash = s.text(5);
  u.clinicId = s.optionalText(6);
  u.orgId = s.optionalText(7);
  auto own = s.optionalText(8);
  auto sponsor = s.optionalText(9);
  // The user's own company wins over the clinic's sponsor. pharmaSponsored looks at the sponsor
  // alone, so a user with company A in a clinic sponsored by B gets pharmaId A and pharmaSponsored
  // true.
  u.pharmaId = own ? own : sponsor;
  u.pharmaSponsored = sponsor.has_value();
  u.mustChangePassword = s.integer(10) != 0;
  if (auto o = s.optionalInteger(11)) u.onboardingComplete = *o != 0;
  u.profilePhotoUrl = s.optionalText(12);
  u.isActive = s.integer(13) != 0;
  u.removed = !s.isNull(14);
  return u;
}
}  // namespace

// condition is pasted into the SQL, so it must be a literal from this class; the value itself is
// bound as ?1. Inactive and removed users are returned too, so callers have to look at isActive
// and removed.
std::optional<User> UserStore::findWhere(const char* condition, const std::string& value) {
  auto guard = db_.read();
  auto s = db_.prepare(std::string(kSelectUser) + condition);
  s.bind(1, value);
  if (!s.step()) return std::nullopt;
  return readUser(s);
}

std::optional<User> UserStore::findById(const std::string& id) {
  return findWhere("WHERE u.id = ?1", id);
}
std::optional<User> UserStore::findByEmail(const std::string& email) {
  // NOCASE folds only the ASCII letters, so "Ana@" finds "ana@".
  return findWhere("WHERE u.email = ?1 COLLATE NOCASE", email);
}
std::optional<User> UserStore::findByPhone(const std::string& phone) {
  return findWhere("WHERE u.phone = ?1", phone);
}

std::string UserStore::createOrganisation(const std::string& name, const std::string& city,
                                          const std::string& state) {
  auto id = randomHex(12);
  auto guard = db_.lock();
  db_.prepare("INSERT INTO organisations (id, name, city, state, created_at) VALUES (?,?,?,?,?)")
      .bindAll(id, name, city, state, unixNow())
      .run();
  return id;
}

// orgId is the id that createOrganisation returned.
std::string UserStore::createClinic(const std::string& orgId, const std::string& name,
                                    const std::string& city, const std::string& state,
                                    const std::string& timeZone) {
  auto id = randomHex(12);
  auto guard = db_.lock();
  db_.prepare(
         "INSERT INTO clinics (id, org_id, name, city, state, time_zone, created_at) "
         "VALUES (?,?,?,?,?,?,?)")
      .bindAll(id, orgId, name, city, state, timeZone, unixNow())
      .run();
  return id;
}

std::string UserStore::createPharmaCompany(const std::string& name) {
  auto id = randomHex(12);
  auto guard = db_.lock();
  db_.prepare("INSERT INTO pharma_companies (id, name, created_at) VALUES (?,?,?)")
      .bindAll(id, name, unixNow())
      .run();
  return id;
}

// onboarding_complete has three states: null when the caller left it unset, else 0 or 1. The bare
// ? marks are filled by position, so the arguments follow the column list exactly, with now given
// twice for created_at and updated_at.
std::string UserStore::createUser(const NewUser& u) {
  auto id = randomHex(12);
  auto now = unixNow();
  std::optional<std::int64_t> onboarding;
  if (u.onboardingComplete) onboarding = *u.onboardingComplete ? 1 : 0;
  auto guard = db_.lock();
  db_.prepare(
         "INSERT INTO users (id, name, email, phone, role, password_hash, clinic_id, org_id, "
         "pharma_id, must_change_password, onboarding_complete, created_at, updated_at) "
         "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)")
      .bindAll(id, u.name, u.email, u.phone, u.role, u.passwordHash, u.clinicId, u.orgId,
               u.pharmaId, u.mustChangePassword, onboarding, now, now)
      .run();
  return id;
}

void UserStore::setOnboardingComplete(const std::string& userId, bool complete) {
  auto guard = db_.lock();
  db_.prepare("UPDATE users SET onboarding_complete = ?, updated_at = ? WHERE id = ?")
      .bindAll(complete, unixNow(), userId)
      .run();
}

// Hash and must-change flag are written together, so a temporary password cannot be stored without
// its flag. The hash is made by the caller; nothing is hashed here.
void UserStore::setPassword(const std::string& userId, const std::string& hash, bool mustChange) {
  auto guard = db_.lock();
  db_.prepare(
         "UPDATE users SET password_hash = ?, must_change_password = ?, updated_at = ? "
         "WHERE id = ?")
      .bindAll(hash, mustChange, unixNow(), userId)
      .run();
}

void UserStore::setRole(const std::string& userId, const std::string& role) {
  auto guard = db_.lock();
  db_.prepare("UPDATE users SET role = ?, updated_at = ? WHERE id = ?")
      .bindAll(role, unixNow(), userId)
      .run();
}

// Changes the flag whatever the user's role. deactivateKeepingAnAdmin is the variant that refuses
// to take a clinic's last active administrator.
void UserStore::setActive(const std::string& userId, bool active) {
  auto guard = db_.lock();
  db_.prepare("UPDATE users SET is_active = ?, updated_at = ? WHERE id = ?")
      .bindAll(active, unixNow(), userId)
      .run();
}

// Overwrites all four details, so a caller keeping the phone or photo has to pass the present
// value; an empty optional clears it.
void UserStore::setOwnDetails(const std::string& userId, const std::string& name,
                              const std::string& email, const std::optional<std::string>& phone,
                              const std::optional<std::string>& profilePhotoUrl) {
  auto guard = db_.lock();
  db_.prepare(
         "UPDATE users SET name = ?1, email = ?2, phone = ?3, profile_photo_url = ?4, "
         "updated_at = ?5 WHERE id = ?6")
      .bindAll(name, email, phone, profilePhotoUrl, unixNow(), userId)
      .run();
}

// Inactive users are listed as well; only removed ones are left out. The id settles the order of
// equal names, so the list does not shuffle between calls.
std::vector<User> UserStore::clinicUsers(const std::string& clinicId) {
  auto guard = db_.read();
  auto s = db_.prepare(std::string(kSelectUser) +
                       "WHERE u.clinic_id = ?1 AND u.removed_at IS NULL ORDER BY u.name, u.id");
  s.bind(1, clinicId);
  std::vector<User> out;
  while (s.step()) out.push_back(readUser(s));
  return out;
}

// Uses the same three tests as kLeavesAnAdmin, so the two should change together. The number may
// be out of date once the guard is released, so it informs but does not protect a later change.
int UserStore::activeAdmins(const std::string& clinicId) {
  auto guard = db_.read();
  auto s = db_.prepare(
      "SELECT COUNT(*) FROM users WHERE clinic_id = ?1 AND role = 'admin' AND is_active = 1 AND "
      "removed_at IS NULL");
  s.bind(1, clinicId);
  s.step();
  return static_cast<int>(s.integer(0));
}

namespace {
// True for a row that may go without leaving its clinic (?2) with no active administrator; the
// user's id is ?1.
constexpr const char* kLeavesAnAdmin =
    "NOT (role = 'admin' AND is_active = 1 AND removed_at IS NULL AND NOT EXISTS ("
    "SELECT 1 FROM users o WHERE o.clinic_id = ?2 AND o.role = 'admin' AND o.is_active = 1 AND "
    "o.removed_at IS NULL AND o.id != ?1))";
}  // namespace

// clinicId must be the user's own clinic, as the other administrator is looked for there. With
// administrators A and B, the subquery for A finds B and the row changes; with A alone it finds
// nothing, the condition fails and the result is false. Staff pass at once. An unknown id also
// gives false.
bool UserStore::deactivateKeepingAnAdmin(const std::string& userId, const std::string& clinicId) {
  auto guard = db_.lock();
  auto s = db_.prepare(std::string("UPDATE users SET is_active = 0, updated_at = ?3 WHERE id = ?1 "
                                   "AND ") +
                       kLeavesAnAdmin);
  s.bindAll(userId, clinicId, unixNow()).run();
  return s.changes() > 0;
}

bool UserStore::markRemovedKeepingAnAdmin(const std::string& userId, const std::string& clinicId,
                                          std::int64_t now) {
  auto guard = db_.lock();
  auto s = db_.prepare(
      std::string("UPDATE users SET is_active = 0, removed_at = ?3, phone = NULL, "
                  "email = 'removed-' || id || '@removed.invalid', updated_at = ?3 WHERE id = ?1 "
                  "AND ") +
      kLeavesAnAdmin);
  s.bindAll(userId, clinicId, now).run();
  return s.changes() > 0;
}

void UserStore::markRemoved(const std::string& userId, std::int64_t now) {
  auto guard = db_.lock();
  // The e-mail column is unique and required: a removed user keeps an address that cannot be
  // anyone's, so the real one may be invited again.
  db_.prepare(
         "UPDATE users SET is_active = 0, removed_at = ?1, phone = NULL, "
         "email = 'removed-' || id || '@removed.invalid', updated_at = ?1 WHERE id = ?2")
      .bindAll(now, userId)
      .run();
}

std::optional<std::string> UserStore::orgOfClinic(const std::string& clinicId) {
  auto guard = db_.read();
  auto s = db_.prepare("SELECT org_id FROM clinics WHERE id = ?");
  s.bind(1, clinicId);
  if (!s.step()) return std::nullopt;
  return s.text(0);
}

// The join drops the clinics of an inactive organisation, so that case gives nothing, just like an
// organisation without clinics. rowid decides between clinics created at the same time, which
// keeps the answer stable.
std::optional<std::string> UserStore::kioskClinicOf(const std::string& orgId) {
  auto guard = db_.read();
  auto s = db_.prepare(
      "SELECT c.id FROM clinics c JOIN organisations o ON o.id = c.org_id "
      "WHERE c.org_id = ? AND o.is_active = 1 ORDER BY c.created_at, c.rowid LIMIT 1");
  s.bind(1, orgId);
  if (!s.step()) return std::nullopt;
  return s.text(0);
}

// Text counts as a phone when it is not empty after trimming and holds only digits, blanks, dashes
// and plus signs; a single other character makes it an e-mail, returned trimmed with its case
// kept.
std::pair<bool, std::string> normaliseIdentifier(std::string_view identifier) {
  std::string trimmed(identifier);
  auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  trimmed.erase(trimmed.begin(), std::find_if(trimmed.begin(), trimmed.end(), notSpace));
  // base() of the reverse search points just past the last character that is not a space, so this
  // erases only the trailing ones.
  trimmed.erase(std::find_if(trimmed.rbegin(), trimmed.rend(), notSpace).base(), trimmed.end());
  std::string digits;
  bool phoneLike = !trimmed.empty();
  for (char c : trimmed) {
    if (std::isdigit(static_cast<unsigned char>(c)))
      digits.push_back(c);
    else if (c != ' ' && c != '-' && c != '+')
      phoneLike = false;
  }
  if (phoneLike) {
    // "+91 90000 00000" gives the 12 digits 919000000000 and loses the 91; "09000000000" has 11
    // and loses the 0. Testing the length first keeps a 10-digit number that itself begins with 91
    // whole. Other lengths pass unchanged, so the result is not bound to have 10 digits.
    if (digits.size() == 12 && digits.rfind("91", 0) == 0) digits.erase(0, 2);
    if (digits.size() == 11 && digits.front() == '0') digits.erase(0, 1);
    return {true, digits};
  }
  return {false, trimmed};
}

}  // namespace halvora::service
