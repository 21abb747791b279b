// The self-service kiosk: a screen in the waiting room, activated with clinic credentials, and
// the same page on a patient's phone (`ref=qr`, no token, only while the clinic's kiosk is on).
//
//   POST /api/kiosk/login {email, password} -> {token} (a kiosk token for the user's
//        organisation, valid 12 hours, usable only by the kiosk endpoints)
//   GET  /api/kiosk/{orgId}/events?token=... -> Server-Sent Events of the token's clinic
//   GET  /api/kiosk/{orgId}                  -> {name, address, city, kioskClinicId, ...}
//   GET  /api/kiosk/{orgId}/doctors          -> [{id, name, profilePhotoUrl, degree, ...}]
//   GET  /api/kiosk/{orgId}/doctor/{id}/preferences -> what the kiosk follows of the doctor
//   GET  /api/kiosk/{orgId}/queue            -> today's entries with public details only
//   GET  /api/kiosk/{orgId}/estimated-wait   -> {avgServiceMinutes, perPatient}
//   GET  /api/kiosk/{orgId}/lookup?phone=    -> {found, patient?} (see below)
//   POST /api/kiosk/{orgId}/verify-dob {phone, dob} -> {patient, dobCheckToken}
//   POST /api/kiosk/{orgId}/register {...}   -> {tokenNumber, patientName, queuePosition, ...}
//
// The page is public, so a patient's details go out only as far as the screen needs them: the
// tablet learns a returning patient's name, age and gender; a phone learns nothing of a number
// (known or not, the lookup answers alike) until the date of birth typed on the phone has been
// checked here. Only such a checked registration may add to the stored record, and then only
// what is missing: a phone never replaces a stored e-mail.
//
// The organisation id is printed on every prescription's QR code, so a phone's registration and
// lookups are limited per client address, and phone registrations per clinic and day.
#include <map>
#include <set>

#include "app.hpp"
#include "crypto/passwords.hpp"
#include "http/json_body.hpp"
#include "realtime/kiosk_view.hpp"
#include "routes/clinic_caller.hpp"
#include "routes/kiosk_caller.hpp"
#include "routes/patient_fields.hpp"
#include "routes/practice_caller.hpp"
#include "routes/queue_wait.hpp"
#include "storage/clinics.hpp"
#include "storage/patients.hpp"
#include "storage/preferences.hpp"

