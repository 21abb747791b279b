// Organisations, managed by the service's operators.
//
//   GET    /api/orgs?search=               -> [{id, name, city, state, isActive, createdAt}]
//   POST   /api/orgs                       {name, address, city, state, pincode, phone, email,
//                                           adminName?, adminEmail?, adminPassword?} -> 201 {id}
//   GET    /api/orgs/:id                   -> the first clinic's record, with the organisation's
//                                             id, isActive and createdAt
//   PATCH  /api/orgs/:id                   {clinic record fields} -> the record
//   PATCH  /api/orgs/:id/status            {isActive} -> {id, isActive}
//   GET    /api/orgs/:id/users             -> [{id, name, email, role, isActive,
//                                               mustChangePassword}]
//   POST   /api/orgs/:id/users/invite      {name, email, password, role} -> 201 {id}
//   GET    /api/orgs/:id/delete-precheck   -> {users, patients, consultations, queueEntries}
//   DELETE /api/orgs/:id                   -> {message}
// Accounts made here carry the temporary password the operator typed; the user replaces it at
// the first sign-in. An organisation switched off stops every one of its users at once.
#include <algorithm>
#include <filesystem>

#include "crypto/passwords.hpp"
#include "http/json_body.hpp"
#include "routes/clinic_caller.hpp"
#include "routes/clinic_fields.hpp"
#include "routes/operator_caller.hpp"
#include "storage/clinic_time.hpp"
#include "storage/clinics.hpp"
#include "storage/orgs.hpp"

