// A pharma partner's own workspace: its admin builds the field team, and both roles read the
// company's summary.
//
//   GET   /api/pharma/team                 -> [PharmaTeamMember]            (admin)
//   POST  /api/pharma/team                 {name, email, phone?, isTeamLead?,
//                                           territory?: {state, district?}} -> 201 {id}
//   PATCH /api/pharma/team/:id             {isActive} -> {id, isActive}
//   POST  /api/pharma/team/:id/targets     {quarter, targetRx, targetClinics, targetVisits}
//   GET   /api/pharma/dashboard            -> {company, stats}              (admin and reps)
// The company is always the caller's own; another partner's member is 404. Admin rows take no
// status change or target.
#include <regex>

#include "crypto/passwords.hpp"
#include "crypto/random.hpp"
#include "http/json_body.hpp"
#include "routes/clinic_caller.hpp"
#include "routes/invitations.hpp"
#include "routes/pharma_caller.hpp"

namespace halvora::service {

namespace {

// Inclusive upper bound for each of the three targets.
constexpr std::int64_t kMaxTarget = 1'000'000'000;

// The lookup is tied to the caller's own partner, so an id from another partner looks the same as
// one that does not exist.
PharmaMember teamMember(App& app, const PharmaCaller& caller, const std::string& id) {
  auto member = PharmaStore(app.db()).member(caller.pharmaId, id);
  if (!member) throw ApiError{404, "Team member not found", "NOT_FOUND", {}};
  return *member;
}

// Rows a status change or target may touch: representatives.
PharmaMember representative(App& app, const PharmaCaller& caller, const std::string& id) {
  // The partner check comes first: a foreign id gets 404 here and does not reach the role test,
  // whose 403 would confirm that the account exists.
  auto member = teamMember(app, caller, id);
  if (member.user.role != "pharma_rep")
    throw ApiError{403, "Admin accounts are managed by the platform's operators", "FORBIDDEN", {}};
  return member;
}

Response list(App& app, Request& req) {
  auto caller = requirePharmaAdmin(app, req);
  auto out = nlohmann::json::array();
  for (const auto& m : PharmaStore(app.db()).team(caller.pharmaId)) out.push_back(memberRecord(m));
  return Response::json(200, out);
}

// An absent or null territory means none was assigned. Once the object is given, state is required
// and district stays optional: {"district": "Pune"} alone is refused.
std::optional<Territory> readTerritory(const nlohmann::json& body) {
  auto it = body.find("territory");
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_object()) invalidField("territory must be an object");
  auto state = optionalText(*it, "state", 100);
  if (!state) invalidField("territory.state is required");
  return Territory{*state, optionalText(*it, "district", 100)};
}

Response invite(App& app, Request& req) {
  auto caller = requirePharmaAdmin(app, req);
  auto body = parseJsonObject(req.body);
  auto name = requiredText(body, "name", 100);
  auto email = requiredEmail(body, "email");
  std::optional<std::string> phone;
  // An absent phone is accepted, but one that is given must be a valid mobile number. It is kept
  // in its normalised digits, the form used for the duplicate lookup.
  if (auto typed = optionalText(body, "phone", 20)) {
    auto [isPhone, digits] = normaliseIdentifier(*typed);
    if (!isPhone || !isIndianMobile(digits)) invalidField("phone must be a 10-digit mobile number");
    phone = digits;
  }
  auto isTeamLead = optionalBool(body, "isTeamLead").value_or(false);
  auto territory = readTerritory(body);
  // Checked ahead of the insert to tell the admin which field clashes. A clash that appears only
  // at the insert is reported with the general USER_TAKEN.
  if (app.users().findByEmail(email))
    throw ApiError{409, "A user with this email already exists", "EMAIL_TAKEN", {}};
  if (phone && app.users().findByPhone(*phone))
    throw ApiError{409, "A user with this mobile number already exists", "PHONE_TAKEN", {}};

  NewUser u;
  u.name = name;
  u.email = email;
  u.phone = phone;
  // Role and partner are set here and not read from the body, so an invitation cannot create an
  // admin or place someone in another company.
  u.role = "pharma_rep";
  // The representative sets a password through the set-up link; until then none will do.
  u.passwordHash = hashPassword(randomHex(32));
  u.pharmaId = caller.pharmaId;
  u.mustChangePassword = true;
  std::string id;
  try {
    // Account and place in the team are written together, the account first because setPlaceInTeam
    // needs its id.
    app.db().transaction([&] {
      id = app.users().createUser(u);
      PharmaStore(app.db()).setPlaceInTeam(id, isTeamLead, territory);
    });
  } catch (const std::exception&) {
    throw ApiError{409, "A user with this email or mobile number already exists", "USER_TAKEN", {}};
  }
  // Without the link the representative could never sign in.
  auto company = PharmaStore(app.db()).find(caller.pharmaId);
  sendSetupInvitation(app, req, {id, email, name, company->details.name, caller.user.name});
  return Response::json(201, {{"id", id}});
}

Response setStatus(App& app, Request& req) {
  auto caller = requirePharmaAdmin(app, req);
  // Runs before the body is parsed, so a wrong id or an admin row is answered with 404 or 403
  // whatever the body holds.
  auto member = representative(app, caller, req.params.at("id"));
  auto body = parseJsonObject(req.body);
  auto active = optionalBool(body, "isActive");
  // A missing value is refused instead of being given a default, so an empty object cannot switch
  // an account on or off.
  if (!active) invalidField("isActive must be true or false");
  app.users().setActive(member.user.id, *active);
  // Switching off also ends the sessions already open, which could otherwise outlast the change.
  // Switching on leaves sessions alone.
  if (!*active) endAllSessions(app, member.user.id);
  return Response::json(200, {{"id", member.user.id}, {"isActive", *active}});
}

// Accepts whole numbers from 0 to kMaxTarget. A missing field, a text or 12.5 is refused, and the
// type is tested first because get throws on a value that is not a number.
std::int64_t targetNumber(const nlohmann::json& body, const char* field) {
  auto it = body.find(field);
  if (it == body.end() || !it->is_number_integer() || it->get<std::int64_t>() < 0 ||
      it->get<std::int64_t>() > kMaxTarget)
    invalidField(std::string(field) + " must be a whole number from 0");
  return it->get<std::int64_t>();
}

Response setTargets(App& app, Request& req) {
  auto caller = requirePharmaAdmin(app, req);
  auto member = representative(app, caller, req.params.at("id"));
  auto body = parseJsonObject(req.body);
  // Static, so the pattern is compiled once, on the first call. regex_match tests the whole text:
  // "2024-Q3" passes, "2024-Q5" and "2024-Q3x" do not.
  static const std::regex quarterForm("[0-9]{4}-Q[1-4]");
  auto quarter = requireString(body, "quarter");
  if (!std::regex_match(quarter, quarterForm)) invalidField("quarter must be written as YYYY-Qn");
  // Braced initialisers are evaluated left to right, so when several targets are bad the error
  // names the first, starting with targetRx. All three must pass before anything is saved.
  RepTarget target{quarter, targetNumber(body, "targetRx"), targetNumber(body, "targetClinics"),
                   targetNumber(body, "targetVisits")};
  PharmaStore(app.db()).saveTarget(caller.pharmaId, member.user.id, target, caller.user.id,
                                   app.now());
  return Response::json(200, {{"message", "Targets saved"}});
}

// Admits representatives as well as the admin. The counts are asked for by partner alone, so a
// representative sees the company's totals and not just their own share.
Response dashboard(App& app, Request& req) {
  auto caller = requirePharmaCaller(app, req);
  PharmaStore store(app.db());
  auto company = *store.find(caller.pharmaId);
  auto counts = store.counts(caller.pharmaId);
  return Response::json(200, {{"company", companyRecord(company, counts)},
                              {"stats",
                               {{"activeDoctors", counts.activeDoctors},
                                {"activeClinics", counts.activeClinics},
                                {"activeReps", counts.activeReps}}}});
}

}  // namespace

void registerPharmaTeamRoutes(App& app) {
  auto& r = app.router();
  // The handler pointer is copied into the lambda while app is held by reference, so app must live
  // as long as the router can call these routes.
  auto bind = [&app](Response (*f)(App&, Request&)) {
    return [&app, f](Request& req) { return f(app, req); };
  };
  r.add("GET", "/api/pharma/team", bind(list));
  r.add("POST", "/api/pharma/team", bind(invite));
  r.add("PATCH", "/api/pharma/team/:id", bind(setStatus));
  r.add("POST", "/api/pharma/team/:id/targets", bind(setTargets));
  r.add("GET", "/api/pharma/dashboard", bind(dashboard));
}

}  // namespace halvora::service