namespace halvora::service {

namespace {

constexpr std::int64_t kKioskTokenLifetime = 12 * 3600;
// Long enough to fill in the form after the check, short enough not to outlive the visit.
constexpr std::int64_t kDobCheckLifetime = 15 * 60;
constexpr const char* kAudienceDobCheck = "kiosk-dob";

Response kioskLogin(App& app, Request& req) {
  auto body = parseJsonObject(req.body);
  auto email = requireString(body, "email");
  auto password = requireString(body, "password");
  SignInAttempt attempt(app, req, email);
  auto user = app.users().findByEmail(email);
  if (!user) {
    verifyAgainstDummy(password);
    attempt.failed();
    throw ApiError{401, "Invalid credentials. Please try again.", "INVALID_CREDENTIALS", {}};
  }
  if (!verifyPassword(user->passwordHash, password)) {
    attempt.failed();
    throw ApiError{401, "Invalid credentials. Please try again.", "INVALID_CREDENTIALS", {}};
  }
  attempt.succeeded();
  if (!user->isActive)
    throw ApiError{403, "Your account has been deactivated", "USER_DEACTIVATED", {}};
  if (!user->orgActive) throw ApiError{403, kOrgDeactivated, "ORG_DEACTIVATED", {}};
  if (!mayRunKiosk(*user))
    throw ApiError{403, "Only clinic accounts can activate a kiosk", "NOT_CLINIC_USER", {}};
  if (user->mustChangePassword)
    throw ApiError{403,
                   "Please sign in to Halvora and change your password first",
                   "PASSWORD_CHANGE_REQUIRED",
                   {}};
  nlohmann::json claims = {{"sub", user->id}, {"orgId", *user->orgId}};
  auto token = app.signer().issue(claims, kAudienceKiosk, std::chrono::seconds(kKioskTokenLifetime),
                                  app.now());
  return Response::json(200, {{"token", token}, {"orgId", *user->orgId}});
}

Response kioskEvents(App& app, Request& req) {
  const auto& orgId = req.params["orgId"];
  auto token = req.queryValue("token");
  if (!token || token->empty()) token = bearerToken(req);
  if (!token) throw ApiError{401, "Kiosk token required", "UNAUTHORIZED", {}};
  auto identity = kioskTokenIdentity(app, *token);
  if (!identity) throw ApiError{401, "Invalid or expired kiosk token", "UNAUTHORIZED", {}};
  if (*identity->orgId != orgId || !identity->clinicId)
    throw ApiError{403, "Kiosk not authorized for this organization", "FORBIDDEN", {}};
  Response r;
  r.status = 200;
  r.setHeader("Content-Type", "text/event-stream; charset=utf-8");
  r.setHeader("Cache-Control", "no-cache, no-transform");
  r.setHeader("X-Accel-Buffering", "no");
  // An organisation may run several clinics: a waiting room sees its own clinic's queue only.
  r.stream = app.holdLivePlace("kiosk:" + identity->userId,
                               app.kiosks().open(*identity->clinicId, *identity));
  return r;
}

nlohmann::json textOrNull(const std::optional<std::string>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json();
}

Response kioskClinic(App& app, Request& req) {
  auto caller = requireKioskCaller(app, req);
  auto record = ClinicStore(app.db()).record(caller.clinicId);
  if (!record) throw ApiError{404, "Clinic not found", "NOT_FOUND", {}};
  auto settings = clinicSettings(app, caller.clinicId);
  nlohmann::json out = {{"name", record->value("name", "")},
                        {"address", record->value("address", nlohmann::json())},
                        {"city", record->value("city", nlohmann::json())},
                        {"announcementLanguage", settings.announcementLanguage},
                        {"voiceGender", settings.voiceGender},
                        {"kioskEnabled", settings.kioskEnabled}};
  // The clinic id starts the heartbeat and live queue of an activated kiosk; a phone has none.
  if (!caller.qr) out["kioskClinicId"] = caller.clinicId;
  return Response::json(200, out);
}

std::optional<QueueDoctor> clinicDoctor(App& app, const KioskCaller& caller,
                                        const std::string& doctorId) {
  for (auto& d : app.patients().doctors(caller.clinicId))
    if (d.id == doctorId) return d;
  return std::nullopt;
}

Response kioskDoctors(App& app, Request& req) {
  auto caller = requireKioskCaller(app, req);
  PreferenceStore prefs(app.db());
  auto out = nlohmann::json::array();
  for (const auto& d : app.patients().doctors(caller.clinicId)) {
    auto user = app.users().findById(d.id);
    auto stored = prefs.read(d.id);
    nlohmann::json doctor = {
        {"id", d.id},
        {"name", d.name},
        {"profilePhotoUrl", user ? textOrNull(user->profilePhotoUrl) : nlohmann::json()},
        {"registrationClosed", app.practice().registrationClosed(caller.clinicId, d.id)}};
    for (const char* key : {"degree", "specialization", "qualification"})
      doctor[key] = stored.value(key, nlohmann::json());
    out.push_back(std::move(doctor));
  }
  return Response::json(200, out);
}

Response kioskDoctorPreferences(App& app, Request& req) {
  auto caller = requireKioskCaller(app, req);
  if (!clinicDoctor(app, caller, req.params["doctorId"]))
    throw ApiError{404, "Doctor not found", "NOT_FOUND", {}};
  auto stored = PreferenceStore(app.db()).read(req.params["doctorId"]);
  nlohmann::json out = {{"symptomInputMode", "both"}};
  for (const char* key :
       {"announcementLanguage", "voiceGender", "announcementTemplate", "nextPatientTemplate",
        "symptomInputMode", "symptomChecklist", "customSymptoms"})
    if (stored.contains(key) || !out.contains(key)) out[key] = stored.value(key, nlohmann::json());
  return Response::json(200, out);
}

// "Ravi Mehta" -> "R*** M***": enough for a patient to spot their own place on a phone.
std::string maskedName(const std::string& name) {
  std::string out;
  bool inWord = false;
  for (std::size_t i = 0; i < name.size();) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    len = std::min(len, name.size() - i);
    if (c == ' ') {
      inWord = false;
    } else if (!inWord) {
      if (!out.empty()) out += ' ';
      out += name.substr(i, len) + "***";
      inWord = true;
    }
    i += len;
  }
  return out;
}

// A queue entry as a public screen may show it; a phone sees masked names only.
nlohmann::json publicEntry(const nlohmann::json& e, bool qr) {
  auto out = kioskQueueEntry(e);
  if (qr) out["patient"] = {{"name", maskedName(out["patient"].value("name", ""))}};
  return out;
}

Response kioskQueue(App& app, Request& req) {
  auto caller = requireKioskCaller(app, req);
  auto out = nlohmann::json::array();
  for (const auto& e : app.patients().queue(caller.clinicId, caller.today, std::nullopt))
    out.push_back(publicEntry(e, caller.qr));
  return Response::json(200, out);
}

// Each waiting patient's estimate within their own doctor's line (which includes the patients
// registered for no particular doctor); the average is the clinic's.
Response kioskEstimatedWait(App& app, Request& req) {
  auto caller = requireKioskCaller(app, req);
  auto queue = app.patients().queue(caller.clinicId, caller.today, std::nullopt);
  auto clinicWide = waitEstimate(queue);
  std::map<std::string, int> minutes;
  for (const auto& p : clinicWide["perPatient"]) minutes[p["id"]] = p["estimatedMinutes"];
  std::set<std::string> unassignedSeen;
  for (const auto& d : app.patients().doctors(caller.clinicId)) {
    auto line = app.patients().queue(caller.clinicId, caller.today, d.id);
    auto ids = std::set<std::string>();
    for (const auto& e : line)
      if (e.value("doctorId", "") == d.id) ids.insert(e.value("id", ""));
    auto estimate = waitEstimate(line);
    for (const auto& p : estimate["perPatient"]) {
      std::string id = p["id"];
      int own = p["estimatedMinutes"];
      // A patient for no particular doctor goes to whichever doctor calls first.
      if (ids.count(id) || !unassignedSeen.count(id)) {
        minutes[id] = own;
        if (!ids.count(id)) unassignedSeen.insert(id);
      } else {
        minutes[id] = std::min(minutes[id], own);
      }
    }
  }
  auto perPatient = nlohmann::json::array();
  for (const auto& p : clinicWide["perPatient"])
    perPatient.push_back({{"id", p["id"]}, {"estimatedMinutes", minutes[p["id"]]}});
  return Response::json(
      200, {{"avgServiceMinutes", clinicWide["avgServiceMinutes"]}, {"perPatient", perPatient}});
}

std::string requireLookupPhone(const std::string& phone) {
  if (phone.size() != 10 || phone.find_first_not_of("0123456789") != std::string::npos)
    invalidField("Enter a 10-digit mobile number");
  return phone;
}

Response kioskLookup(App& app, Request& req) {
  auto caller = requireKioskCaller(app, req);
  auto phone = requireLookupPhone(trimBlanks(req.queryValue("phone").value_or("")));
  auto& lookups = caller.qr ? app.limits().kioskPhoneLookups : app.limits().kioskTabletLookups;
  if (auto wait = lookups.take(req.remoteAddress, app.now()); wait > 0)
    throw RetryLater{wait,
                     "Too many numbers looked up from this network. Please wait " +
                         waitInWords(wait) + " and try again.",
                     "TOO_MANY_LOOKUPS"};
  if (caller.qr) {
    // Whether a number belongs to a patient is theirs to tell: every number gets the same
    // answer, and a returning patient proves their date of birth to see their details.
    return Response::json(200, {{"found", false}, {"dobCheck", true}});
  }
  auto patient = app.patients().findByPhone(caller.clinicId, phone);
  if (!patient) return Response::json(200, {{"found", false}});
  return Response::json(
      200,
      {{"found", true},
       {"patient", {{"name", patient->name}, {"age", patient->age}, {"gender", patient->gender}}}});
}

Response kioskVerifyDob(App& app, Request& req) {
  auto caller = requireKioskCaller(app, req);
  auto body = parseJsonObject(req.body);
  auto phone = requireLookupPhone(trimBlanks(requireString(body, "phone")));
  auto dob = trimBlanks(optionalString(body, "dob").value_or(""));
  if (dob.empty()) invalidField("Enter your date of birth");
  auto now = app.now();
  auto phoneKey = "phone:" + caller.clinicId + ":" + phone;
  auto addressKey = "address:" + req.remoteAddress;
  auto& limits = app.limits();
  auto wait = std::max(limits.kioskDobPhones.retryAfter(phoneKey, now),
                       limits.kioskDobAddresses.retryAfter(addressKey, now));
  if (wait > 0)
    throw RetryLater{wait, "Too many tries. Please wait " + waitInWords(wait) + " and try again.",
                     "TOO_MANY_ATTEMPTS"};
  auto patient = app.patients().findByPhone(caller.clinicId, phone);
  if (!patient || !patient->dob || *patient->dob != dob) {
    limits.kioskDobPhones.failed(phoneKey, now);
    limits.kioskDobAddresses.failed(addressKey, now);
    throw ApiError{400, "The date of birth does not match our records", "DOB_MISMATCH", {}};
  }
  limits.kioskDobPhones.succeeded(phoneKey);
  auto proof =
      app.signer().issue({{"sub", patient->id}, {"clinicId", caller.clinicId}, {"phone", phone}},
                         kAudienceDobCheck, std::chrono::seconds(kDobCheckLifetime), now);
  return Response::json(200, {{"patient",
                               {{"name", patient->name},
                                {"age", patient->age},
                                {"gender", patient->gender},
                                {"email", textOrNull(patient->email)}}},
                              {"dobCheckToken", proof}});
}

// Whether the registration carries a date-of-birth check of this very patient.
bool dobChecked(App& app, const KioskCaller& caller, const nlohmann::json& body,
                const Patient& patient) {
  auto proof = optionalString(body, "dobCheckToken");
  if (!proof) return false;
  auto claims = app.signer().verify(*proof, kAudienceDobCheck, app.now());
  return claims && claims->value("sub", "") == patient.id &&
         claims->value("clinicId", "") == caller.clinicId &&
         claims->value("phone", "") == patient.phone;
}

// The entry's place among the waiting patients of its line, and its estimate.
std::pair<int, int> placeInLine(App& app, const KioskCaller& caller, const std::string& entryId,
                                const std::optional<std::string>& doctorId) {
  auto line = app.patients().queue(caller.clinicId, caller.today, doctorId);
  int position = 0;
  for (const auto& e : line) {
    if (e.value("status", "") != "WAITING") continue;
    ++position;
    if (e.value("id", "") == entryId) break;
  }
  auto estimate = waitEstimate(line);
  for (const auto& p : estimate["perPatient"])
    if (p["id"] == entryId) return {position, p["estimatedMinutes"].get<int>()};
  return {0, 0};
}

// A phone's registration creates a lasting record and a queue entry that every screen shows:
// refused past the limits of its address and of its clinic's day, before any work.
void checkPhoneRegistrationLimits(App& app, const KioskCaller& caller, const Request& req) {
  auto& limits = app.limits();
  auto now = app.now();
  if (auto wait = limits.kioskClinicPhoneRegistrations.wait(caller.clinicId, now); wait > 0)
    throw RetryLater{wait,
                     "Registration from phones is closed for today at this clinic. Please "
                     "register at the front desk.",
                     "TOO_MANY_REGISTRATIONS"};
  if (auto wait = limits.kioskPhoneRegistrations.wait(req.remoteAddress, now); wait > 0)
    throw RetryLater{wait,
                     "Too many registrations from this network. Please wait " + waitInWords(wait) +
                         " or register at the front desk.",
                     "TOO_MANY_REGISTRATIONS"};
}

Response kioskRegister(App& app, Request& req) {
  auto caller = requireKioskCaller(app, req);
  if (caller.qr) checkPhoneRegistrationLimits(app, caller, req);
  auto body = parseJsonObject(req.body);
  PatientInput in;
  in.phone = trimBlanks(requireString(body, "phone"));
  if (!isIndianMobile(in.phone)) invalidField("Please enter a valid 10-digit mobile number");
  readPatientDetails(body, caller.today, in);
  if (in.symptoms.empty()) invalidField("Please select at least one symptom");

  NewQueueEntry entry;
  entry.symptoms = in.symptoms;
  // The screen, not the body, says where a registration came from.
  entry.source = caller.qr ? "kiosk-qr" : "kiosk";
  if (auto doctorId = optionalString(body, "doctorId"); doctorId && !doctorId->empty()) {
    auto doctor = clinicDoctor(app, caller, *doctorId);
    if (!doctor)
      throw ApiError{400, "That doctor is not available in this clinic", "VALIDATION_ERROR", {}};
    if (app.practice().registrationClosed(caller.clinicId, doctor->id))
      throw ApiError{409,
                     formatDoctorName(doctor->name) + " is not accepting patients right now",
                     "REGISTRATION_CLOSED",
                     {}};
    entry.doctorId = doctor->id;
    entry.doctorName = doctor->name;
  }

  // What this registration may change of a record the phone number already has.
  auto knownRecord = PatientStore::KnownRecord::Keep;
  if (auto known = app.patients().findByPhone(caller.clinicId, in.phone)) {
    bool checked = dobChecked(app, caller, body, *known);
    auto today = app.patients().currentEntry(caller.clinicId, caller.today, known->id);
    auto status = today ? today->value("status", "") : std::string();
    // Someone else's number typed on a phone must not learn where that patient stands.
    if ((status == "WAITING" || status == "CURRENT") && caller.qr && !checked)
      throw ApiError{409,
                     "This number is already in today's queue. Please ask at the front desk.",
                     "ALREADY_IN_QUEUE",
                     {}};
    if (status == "WAITING" || status == "CURRENT") {
      std::optional<std::string> line;
      if (today->contains("doctorId")) line = (*today)["doctorId"].get<std::string>();
      auto [position, minutes] = placeInLine(app, caller, (*today)["id"], line);
      return Response::json(
          200, {{"tokenNumber", (*today)["tokenNumber"]},
                {"patientName", in.name},
                {"queuePosition", position},
                {"estimatedWaitMinutes", minutes},
                {"duplicate", true},
                {"message", status == "CURRENT" ? "You are being seen now."
                                                : "You are already in today's queue."}});
    }
    // Without a checked date of birth the details typed here are nobody's word for the stored
    // record: it stays exactly as it is (a date typed here would become the one a later check
    // is made against). With the check, only what the record lacks is filled in.
    if (checked) knownRecord = PatientStore::KnownRecord::FillBlanks;
  }

  auto patient = app.patients().createOrReuse(caller.clinicId, in, app.now(), knownRecord);
  entry.patientId = patient.id;
  auto [id, token] = app.patients().addToQueue(caller.clinicId, caller.today, entry, app.now());
  if (caller.qr) {
    app.limits().kioskPhoneRegistrations.record(req.remoteAddress, app.now());
    app.limits().kioskClinicPhoneRegistrations.record(caller.clinicId, app.now());
  }
  app.hub().publish("clinic:" + caller.clinicId, "queueUpdated",
                    app.patients().queue(caller.clinicId, caller.today, std::nullopt));
  auto [position, minutes] = placeInLine(app, caller, id, entry.doctorId);
  return Response::json(201, {{"tokenNumber", token},
                              {"patientName", in.name},
                              {"queuePosition", position},
                              {"estimatedWaitMinutes", minutes},
                              {"duplicate", false}});
}

}  // namespace

