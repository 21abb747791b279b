// The clinic's team, managed by its administrators.
//
//   GET    /api/users                 -> [{id, name, email, phone?, role, isActive,
//                                          mustChangePassword, ...}]
//   POST   /api/users/invite          {name, email, phone?, role} -> 201 {id}
//   POST   /api/auth/invite           the same, as the onboarding's team step calls it
//   PATCH  /api/users/:id/status      {isActive} -> {id, isActive}
//   POST   /api/auth/reset-password   {userId, newPassword} -> {message}
//   DELETE /api/users/:id             -> {message}
// Every change publishes "usersUpdated" to the clinic. A user of another clinic, or one already
// removed, is not found. The clinic always keeps one active administrator.
#include "crypto/passwords.hpp"
#include "crypto/random.hpp"
#include "http/json_body.hpp"
#include "routes/clinic_caller.hpp"
#include "routes/invitations.hpp"

namespace halvora::service {

namespace {

constexpr std::size_t kMaxName = 100;
constexpr std::size_t kMaxEmail = 254;
// A temporary password is changed at the next sign-in, so the page's shorter minimum holds.
constexpr std::size_t kMinTemporaryPassword = 6;
constexpr std::size_t kMaxPassword = 128;

// Roles a clinic administrator may give: the clinic's own. Platform roles are the operators'.
constexpr const char* kClinicRoles[] = {"doctor", "staff", "admin"};

ClinicCaller requireAdmin(App& app, const Request& req) {
  auto caller = requireClinicCaller(app, req);
  if (caller.user.role != "admin")
    throw ApiError{403, "Only the clinic administrator can manage the team", "FORBIDDEN", {}};
  return caller;
}

// The user named in the path (or body), if they belong to the caller's clinic.
User clinicMember(App& app, const ClinicCaller& caller, const std::string& userId) {
  auto user = app.users().findById(userId);
  if (!user || user->removed || user->clinicId != caller.clinicId)
    throw ApiError{404, "User not found", "NOT_FOUND", {}};
  return *user;
}

[[noreturn]] void refuseLastAdmin(const char* action) {
  throw ApiError{409,
                 std::string("You cannot ") + action +
                     " the clinic's only active administrator. Add or activate another "
                     "administrator first.",
                 "LAST_ADMIN",
                 {}};
}

void publishUsers(App& app, const ClinicCaller& caller) {
  app.hub().publish("clinic:" + caller.clinicId, "usersUpdated", {{"clinicId", caller.clinicId}});
}

Response list(App& app, Request& req) {
  auto caller = requireAdmin(app, req);
  auto users = nlohmann::json::array();
  for (const auto& u : app.users().clinicUsers(caller.clinicId)) {
    auto record = userRecord(u);
    record["isActive"] = u.isActive;
    users.push_back(std::move(record));
  }
  return Response::json(200, users);
}

Response invite(App& app, Request& req) {
  auto caller = requireAdmin(app, req);
  auto body = parseJsonObject(req.body);
  auto name = trimBlanks(requireString(body, "name"));
  auto email = trimBlanks(requireString(body, "email"));
  auto role = requireString(body, "role");
  if (std::find(std::begin(kClinicRoles), std::end(kClinicRoles), role) == std::end(kClinicRoles))
    throw ApiError{403, "You can invite doctors, staff and administrators only", "FORBIDDEN", {}};
  if (name.empty() || name.size() > kMaxName) invalidField("Enter the user's full name");
  if (email.size() > kMaxEmail || !isEmailAddress(email))
    invalidField("Enter a valid email address");
  // Phones are stored as sign-in compares them, so "+91 98765 43210" signs in and is unique.
  std::optional<std::string> phone;
  if (auto typed = optionalString(body, "phone"); typed && !trimBlanks(*typed).empty()) {
    auto [isPhone, digits] = normaliseIdentifier(*typed);
    if (!isPhone || !isIndianMobile(digits)) invalidField("Enter a valid 10-digit mobile number");
    phone = digits;
  }
  if (app.users().findByEmail(email))
    throw ApiError{409, "A user with this email already exists", "EMAIL_TAKEN", {}};
  if (phone && app.users().findByPhone(*phone))
    throw ApiError{409, "A user with this mobile number already exists", "PHONE_TAKEN", {}};

  // The invitee chooses a password through the set-up link; until then none will do. They
  // join a clinic that is already set up, so they never pass through its onboarding.
  NewUser u{name,         email,        phone, role, hashPassword(randomHex(32)), caller.clinicId,
            std::nullopt, std::nullopt, true,  true};
  u.orgId = app.users().orgOfClinic(caller.clinicId);
  std::string id;
  try {
    id = app.users().createUser(u);
  } catch (const std::exception&) {
    // Another invite with the same e-mail or phone won the race.
    throw ApiError{409, "A user with this email or mobile number already exists", "USER_TAKEN", {}};
  }
  sendSetupInvitation(
      app, req,
      {id, email, name, app.practice().clinicHeader(caller.clinicId).name, caller.user.name});
  publishUsers(app, caller);
  return Response::json(201, {{"id", id}});
}

Response setStatus(App& app, Request& req) {
  auto caller = requireAdmin(app, req);
  auto user = clinicMember(app, caller, req.params["id"]);
  auto body = parseJsonObject(req.body);
  auto active = optionalBool(body, "isActive");
  if (!active) invalidField("isActive must be true or false");
  // The last-administrator check and the change are one statement: two administrators
  // deactivating each other at the same moment cannot both succeed.
  if (*active)
    app.users().setActive(user.id, true);
  else if (!app.users().deactivateKeepingAnAdmin(user.id, caller.clinicId))
    refuseLastAdmin("deactivate");
  if (!*active) endAllSessions(app, user.id);
  publishUsers(app, caller);
  return Response::json(200, {{"id", user.id}, {"isActive", *active}});
}

Response resetPassword(App& app, Request& req) {
  auto caller = requireAdmin(app, req);
  auto body = parseJsonObject(req.body);
  auto user = clinicMember(app, caller, requireString(body, "userId"));
  auto password = requireString(body, "newPassword");
  // A temporary password takes no proof of the old one: an administrator's own goes through
  // the password change, so a token taken from their screen cannot take the account.
  if (user.id == caller.user.id)
    throw ApiError{403,
                   "Change your own password from your account's Change Password page",
                   "OWN_PASSWORD",
                   {}};
  if (password.size() < kMinTemporaryPassword)
    invalidField("Password must be at least 6 characters");
  if (password.size() > kMaxPassword) invalidField("Password must be at most 128 characters");
  app.users().setPassword(user.id, hashPassword(password), true);
  // An invitation still open would set another password behind the administrator's back.
  app.authStore().voidSetupTokens(user.id, app.now());
  endAllSessions(app, user.id);
  publishUsers(app, caller);
  return Response::json(200, {{"message", "Password reset"}});
}

Response removeUser(App& app, Request& req) {
  auto caller = requireAdmin(app, req);
  auto user = clinicMember(app, caller, req.params["id"]);
  // Consultations, queue entries and payments keep naming the user, so the account stays.
  if (!app.users().markRemovedKeepingAnAdmin(user.id, caller.clinicId, app.now()))
    refuseLastAdmin("remove");
  endAllSessions(app, user.id);
  publishUsers(app, caller);
  return Response::json(200, {{"message", "User removed"}});
}

}  // namespace

void registerUserRoutes(App& app) {
  auto& r = app.router();
  auto bind = [&app](Response (*f)(App&, Request&)) {
    return [&app, f](Request& req) { return f(app, req); };
  };
  r.add("GET", "/api/users", bind(list));
  r.add("POST", "/api/users/invite", bind(invite));
  r.add("POST", "/api/auth/invite", bind(invite));
  r.add("POST", "/api/auth/reset-password", bind(resetPassword));
  r.add("PATCH", "/api/users/:id/status", bind(setStatus));
  r.add("DELETE", "/api/users/:id", bind(removeUser));
}

}  // namespace halvora::service
