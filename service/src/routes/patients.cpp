// Patients of the caller's clinic.
//
//   GET   /api/patients?search=&page=&limit=  -> [Patient] (search alone) or
//                                                {patients, hasMore} (with page and limit)
//   GET   /api/patients/lookup?phone=          -> {found, patient?, consultations}
//   GET   /api/patients/{id}                   -> Patient with consultations
//   POST  /api/patients                        -> Patient (created, or the one with that phone)
//   PATCH /api/patients/{id}                   -> Patient
#include "storage/patients.hpp"

#include <charconv>
#include <cmath>

#include "http/json_body.hpp"
#include "routes/clinic_caller.hpp"
#include "routes/patient_fields.hpp"
#include "storage/practice.hpp"

namespace halvora::service {

namespace {

// These limits are compared with std::string::size, which counts bytes. A name in a script that
// takes three UTF-8 bytes per letter therefore fits 33 letters (99 bytes) and is refused at 34
// (102).
constexpr std::size_t kMaxName = 100;
constexpr std::size_t kMaxSymptoms = 2000;
constexpr std::size_t kMaxEmail = 254;

// Never returns, which lets requireAge leave `value` unset on its failing branch and lets code
// after a check rely on what was checked.
[[noreturn]] void invalid(const std::string& error) {
  throw ApiError{400, error, "VALIDATION_ERROR", {}};
}

// The all-blank case must leave early, because substr would throw if given npos as its start. For
// "  Asha " the first kept index is 2 and the last is 5, so 5 - 2 + 1 = 4 characters are returned.
std::string trim(std::string s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

std::string requireName(const nlohmann::json& body) {
  auto name = trim(requireString(body, "name"));
  if (name.empty()) invalid("Patient name is required");
  if (name.size() > kMaxName) invalid("Patient name is too long");
  return name;
}

// The number is read as a double so that 30.0 is accepted as 30 while 30.5 is refused. A quoted
// "30" is not a JSON number and is refused too.
int requireAge(const nlohmann::json& body) {
  auto it = body.find("age");
  if (it == body.end() || it->is_null()) invalid("Age is required");
  double value;
  if (it->is_number())
    value = it->get<double>();
  else
    invalid("Age must be a whole number from 0 to 150");
  // The range test has to come before the cast below, since converting a double that does not fit
  // into an int is undefined behaviour. Both 0 and 150 pass.
  if (!std::isfinite(value) || value != std::floor(value) || value < 0 || value > 150)
    invalid("Age must be a whole number from 0 to 150");
  return static_cast<int>(value);
}

// The match is exact and nothing is trimmed here, so "male" is refused.
std::string requireGender(const nlohmann::json& body) {
  auto gender = requireString(body, "gender");
  if (gender != "MALE" && gender != "FEMALE" && gender != "OTHER")
    invalid("Gender must be MALE, FEMALE or OTHER");
  return gender;
}

// The number is returned just as it was given; lookup and createPatient trim it before they call
// this.
std::string requirePhone(const std::string& phone) {
  if (!isIndianMobile(phone)) invalid("Enter a valid 10-digit mobile number");
  return phone;
}

// The length and dash tests come first so that the fixed offsets used below stay inside the
// string.
bool isCalendarDate(const std::string& s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  int y = 0, m = 0, d = 0;
  // A field counts only if from_chars consumes its full width: "1x" stops after the first
  // character and fails on the pointer test.
  auto num = [&](int from, int len, int& out) {
    auto r = std::from_chars(s.data() + from, s.data() + from + len, out);
    return r.ec == std::errc() && r.ptr == s.data() + from + len;
  };
  if (!num(0, 4, y) || !num(5, 2, m) || !num(8, 2, d) || m < 1 || m > 12 || d < 1) return false;
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Years divisible by 100 are leap years only when 400 divides them too: 2000 is one, 1900 is
  // not. So 2024-02-29 passes with 29 <= 28 + 1, and 2023-02-29 fails with 29 > 28.
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

// An empty date counts as none; a date of birth cannot lie after the clinic's today.
std::optional<std::string> optionalDob(const nlohmann::json& body, const std::string& today) {
  auto dob = optionalString(body, "dob");
  // Only a truly empty string counts as none. The value is not trimmed, so a string of blanks goes
  // on to the date check and is refused.
  if (!dob || dob->empty()) return std::nullopt;
  if (!isCalendarDate(*dob)) invalid("Date of birth must be a date (YYYY-MM-DD)");
  // Comparing text works as comparing dates because year, month and day stand in that order at
  // fixed widths, provided `today` has the same form. "2024-10-02" sorts after "2024-09-30", and a
  // birth date equal to today is accepted.
  if (*dob > today) invalid("Date of birth cannot be in the future");
  return dob;
}

namespace {

// Absent and null both give none, while zero and `max` itself are valid values. The caller's
// `error` text spells out the range, so it must be changed together with `max`.
std::optional<double> optionalMeasure(const nlohmann::json& body, const char* field, double max,
                                      const char* error) {
  auto it = body.find(field);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_number()) invalid(error);
  double v = it->get<double>();
  if (!std::isfinite(v) || v < 0 || v > max) invalid(error);
  return v;
}

}  // namespace

std::string optionalSymptoms(const nlohmann::json& body) {
  // A missing complaint becomes an empty string, not an absent value, and the limit applies to
  // what is left after trimming.
  auto symptoms = trim(optionalString(body, "symptoms").value_or(""));
  if (symptoms.size() > kMaxSymptoms) invalid("Symptoms are too long");
  return symptoms;
}

std::optional<std::string> optionalEmail(const nlohmann::json& body) {
  auto email = optionalString(body, "email");
  // An address of blanks alone counts as none and does not reach the format check; otherwise the
  // trimmed address is what gets measured, checked and returned.
  if (!email || trim(*email).empty()) return std::nullopt;
  auto address = trim(*email);
  if (address.size() > kMaxEmail || !isEmailAddress(address))
    invalid("Enter a valid email address");
  return address;
}

// Fields are written to `in` as they pass. If the e-mail is refused, name, age and gender are
// already set, so `in` must not be used after a throw.
void readPatientDetails(const nlohmann::json& body, const std::string& today, PatientInput& in) {
  in.name = requireName(body);
  in.age = requireAge(body);
  in.gender = requireGender(body);
  in.email = optionalEmail(body);
  in.dob = optionalDob(body, today);
  in.symptoms = optionalSymptoms(body);
}

namespace {

// Text such as "10x" or a number too large for an int is refused, not cut short. The fallback is
// returned without a range check, so callers must pass one that lies within min and max.
int queryNumber(const Request& req, const char* name, int fallback, int min, int max) {
  auto v = req.queryValue(name);
  if (!v || v->empty()) return fallback;
  int n = 0;
  auto r = std::from_chars(v->data(), v->data() + v->size(), n);
  if (r.ec != std::errc() || r.ptr != v->data() + v->size() || n < min || n > max)
    invalid(std::string(name) + " must be a number from " + std::to_string(min) + " to " +
            std::to_string(max));
  return n;
}

Patient requirePatient(App& app, const ClinicCaller& caller, const std::string& id) {
  auto patient = app.patients().find(caller.clinicId, id);
  if (!patient) throw ApiError{404, "Patient not found", "NOT_FOUND", {}};
  return *patient;
}

Response listPatients(App& app, Request& req) {
  auto caller = requireClinicCaller(app, req);
  auto search = trim(withoutControlCharacters(req.queryValue("search").value_or("")));
  if (search.size() > kMaxName) invalid("Search text is too long");
  // Either parameter alone selects the object answer and a default limit of 20. With neither, the
  // answer is a bare array with a default of 50, and hasMore is not reported.
  bool paged = req.queryValue("page").has_value() || req.queryValue("limit").has_value();
  int page = queryNumber(req, "page", 1, 1, 100000);
  int limit = queryNumber(req, "limit", paged ? 20 : 50, 1, 100);
  // Page 3 with limit 20 skips (3 - 1) * 20 = 40 rows. The page cap keeps the product at 9,999,900
  // at most, well inside an int.
  auto rows = app.patients().list(caller.clinicId, search, limit, (page - 1) * limit);
  // A row beyond `limit` serves only as the sign that another page exists, so it is dropped before
  // the records are built. This depends on the store returning that extra row.
  bool hasMore = rows.size() > static_cast<std::size_t>(limit);
  if (hasMore) rows.pop_back();
  auto patients = nlohmann::json::array();
  for (const auto& p : rows) patients.push_back(patientRecord(p));
  if (paged) return Response::json(200, {{"patients", patients}, {"hasMore", hasMore}});
  return Response::json(200, patients);
}

// The patient's consultations at the caller's clinic, newest first.
nlohmann::json consultationsOf(App& app, const std::string& clinicId,
                               const std::string& patientId) {
  auto list = nlohmann::json::array();
  for (const auto& c : app.practice().consultationsOf(clinicId, patientId))
    list.push_back(consultationRecord(c));
  return list;
}

Response lookup(App& app, Request& req) {
  auto caller = requireClinicCaller(app, req);
  auto phone = trim(req.queryValue("phone").value_or(""));
  requirePhone(phone);
  auto patient = app.patients().findByPhone(caller.clinicId, phone);
  // An unknown number is a normal answer, not a 404, so callers must branch on `found`; `patient`
  // is then left out.
  if (!patient)
    return Response::json(200, {{"found", false}, {"consultations", nlohmann::json::array()}});
  return Response::json(200,
                        {{"found", true},
                         {"patient", patientRecord(*patient)},
                         {"consultations", consultationsOf(app, caller.clinicId, patient->id)}});
}

Response getPatient(App& app, Request& req) {
  auto caller = requireClinicCaller(app, req);
  auto patient = requirePatient(app, caller, req.params["patientId"]);
  auto record = patientRecord(patient);
  record["consultations"] = consultationsOf(app, caller.clinicId, patient.id);
  return Response::json(200, record);
}

Response createPatient(App& app, Request& req) {
  auto caller = requireClinicCaller(app, req);
  auto body = parseJsonObject(req.body);
  PatientInput in;
  // The phone is checked before the shared details, so when several fields are bad the phone is
  // the one reported. The answer below is 201 whether the patient was created or reused.
  in.phone = requirePhone(trim(requireString(body, "phone")));
  readPatientDetails(body, caller.today, in);
  auto patient = app.patients().createOrReuse(caller.clinicId, in, app.now());
  return Response::json(201, patientRecord(patient));
}

Response updatePatient(App& app, Request& req) {
  auto caller = requireClinicCaller(app, req);
  const auto& id = req.params["patientId"];
  // Called for its 404 alone, so an unknown id is reported before any fault in the body. Name, age
  // and gender are required on every change, while a phone, e-mail or complaint in the body is
  // ignored.
  requirePatient(app, caller, id);
  auto body = parseJsonObject(req.body);
  PatientChanges c;
  c.name = requireName(body);
  c.age = requireAge(body);
  c.gender = requireGender(body);
  c.height = optionalMeasure(body, "height", 300, "Height must be a number from 0 to 300 cm");
  c.weight = optionalMeasure(body, "weight", 500, "Weight must be a number from 0 to 500 kg");
  c.dob = optionalDob(body, caller.today);
  // The patient can disappear after the first check, so a failed update also answers 404. The
  // record is then read again so that the answer shows what is stored.
  if (!app.patients().update(caller.clinicId, id, c, app.now()))
    throw ApiError{404, "Patient not found", "NOT_FOUND", {}};
  return Response::json(200, patientRecord(requirePatient(app, caller, id)));
}

}  // namespace

// The handlers hold `app` by reference, so it must outlive the routes registered here.
void registerPatientRoutes(App& app) {
  auto& r = app.router();
  r.add("GET", "/api/patients", [&app](Request& req) { return listPatients(app, req); });
  r.add("GET", "/api/patients/lookup", [&app](Request& req) { return lookup(app, req); });
  r.add("GET", "/api/patients/:patientId", [&app](Request& req) { return getPatient(app, req); });
  r.add("POST", "/api/patients", [&app](Request& req) { return createPatient(app, req); });
  r.add("PATCH", "/api/patients/:patientId",
        [&app](Request& req) { return updatePatient(app, req); });
}

}  // namespace halvora::service