void registerKioskRoutes(App& app) {
  auto& r = app.router();
  r.add("POST", "/api/kiosk/login", [&app](Request& req) { return kioskLogin(app, req); });
  r.add("GET", "/api/kiosk/:orgId/events", [&app](Request& req) { return kioskEvents(app, req); });
  r.add("GET", "/api/kiosk/:orgId/doctors",
        [&app](Request& req) { return kioskDoctors(app, req); });
  r.add("GET", "/api/kiosk/:orgId/queue", [&app](Request& req) { return kioskQueue(app, req); });
  r.add("GET", "/api/kiosk/:orgId/estimated-wait",
        [&app](Request& req) { return kioskEstimatedWait(app, req); });
  r.add("GET", "/api/kiosk/:orgId/lookup", [&app](Request& req) { return kioskLookup(app, req); });
  r.add("POST", "/api/kiosk/:orgId/verify-dob",
        [&app](Request& req) { return kioskVerifyDob(app, req); });
  r.add("POST", "/api/kiosk/:orgId/register",
        [&app](Request& req) { return kioskRegister(app, req); });
  r.add("GET", "/api/kiosk/:orgId/doctor/:doctorId/preferences",
        [&app](Request& req) { return kioskDoctorPreferences(app, req); });
  r.add("GET", "/api/kiosk/:orgId", [&app](Request& req) { return kioskClinic(app, req); });
}

}  // namespace halvora::service
