// A pharma partner's field work: representatives onboard doctors with their clinics, and log
// their visits to them.
//
//   POST  /api/pharma/clinics                 onboarding form -> 201 {doctorId, clinicId}
//   GET   /api/pharma/clinics                 -> [PharmaClinic]
//   GET   /api/pharma/doctors                 -> [PharmaDoctor]
//   PATCH /api/pharma/doctors/:id/deactivate  -> {message}
//   GET   /api/pharma/visits                  -> [FieldVisit]
//   POST  /api/pharma/visits                  {doctorId, visitDate, ...} -> 201 {id}
// Scope: the admin sees the whole partner, a territory manager the team's onboardings and
// visits, a representative their own. A doctor outside the scope is 404.
#include "storage/pharma_field.hpp"

#include <chrono>
#include <cstdio>

#include "crypto/passwords.hpp"
#include "crypto/random.hpp"
#include "http/json_body.hpp"
#include "routes/clinic_caller.hpp"
#include "routes/invitations.hpp"
#include "routes/pharma_caller.hpp"
#include "routes/preference_rules.hpp"
#include "storage/preferences.hpp"

namespace halvora::service {

namespace {

// Matched exactly and by case in onboard: "MBBS" passes, "mbbs" is refused with an invalid-field
// error.
constexpr const char* kQualifications[] = {"MBBS", "BAMS", "BHMS", "BDS",
                                           "MD",   "MS",   "DNB",  "Other"};
// Counted in characters by characters(), not in bytes.
constexpr std::size_t kMaxNotes = 2000;
constexpr std::size_t kMaxItems = 20;

// The representatives whose onboardings and visits the caller sees; none for the whole partner.
std::optional<std::vector<std::string>> scopeOf(App& app, const PharmaCaller& caller) {
  // No value means no filter. The store calls take this result as it is, so an empty optional must
  // not be confused with a list that holds nobody.
  if (caller.isAdmin) return std::nullopt;
  PharmaStore store(app.db());
  auto me = store.member(caller.pharmaId, caller.user.id);
  if (me && me->isTeamLead) return store.leadTeam(caller.pharmaId, caller.user.id);
  // Also the fallback when no member row is found for the caller: they see their own work and
  // nothing wider.
  return std::vector<std::string>{caller.user.id};
}

SponsoredDoctor doctorInScope(App& app, const PharmaCaller& caller, const std::string& doctorId) {
  // The search runs over the same scoped list that the doctors route returns, so a doctor can be
  // acted on exactly when the caller can see them there. An unknown id and another
  // representative's doctor end in the same 404, which does not reveal that the second one exists.
  for (auto& d : PharmaFieldStore(app.db()).doctors(caller.pharmaId, scopeOf(app, caller)))
    if (d.doctorId == doctorId) return d;
  throw ApiError{404, "Doctor not found", "NOT_FOUND", {}};
}

// The calendar day of `unixSeconds` in UTC, as YYYY-MM-DD.
std::string utcDay(std::int64_t unixSeconds) {
  using namespace std::chrono;
  // floor rounds towards earlier days, so times before 1970 land on the right date: -1 gives
  // 1969-12-31, where plain truncation would give 1970-01-01. 86400 gives 1970-01-02.
  year_month_day d{floor<days>(sys_seconds{seconds{unixSeconds}})};
  char out[16];
  // Zero padding keeps each part at a fixed width, which logVisit relies on when it compares dates
  // as strings.
  std::snprintf(out, sizeof out, "%04d-%02u-%02u", static_cast<int>(d.year()),
                static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
  return out;
}

// A real calendar date written YYYY-MM-DD.
bool isCalendarDate(const std::string& text) {
  int y = 0;
  unsigned m = 0, d = 0;
  // Catches a character left over after the day: it would make sscanf return 4 instead of 3.
  char tail = 0;
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' ||
      std::sscanf(text.c_str(), "%4d-%2u-%2u%c", &y, &m, &d, &tail) != 3)
    return false;
  // sscanf also accepts signs and leading blanks, so "+024-01-05" gets past it with three fields
  // read. This loop insists on a digit in each position that is not a dash.
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
    if (text[i] < '0' || text[i] > '9') return false;
  // ok() knows month lengths and leap years: 2024-02-29 passes, 2023-02-29 and 2024-02-30 do not.
  return std::chrono::year_month_day{std::chrono::year{y}, std::chrono::month{m},
                                     std::chrono::day{d}}
      .ok();
}

// Counts UTF-8 code points by skipping continuation bytes, which have the form 10xxxxxx. For "é",
// stored as C3 A9, C3 is counted and A9 is not, so the result is 1.
std::size_t characters(const std::string& utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Reads and checks the whole form first, then looks for a taken email or phone, then writes all
// records in one transaction, and sends the invitation last. A refused form therefore leaves
// nothing behind in the database.
Response onboard(App& app, Request& req) {
  auto caller = requirePharmaCaller(app, req);
  auto body = parseJsonObject(req.body);
  auto clinicName = requiredText(body, "clinicName", 200);
  auto clinicPhone = requiredText(body, "clinicPhone", 20);
  auto clinicEmail = requiredEmail(body, "clinicEmail");
  auto clinicAddress = requiredText(body, "clinicAddress", 500);
  auto clinicCity = requiredText(body, "clinicCity", 100);
  auto clinicState = requiredText(body, "clinicState", 100);
  auto clinicPincode = requiredText(body, "clinicPincode", 10);
  auto clinicDistrict = optionalText(body, "clinicDistrict", 100);
  auto doctorName = requiredText(body, "doctorName", 100);
  auto doctorEmail = requiredEmail(body, "doctorEmail");
  std::optional<std::string> doctorPhone;
  if (auto typed = optionalText(body, "doctorPhone", 20)) {
    // The digits that normaliseIdentifier returns replace what was typed, so the duplicate lookup
    // and the stored account use the same form of the number.
    auto [isPhone, digits] = normaliseIdentifier(*typed);
    if (!isPhone || !isIndianMobile(digits))
      invalidField("doctorPhone must be a 10-digit mobile number");
    doctorPhone = digits;
  }
  nlohmann::json details = nlohmann::json::object();
  if (auto q = optionalText(body, "doctorQualification", 20)) {
    if (std::find(std::begin(kQualifications), std::end(kQualifications), *q) ==
        std::end(kQualifications))
      invalidField("doctorQualification is not one of the offered qualifications");
    details["qualification"] = *q;
  }
  if (auto degree = optionalText(body, "doctorDegree", 100)) details["degree"] = *degree;
  // Kept with the doctor's preferences, as the set-up page stores them.
  auto preferences = nlohmann::json::object();
  // The details pass through the shared preference rules before being stored. Null values are left
  // out, and if nothing remains the transaction skips the merge.
  auto checked = storedChanges(details);
  for (auto& [key, value] : checked.items())
    if (!value.is_null()) preferences[key] = value;

  // These lookups give the form a precise code, EMAIL_TAKEN or PHONE_TAKEN. They run before the
  // transaction, so an account created in between is not seen here and has to be caught when the
  // insert fails.
  if (app.users().findByEmail(doctorEmail))
    throw ApiError{409, "A user with this email already exists", "EMAIL_TAKEN", {}};
  if (doctorPhone && app.users().findByPhone(*doctorPhone))
    throw ApiError{409, "A user with this mobile number already exists", "PHONE_TAKEN", {}};

  // The random text is hashed and then dropped, so no one knows a password that fits. Hashing
  // before the transaction opens keeps that work out of it.
  auto unusable = hashPassword(randomHex(32));
  // Declared outside the lambda because the invitation and the response need the ids after the
  // transaction has ended.
  std::string orgId, clinicId, doctorId;
  try {
    // The order follows the ids: the clinic needs orgId, the account needs both orgId and
    // clinicId, and the preferences and the link need doctorId. Sharing one transaction keeps a
    // clinic from being stored without its doctor or its link to the partner.
    app.db().transaction([&] {
      PharmaFieldStore field(app.db());
      orgId = app.users().createOrganisation(clinicName, clinicCity, clinicState);
      clinicId = app.users().createClinic(orgId, clinicName, clinicCity, clinicState,
                                          app.settings().timeZone);
      field.setClinicContact(clinicId, clinicPhone, clinicEmail, clinicAddress, clinicDistrict,
                             clinicPincode);
      NewUser u;
      u.name = doctorName;
      u.email = doctorEmail;
      u.phone = doctorPhone;
      // The clinic's administrator, who also sees patients; the wizard is skipped because the
      // representative filled in the clinic.
      u.role = "admin";
      u.passwordHash = unusable;
      u.clinicId = clinicId;
      u.orgId = orgId;
      u.mustChangePassword = true;
      u.onboardingComplete = true;
      doctorId = app.users().createUser(u);
      if (!preferences.empty()) PreferenceStore(app.db()).merge(doctorId, preferences, app.now());
      // Records the caller as the one who onboarded this doctor. The scoped lists depend on this
      // link.
      field.link(caller.pharmaId, doctorId, clinicId, caller.user.id, app.now());
    });
  } catch (const ApiError&) {
    // Passes on an error that already carries its own status and code, instead of letting it
    // become USER_TAKEN below.
    throw;
  } catch (const std::exception&) {
    throw ApiError{409, "A user with this email or mobile number already exists", "USER_TAKEN", {}};
  }
  // Sent after the transaction, so the link goes out for an account that is already stored.
  sendSetupInvitation(app, req, {doctorId, doctorEmail, doctorName, clinicName, caller.user.name});
  return Response::json(201, {{"doctorId", doctorId}, {"clinicId", clinicId}});
}

Response doctors(App& app, Request& req) {
  auto caller = requirePharmaCaller(app, req);
  auto out = nlohmann::json::array();
  PreferenceStore preferences(app.db());
  for (const auto& d : PharmaFieldStore(app.db()).doctors(caller.pharmaId, scopeOf(app, caller))) {
    nlohmann::json j = {{"id", d.doctorId},
                        {"name", d.name},
                        {"email", d.email},
                        {"orgId", d.orgId},
                        {"isActive", d.isActive}};
    auto prefs = preferences.read(d.doctorId);
    // A key that is missing or does not hold a string is left out of the record rather than sent
    // as null.
    for (const char* key : {"qualification", "degree"})
      if (prefs.contains(key) && prefs[key].is_string()) j[key] = prefs[key];
    out.push_back(std::move(j));
  }
  return Response::json(200, out);
}

Response clinics(App& app, Request& req) {
  auto caller = requirePharmaCaller(app, req);
  auto out = nlohmann::json::array();
  for (const auto& c : PharmaFieldStore(app.db()).clinics(caller.pharmaId, scopeOf(app, caller))) {
    nlohmann::json j = {{"id", c.id},       {"name", c.name},   {"city", c.city},
                        {"state", c.state}, {"phone", c.phone}, {"isActive", c.isActive}};
    // Left out when unknown, so readers must expect the key to be missing.
    if (c.district) j["district"] = *c.district;
    out.push_back(std::move(j));
  }
  return Response::json(200, out);
}

Response deactivate(App& app, Request& req) {
  auto caller = requirePharmaCaller(app, req);
  // This lookup is the permission check as well: it throws 404 before anything is written, and it
  // supplies the linkId that identifies the sponsorship to end.
  auto doctor = doctorInScope(app, caller, req.params.at("id"));
  // The doctor keeps their account and clinic; only the sponsorship ends.
  PharmaFieldStore(app.db()).endLink(doctor.linkId, app.now());
  return Response::json(200, {{"message", "Doctor deactivated"}});
}

nlohmann::json visitJson(const FieldVisit& v) {
  nlohmann::json j = {{"id", v.id},
                      {"doctorId", v.doctorId},
                      {"doctorName", v.doctorName},
                      {"orgId", v.orgId},
                      {"visitDate", v.visitDate},
                      {"productsDiscussed", v.products},
                      {"samplesGiven", v.samples},
                      {"notes", v.notes},
                      {"repName", v.repName}};
  // The key is present only when a next visit was planned.
  if (v.nextVisitDate) j["nextVisitDate"] = *v.nextVisitDate;
  return j;
}

Response visits(App& app, Request& req) {
  auto caller = requirePharmaCaller(app, req);
  auto out = nlohmann::json::array();
  for (const auto& v : PharmaFieldStore(app.db()).visits(caller.pharmaId, scopeOf(app, caller)))
    out.push_back(visitJson(v));
  return Response::json(200, out);
}

// The list at `field`: absent is empty; at most kMaxItems entries.
nlohmann::json listField(const nlohmann::json& body, const char* field) {
  auto it = body.find(field);
  if (it == body.end() || it->is_null()) return nlohmann::json::array();
  if (!it->is_array()) invalidField(std::string(field) + " must be a list");
  // The limit applies to the entries as sent, before logVisit drops blank product names: 21
  // entries are refused even if five of them are blank.
  if (it->size() > kMaxItems)
    invalidField(std::string(field) + " may hold at most " + std::to_string(kMaxItems) + " items");
  return *it;
}

// Builds the visit from checked copies of the fields, so unknown keys in the body or in a sample
// record are not stored.
Response logVisit(App& app, Request& req) {
  auto caller = requirePharmaCaller(app, req);
  auto body = parseJsonObject(req.body);
  auto today = utcDay(app.now());
  auto visitDate = requireString(body, "visitDate");
  if (!isCalendarDate(visitDate)) invalidField("visitDate must be a date written YYYY-MM-DD");
  // Comparing strings gives date order because both sides are zero-padded YYYY-MM-DD: "2024-02-09"
  // sorts before "2024-02-10". This holds only after isCalendarDate has passed.
  if (visitDate > today) invalidField("visitDate cannot be later than today");
  auto next = optionalString(body, "nextVisitDate");
  // An empty string counts as no next visit, so a form field left blank is accepted.
  if (next && next->empty()) next.reset();
  if (next && !isCalendarDate(*next))
    invalidField("nextVisitDate must be a date written YYYY-MM-DD");
  // Today itself is allowed on both sides: on 2024-03-15 that date passes as visitDate and as
  // nextVisitDate.
  if (next && *next < today) invalidField("nextVisitDate cannot be earlier than today");
  auto notes = optionalString(body, "notes").value_or("");
  if (characters(notes) > kMaxNotes)
    invalidField("notes must be at most " + std::to_string(kMaxNotes) + " characters");

  auto products = nlohmann::json::array();
  for (const auto& p : listField(body, "productsDiscussed")) {
    if (!p.is_string()) invalidField("productsDiscussed must hold texts");
    auto name = trimBlanks(p.get<std::string>());
    // Blank product names are skipped silently, while a sample without a name is an error below,
    // since its quantity would belong to nothing.
    if (name.empty()) continue;
    if (name.size() > 200) invalidField("productsDiscussed holds a name that is too long");
    products.push_back(name);
  }
  auto samples = nlohmann::json::array();
  for (const auto& s : listField(body, "samplesGiven")) {
    if (!s.is_object()) invalidField("samplesGiven must hold records");
    auto name = trimBlanks(optionalString(s, "medicineName").value_or(""));
    if (name.empty()) invalidField("samplesGiven needs a medicineName for every sample");
    if (name.size() > 200) invalidField("samplesGiven holds a medicineName that is too long");
    auto q = s.find("quantity");
    // The type test must come before get, which throws on a string. 5.0 is refused because it is
    // parsed as a float. An integer too large for int64 turns negative in the conversion and fails
    // the lower bound.
    if (q == s.end() || !q->is_number_integer() || q->get<std::int64_t>() < 1 ||
        q->get<std::int64_t>() > 100)
      invalidField("samplesGiven quantity must be a whole number from 1 to 100");
    samples.push_back({{"medicineName", name}, {"quantity", q->get<std::int64_t>()}});
  }
  // Who was visited comes from the service's records, never from the page's copy.
  auto doctor = doctorInScope(app, caller, requireString(body, "doctorId"));
  FieldVisit v;
  // The visit belongs to whoever logs it, also when an admin or a team lead reports on a doctor
  // that someone else onboarded.
  v.repId = caller.user.id;
  v.doctorId = doctor.doctorId;
  v.doctorName = doctor.name;
  v.orgId = doctor.orgId;
  v.visitDate = visitDate;
  v.products = products;
  v.samples = samples;
  v.notes = notes;
  v.nextVisitDate = next;
  auto id = PharmaFieldStore(app.db()).addVisit(caller.pharmaId, v, app.now());
  return Response::json(201, {{"id", id}});
}

}  // namespace

void registerPharmaFieldRoutes(App& app) {
  auto& r = app.router();
  // Adapts a handler taking App and Request to the one-argument form the router calls. The lambda
  // holds app by reference, so app must outlive the registered routes.
  auto bind = [&app](Response (*f)(App&, Request&)) {
    return [&app, f](Request& req) { return f(app, req); };
  };
  r.add("POST", "/api/pharma/clinics", bind(onboard));
  r.add("GET", "/api/pharma/clinics", bind(clinics));
  r.add("GET", "/api/pharma/doctors", bind(doctors));
  r.add("PATCH", "/api/pharma/doctors/:id/deactivate", bind(deactivate));
  r.add("GET", "/api/pharma/visits", bind(visits));
  r.add("POST", "/api/pharma/visits", bind(logVisit));
}

}  // namespace halvora::service