namespace halvora::service {

namespace {

constexpr std::size_t kMaxName = 100;
constexpr std::size_t kMaxEmail = 254;
constexpr std::size_t kMaxSearch = 200;
constexpr const char* kOrgRoles[] = {"admin", "doctor", "staff"};

OrgSummary requireOrg(App& app, const std::string& orgId) {
  auto org = OrgStore(app.db()).find(orgId);
  if (!org) throw ApiError{404, "Organization not found", "NOT_FOUND", {}};
  return *org;
}

nlohmann::json summaryJson(const OrgSummary& o) {
  return {{"id", o.id},
          {"name", o.name},
          {"city", o.city},
          {"state", o.state},
          {"isActive", o.isActive},
          {"createdAt", isoTimestamp(o.createdAt * 1000)}};
}

nlohmann::json orgRecord(App& app, const OrgSummary& org) {
  nlohmann::json record = nlohmann::json::object();
  if (org.clinicId)
    record = ClinicStore(app.db()).record(*org.clinicId).value_or(nlohmann::json::object());
  else
    record = {{"name", org.name}, {"city", org.city}, {"state", org.state}};
  if (org.clinicId) record["clinicId"] = *org.clinicId;
  record["id"] = org.id;
  record["isActive"] = org.isActive;
  record["createdAt"] = isoTimestamp(org.createdAt * 1000);
  return record;
}

struct NewAccount {
  std::string name, email, password;
};

// A temporary password typed by an operator: the user must replace it at the first sign-in.
void checkTemporaryPassword(const std::string& password) {
  if (password.size() < 6) invalidField("Password must be at least 6 characters");
  if (password.size() > 128) invalidField("Password must be at most 128 characters");
}

NewAccount checkedAccount(const std::string& name, const std::string& email,
                          const std::string& password) {
  NewAccount a{trimBlanks(name), trimBlanks(email), password};
  if (a.name.empty() || a.name.size() > kMaxName) invalidField("Enter the user's full name");
  if (a.email.size() > kMaxEmail || !isEmailAddress(a.email))
    invalidField("Enter a valid email address");
  checkTemporaryPassword(a.password);
  return a;
}

[[noreturn]] void emailTaken() {
  throw ApiError{409, "A user with this email already exists", "EMAIL_TAKEN", {}};
}

// Creates an account with the operator's temporary password. Throws 409 when the e-mail is
// taken (the unique index decides, so a race cannot make two).
std::string createAccount(App& app, const NewAccount& a, const std::string& role,
                          const std::optional<std::string>& clinicId,
                          const std::optional<std::string>& orgId, const std::string& hash) {
  if (app.users().findByEmail(a.email)) emailTaken();
  NewUser u{a.name, a.email, std::nullopt, role, hash, clinicId, orgId, std::nullopt, true, true};
  try {
    return app.users().createUser(u);
  } catch (const std::exception&) {
    emailTaken();
  }
}

Response list(App& app, Request& req) {
  requireOperator(app, req);
  auto search = req.queryValue("search");
  if (search && search->empty()) search.reset();
  if (search && search->size() > kMaxSearch) invalidField("The search text is too long");
  auto out = nlohmann::json::array();
  for (const auto& o : OrgStore(app.db()).list(search)) out.push_back(summaryJson(o));
  return Response::json(200, out);
}

Response create(App& app, Request& req) {
  requireOperator(app, req);
  auto body = parseJsonObject(req.body);
  using F = ClinicField;
  // Every field of the form is required, and each is checked as the clinic's own page checks it.
  for (const char* field : {"name", "address", "city", "state", "pincode", "phone", "email"})
    if (!body.contains(field) || !body[field].is_string() ||
        trimBlanks(body[field].get<std::string>()).empty())
      invalidField(std::string("The field ") + field + " is required");
  auto changes =
      clinicChanges(body, {F::Name, F::Address, F::City, F::State, F::Pincode, F::Phone, F::Email});

  auto adminName = optionalString(body, "adminName"), adminEmail = optionalString(body, "adminEmail"),
       adminPassword = optionalString(body, "adminPassword");
  int given = int(adminName.has_value()) + int(adminEmail.has_value()) +
              int(adminPassword.has_value());
  if (given != 0 && given != 3)
    invalidField("Please fill all admin fields or leave them all empty");
  std::optional<NewAccount> admin;
  std::string hash;
  if (given == 3) {
    admin = checkedAccount(*adminName, *adminEmail, *adminPassword);
    if (app.users().findByEmail(admin->email)) emailTaken();
    hash = hashPassword(admin->password);  // before the transaction: hashing is slow
  }

  std::string orgId, clinicId;
  // One transaction: an e-mail taken in the meantime leaves no organisation behind.
  app.db().transaction([&] {
    auto text = [&](const char* f) { return trimBlanks(body[f].get<std::string>()); };
    orgId = app.users().createOrganisation(text("name"), text("city"), text("state"));
    clinicId = app.users().createClinic(orgId, text("name"), text("city"), text("state"),
                                        app.settings().timeZone);
    ClinicStore(app.db()).update(clinicId, changes);
    if (admin) createAccount(app, *admin, "admin", clinicId, orgId, hash);
  });
  return Response::json(201, {{"id", orgId}});
}

Response read(App& app, Request& req) {
  requireOperator(app, req);
  return Response::json(200, orgRecord(app, requireOrg(app, req.params["id"])));
}

Response update(App& app, Request& req) {
  requireOperator(app, req);
  auto org = requireOrg(app, req.params["id"]);
  auto body = parseJsonObject(req.body);
  using F = ClinicField;
  auto changes = clinicChanges(
      body, {F::Name, F::Address, F::City, F::State, F::Pincode, F::Phone, F::Email,
             F::ConsultationFee, F::Language, F::AnnouncementLanguage, F::PrescriptionLanguage,
             F::VoiceGender, F::KioskEnabled, F::AnnouncementsEnabled});
  if (!org.clinicId) throw ApiError{409, "This organization has no clinic", "NO_CLINIC", {}};
  // The list reads the organisation's copy of the names, the clinic's pages their own: both
  // change together or not at all.
  app.db().transaction([&] {
    saveAndPublish(app, *org.clinicId, changes);
    auto record = ClinicStore(app.db()).record(*org.clinicId).value_or(nlohmann::json::object());
    auto text = [&](const char* f) {
      auto it = record.find(f);
      return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    OrgStore(app.db()).setNames(org.id, text("name"), text("city"), text("state"));
  });
  return Response::json(200, orgRecord(app, requireOrg(app, org.id)));
}

Response setStatus(App& app, Request& req) {
  requireOperator(app, req);
  auto org = requireOrg(app, req.params["id"]);
  auto body = parseJsonObject(req.body);
  auto active = optionalBool(body, "isActive");
  if (!active) invalidField("isActive must be true or false");
  OrgStore(app.db()).setActive(org.id, *active);
  // Its users' screens close now; their renewals and calls are refused from here on.
  if (!*active) app.sweepLiveConnections();
  return Response::json(200, {{"id", org.id}, {"isActive", *active}});
}

Response users(App& app, Request& req) {
  requireOperator(app, req);
  auto org = requireOrg(app, req.params["id"]);
  auto out = nlohmann::json::array();
  for (const auto& u : app.users().orgUsers(org.id))
    out.push_back({{"id", u.id},
                   {"name", u.name},
                   {"email", u.email},
                   {"role", u.role},
                   {"isActive", u.isActive},
                   {"mustChangePassword", u.mustChangePassword}});
  return Response::json(200, out);
}

Response invite(App& app, Request& req) {
  requireOperator(app, req);
  auto org = requireOrg(app, req.params["id"]);
  auto body = parseJsonObject(req.body);
  auto role = requireString(body, "role");
  if (std::find(std::begin(kOrgRoles), std::end(kOrgRoles), role) == std::end(kOrgRoles))
    invalidField("Choose admin, doctor or staff");
  auto account = checkedAccount(requireString(body, "name"), requireString(body, "email"),
                                requireString(body, "password"));
  if (!org.clinicId) throw ApiError{409, "This organization has no clinic", "NO_CLINIC", {}};
  if (app.users().findByEmail(account.email)) emailTaken();
  auto id = createAccount(app, account, role, org.clinicId, org.id, hashPassword(account.password));
  app.hub().publish("clinic:" + *org.clinicId, "usersUpdated", {{"clinicId", *org.clinicId}});
  return Response::json(201, {{"id", id}});
}

Response precheck(App& app, Request& req) {
  requireOperator(app, req);
  auto org = requireOrg(app, req.params["id"]);
  auto s = OrgStore(app.db()).deletionSummary(org.id);
  return Response::json(200, {{"users", s.users},
                              {"patients", s.patients},
                              {"consultations", s.consultations},
                              {"queueEntries", s.queueEntries}});
}

Response remove(App& app, Request& req) {
  requireOperator(app, req);
  auto org = requireOrg(app, req.params["id"]);
  OrgStore orgs(app.db());
  auto clinics = orgs.clinicsOf(org.id);
  orgs.remove(org.id);
  // The uploaded reports' files go after the rows: a failed deletion keeps both.
  for (const auto& clinicId : clinics) {
    std::error_code ec;
    std::filesystem::remove_all(app.settings().dataDir / "reports" / clinicId, ec);
  }
  app.sweepLiveConnections();
  return Response::json(200, {{"message", "Organization deleted"}});
}

}  // namespace

void registerOrgRoutes(App& app) {
  auto& r = app.router();
  auto bind = [&app](Response (*f)(App&, Request&)) {
    return [&app, f](Request& req) { return f(app, req); };
  };
  r.add("GET", "/api/orgs", bind(list));
  r.add("POST", "/api/orgs", bind(create));
  r.add("GET", "/api/orgs/:id", bind(read));
  r.add("PATCH", "/api/orgs/:id", bind(update));
  r.add("DELETE", "/api/orgs/:id", bind(remove));
  r.add("PATCH", "/api/orgs/:id/status", bind(setStatus));
  r.add("GET", "/api/orgs/:id/users", bind(users));
  r.add("POST", "/api/orgs/:id/users/invite", bind(invite));
  r.add("GET", "/api/orgs/:id/delete-precheck", bind(precheck));
}

}  // namespace halvora::service
