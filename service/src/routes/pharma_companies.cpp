// Pharma partners as the operators look after them.
//
//   GET   /api/pharma/companies?search=          -> [PharmaCompany]
//   POST  /api/pharma/companies                  {details, adminName, adminEmail} -> 201 {id}
//   GET   /api/pharma/companies/:id              -> PharmaCompany
//   PATCH /api/pharma/companies/:id              {details, isActive} -> PharmaCompany
//   GET   /api/pharma/companies/:id/team         -> [PharmaTeamMember]
//   PATCH /api/pharma/companies/:id/team/:memberId/email  {email} -> {message}
//   POST  /api/pharma/companies/:id/team/:memberId/resend-invite -> {email, setupUrl}
//   GET   /api/pharma/companies/:id/medicines    -> {medicines}
//   POST  /api/pharma/companies/:id/medicines    {medicines} -> {uploaded}
//   POST  /api/pharma/companies/:id/extract-medicines -> {extracted}
// Operators (superadmin) only. An unknown company, or a member of another one, is 404.
#include "crypto/passwords.hpp"
#include "crypto/random.hpp"
#include "http/json_body.hpp"
#include "routes/invitations.hpp"
#include "routes/pharma_caller.hpp"
#include "storage/medicines.hpp"

namespace halvora::service {

namespace {

// Text limits are in bytes, and kMaxShort is doubled to 100 for city, state and pack size.
// kMaxCatalogue counts items instead.
constexpr std::size_t kMaxName = 200;
constexpr std::size_t kMaxAddress = 500;
constexpr std::size_t kMaxShort = 50;
constexpr std::size_t kMaxCatalogue = 5000;

// Each handler calls this first, so a caller who is not an operator gets 403 before learning
// whether a company or member exists.
User requireOperator(App& app, const Request& req) {
  auto user = app.requireUser(req);
  if (user.role != "superadmin")
    throw ApiError{
        403, "Only the platform's operators can manage pharma partners", "FORBIDDEN", {}};
  return user;
}

// `at` throws if the route has no `:id` segment, so this may be used only by handlers registered
// under such a path.
PharmaCompany companyOf(App& app, const Request& req) {
  auto company = PharmaStore(app.db()).find(req.params.at("id"));
  if (!company) throw ApiError{404, "Pharma company not found", "NOT_FOUND", {}};
  return *company;
}

// Needs a company already found by companyOf, which means an unknown company is reported before an
// unknown member.
PharmaMember memberOf(App& app, const PharmaCompany& company, const Request& req) {
  auto member = PharmaStore(app.db()).member(company.id, req.params.at("memberId"));
  if (!member) throw ApiError{404, "Team member not found", "NOT_FOUND", {}};
  return *member;
}

// The company form. An absent (or blank) tagline or GSTIN is none: the form leaves a field it
// emptied out, so leaving it out must clear it.
PharmaDetails readDetails(const nlohmann::json& body) {
  // The first bad field throws, so callers get a complete form or nothing and can store the result
  // without further checks.
  PharmaDetails d;
  d.name = requiredText(body, "name", kMaxName);
  d.brandName = requiredText(body, "brandName", kMaxName);
  d.brandTagline = optionalText(body, "brandTagline", kMaxName);
  d.contactEmail = requiredEmail(body, "contactEmail");
  d.contactPhone = requiredText(body, "contactPhone", kMaxShort);
  d.address = requiredText(body, "address", kMaxAddress);
  d.city = requiredText(body, "city", kMaxShort * 2);
  d.state = requiredText(body, "state", kMaxShort * 2);
  d.pincode = requiredText(body, "pincode", kMaxShort);
  d.gstin = optionalText(body, "gstin", kMaxShort);
  // Without brandingConfig the switches keep the defaults of PharmaDetails. When the object is
  // present, each switch it omits becomes false: {"showOnKiosk": true} turns the other two off.
  if (auto it = body.find("brandingConfig"); it != body.end() && !it->is_null()) {
    if (!it->is_object()) invalidField("brandingConfig must be an object");
    d.branding.showInSidebar = optionalBool(*it, "showInSidebar").value_or(false);
    d.branding.showOnPrescription = optionalBool(*it, "showOnPrescription").value_or(false);
    d.branding.showOnKiosk = optionalBool(*it, "showOnKiosk").value_or(false);
  }
  return d;
}

// Runs a separate count lookup for each company, so `list` makes one per row it returns.
nlohmann::json recordOf(App& app, const PharmaCompany& c) {
  return companyRecord(c, PharmaStore(app.db()).counts(c.id));
}

Response list(App& app, Request& req) {
  requireOperator(app, req);
  auto search = req.query.count("search") ? trimBlanks(req.query.at("search")) : "";
  // An overlong search is cut to the limit, whereas an overlong form field is refused.
  if (search.size() > kMaxName) search.resize(kMaxName);
  auto out = nlohmann::json::array();
  for (const auto& c : PharmaStore(app.db()).list(search)) out.push_back(recordOf(app, c));
  return Response::json(200, out);
}

[[noreturn]] void emailTaken() {
  throw ApiError{409, "A user with this email already exists", "EMAIL_TAKEN", {}};
}

Response create(App& app, Request& req) {
  auto op = requireOperator(app, req);
  auto body = parseJsonObject(req.body);
  auto details = readDetails(body);
  auto adminName = requiredText(body, "adminName", 100);
  auto adminEmail = requiredEmail(body, "adminEmail");
  // Answers the common duplicate before any hashing or writing. Another request can still take the
  // address after this test, so the catch below remains necessary.
  if (app.users().findByEmail(adminEmail)) emailTaken();

  // The admin sets a password through the set-up link; until then none will do.
  auto unusable = hashPassword(randomHex(32));
  std::string companyId, adminId;
  try {
    // Company and admin are created together or not at all, so no partner is left without someone
    // who can sign in for it. The ids are captured by reference because the invitation and the
    // answer need them after the commit.
    app.db().transaction([&] {
      companyId = PharmaStore(app.db()).create(details, app.now());
      NewUser u;
      u.name = adminName;
      u.email = adminEmail;
      u.role = "pharma_admin";
      u.passwordHash = unusable;
      u.pharmaId = companyId;
      // resendInvite reads this flag to tell whether the account is still waiting to be set up.
      u.mustChangePassword = true;
      adminId = app.users().createUser(u);
    });
  } catch (const std::exception&) {
    // Another account took the address meanwhile; the transaction left nothing behind.
    emailTaken();
  }
  // Sent only after the commit, so the link refers to an account that exists. Until the admin has
  // set a password, resendInvite can issue another link.
  sendSetupInvitation(app, req, {adminId, adminEmail, adminName, details.name, op.name});
  return Response::json(201, {{"id", companyId}, {"adminId", adminId}});
}

Response show(App& app, Request& req) {
  requireOperator(app, req);
  return Response::json(200, recordOf(app, companyOf(app, req)));
}

Response update(App& app, Request& req) {
  requireOperator(app, req);
  auto company = companyOf(app, req);
  auto body = parseJsonObject(req.body);
  auto details = readDetails(body);
  // Leaving out isActive keeps the current state. The details have no such fallback: the whole
  // form is read again, so a missing required field is refused even on a PATCH.
  auto active = optionalBool(body, "isActive").value_or(company.isActive);
  PharmaStore store(app.db());
  store.update(company.id, details, active);
  // The company is read again so that the answer reflects what was stored, not what was sent.
  return Response::json(200, recordOf(app, *store.find(company.id)));
}

Response team(App& app, Request& req) {
  requireOperator(app, req);
  auto company = companyOf(app, req);
  auto out = nlohmann::json::array();
  for (const auto& m : PharmaStore(app.db()).team(company.id)) out.push_back(memberRecord(m));
  return Response::json(200, out);
}

Response changeEmail(App& app, Request& req) {
  requireOperator(app, req);
  auto company = companyOf(app, req);
  auto member = memberOf(app, company, req);
  auto body = parseJsonObject(req.body);
  auto email = requiredEmail(body, "email");
  // An address held by this same member is allowed, so submitting the current one again does not
  // end in a 409.
  if (auto holder = app.users().findByEmail(email); holder && holder->id != member.user.id)
    emailTaken();
  try {
    // The new address and the voiding of old links take effect together; with only the first done,
    // an earlier link would still work. No new invitation is sent here, so a member who is still
    // pending needs resendInvite afterwards.
    app.db().transaction([&] {
      PharmaStore(app.db()).setLoginEmail(member.user.id, email);
      // A link mailed to the old address must not set up the account behind the new one.
      app.authStore().voidSetupTokens(member.user.id, app.now());
    });
  } catch (const std::exception&) {
    emailTaken();
  }
  return Response::json(200, {{"message", "Email updated"}, {"email", email}});
}

Response resendInvite(App& app, Request& req) {
  auto op = requireOperator(app, req);
  auto company = companyOf(app, req);
  auto member = memberOf(app, company, req);
  // A member with a password of their own would lose it to whoever holds the link.
  if (!member.user.mustChangePassword)
    throw ApiError{409, "This member has already set up their account", "ALREADY_SET_UP", {}};
  // The link goes to the member's current login address, so a corrected address must be saved
  // through changeEmail first. It is also returned to the operator.
  auto link = sendSetupInvitation(
      app, req,
      {member.user.id, member.user.email, member.user.name, company.details.name, op.name});
  return Response::json(200, {{"email", member.user.email}, {"setupUrl", link}});
}

nlohmann::json catalogueJson(const std::vector<CatalogMedicine>& items) {
  auto out = nlohmann::json::array();
  for (const auto& m : items)
    out.push_back({{"name", m.name}, {"composition", m.composition}, {"packSize", m.packSize}});
  return out;
}

Response medicines(App& app, Request& req) {
  requireOperator(app, req);
  auto company = companyOf(app, req);
  return Response::json(
      200, {{"medicines", catalogueJson(PharmaStore(app.db()).medicines(company.id))}});
}

Response upload(App& app, Request& req) {
  requireOperator(app, req);
  auto company = companyOf(app, req);
  auto body = parseJsonObject(req.body);
  auto it = body.find("medicines");
  if (it == body.end() || !it->is_array()) invalidField("medicines must be an array");
  // Checked before the loop, so an oversized list is refused without reading its items. An empty
  // array is valid and reaches the store as an empty catalogue.
  if (it->size() > kMaxCatalogue)
    invalidField("medicines may hold at most " + std::to_string(kMaxCatalogue) + " items");
  // Every item is checked before anything is stored: one bad item leaves the old catalogue.
  std::vector<CatalogMedicine> items;
  for (std::size_t i = 0; i < it->size(); ++i) {
    const auto& item = (*it)[i];
    // Prefix for error messages, with the index counted from zero: a blank name in the third item
    // gives "medicines[2].name is required".
    auto at = "medicines[" + std::to_string(i) + "].";
    if (!item.is_object()) invalidField("medicines[" + std::to_string(i) + "] must be an object");
    // Absent, null and blank all end as an empty string, which is refused only when `required` is
    // set. A value of another type is refused even for the optional packSize.
    auto text = [&](const char* field, std::size_t max, bool required) {
      auto f = item.find(field);
      std::string value;
      if (f != item.end() && !f->is_null()) {
        if (!f->is_string()) invalidField(at + field + " must be a string");
        value = trimBlanks(f->get<std::string>());
      }
      if (required && value.empty()) invalidField(at + field + " is required");
      if (value.size() > max)
        invalidField(at + field + " must be at most " + std::to_string(max) + " characters");
      return value;
    };
    // Braced initialisers are evaluated left to right, so a faulty name is reported before a
    // faulty composition. The order must also match the members of CatalogMedicine.
    items.push_back({text("name", kMaxName, true), text("composition", kMaxAddress, true),
                     text("packSize", kMaxShort * 2, false)});
  }
  PharmaStore(app.db()).replaceMedicines(company.id, items);
  return Response::json(200, {{"uploaded", items.size()}});
}

Response extract(App& app, Request& req) {
  requireOperator(app, req);
  auto company = companyOf(app, req);
  std::vector<CatalogMedicine> found;
  for (const auto& m : parseMedicineCatalogue(shippedMedicineCatalogue())) {
    // Entries without a composition are skipped, in line with `upload`, which requires one. The
    // manufacturer is compared with this company's details, so changing those can change what a
    // later run finds.
    if (m.composition.empty() || !makerIsPartner(m.manufacturer, company.details)) continue;
    found.push_back({m.name, m.composition, drugEntry(m).packSizeLabel});
  }
  // Adds to the catalogue where `upload` replaces it. The answer gives the store's count of
  // additions, not the number of matches in `found`.
  auto added = PharmaStore(app.db()).addMissingMedicines(company.id, found);
  return Response::json(200, {{"extracted", added}});
}

}  // namespace

void registerPharmaCompanyRoutes(App& app) {
  auto& r = app.router();
  // `f` is captured by value because it is a parameter of `bind` and is gone by the time a request
  // arrives. `app` is held by reference and must outlive the router's handlers.
  auto bind = [&app](Response (*f)(App&, Request&)) {
    return [&app, f](Request& req) { return f(app, req); };
  };
  r.add("GET", "/api/pharma/companies", bind(list));
  r.add("POST", "/api/pharma/companies", bind(create));
  r.add("GET", "/api/pharma/companies/:id", bind(show));
  r.add("PATCH", "/api/pharma/companies/:id", bind(update));
  r.add("GET", "/api/pharma/companies/:id/team", bind(team));
  r.add("PATCH", "/api/pharma/companies/:id/team/:memberId/email", bind(changeEmail));
  r.add("POST", "/api/pharma/companies/:id/team/:memberId/resend-invite", bind(resendInvite));
  r.add("GET", "/api/pharma/companies/:id/medicines", bind(medicines));
  r.add("POST", "/api/pharma/companies/:id/medicines", bind(upload));
  r.add("POST", "/api/pharma/companies/:id/extract-medicines", bind(extract));
}

}  // namespace halvora::service
