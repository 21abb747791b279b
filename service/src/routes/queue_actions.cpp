// The doctor's queue moves.
//
//   POST /api/queue/next                -> {queueId, tokenNumber, patientId}; "patientCalled"
//   POST /api/queue/skip {queueId}      -> {ok}
//   POST /api/queue/remove {queueId}    -> {ok}
//   POST /api/queue/walk-in {name, age, gender, phone, symptoms} -> {id: patientId, queueId,
//        tokenNumber}
// Each move pushes "queueUpdated" to the caller's clinic; a call first pushes "patientCalled"
// for the front desk's and the kiosk's announcement.
#include "storage/queue_actions.hpp"

#include "http/json_body.hpp"
#include "routes/clinic_caller.hpp"
#include "routes/practice_caller.hpp"
#include "storage/clinic_time.hpp"
#include "storage/preferences.hpp"

namespace halvora::service {

namespace {

constexpr std::size_t kMaxName = 100;
constexpr std::size_t kMaxSymptoms = 2000;

ClinicCaller requireDoctorCaller(App& app, const Request& req) {
  auto caller = requireClinicCaller(app, req);
  if (caller.user.role != "doctor" && caller.user.role != "admin")
    throw ApiError{403, "Only doctors can manage their queue", "FORBIDDEN", {}};
  return caller;
}

// The announcement language, voice and wording of a call, always given: a board that had to
// guess would speak one doctor's wording for another's patient. The calling doctor's own
// choices come first, then the clinic's; a doctor without wording of their own gets "" (the
// built-in sentence), never null, which a board would read as "keep what you had".
nlohmann::json announcementOf(App& app, const ClinicCaller& caller) {
  auto settings = clinicSettings(app, caller.clinicId);
  auto own = PreferenceStore(app.db()).read(caller.user.id);
  auto pick = [&own](const char* key, const std::string& fallback) {
    auto it = own.find(key);
    return it != own.end() && it->is_string() && !it->get<std::string>().empty()
               ? it->get<std::string>()
               : fallback;
  };
  return {{"language", pick("announcementLanguage", settings.announcementLanguage)},
          {"voiceGender", pick("voiceGender", settings.voiceGender)},
          {"announcementTemplate", pick("announcementTemplate", "")},
          {"nextPatientTemplate", pick("nextPatientTemplate", "")}};
}

void throwFor(QueueMove move) {
  if (move == QueueMove::NotFound)
    throw ApiError{404, "This patient is not in your queue today", "NOT_FOUND", {}};
  if (move == QueueMove::WrongState)
    throw ApiError{409, "The queue has changed; refresh and try again", "QUEUE_CHANGED", {}};
}

Response callNext(App& app, Request& req) {
  auto caller = requireDoctorCaller(app, req);
  QueueActions queue(app.db());
  auto outcome = queue.callNext(caller.clinicId, caller.today, caller.user.id, app.now());
  if (!outcome) throw ApiError{404, "No patients waiting", "QUEUE_EMPTY", {}};
  auto payload = announcementOf(app, caller);
  payload["patientId"] = outcome->called.patientId;
  // The entry and the moment of this call: a board tells a new call of the same patient
  // (sent back, then called again) from the queue change that repeats this one.
  payload["queueId"] = outcome->called.queueId;
  payload["calledAt"] = isoTimestamp(app.now() * 1000);
  payload["tokenNumber"] = outcome->called.tokenNumber;
  payload["patientName"] = outcome->called.patientName;
  payload["nextTokenNumber"] =
      outcome->next ? nlohmann::json(outcome->next->tokenNumber) : nlohmann::json();
  payload["nextPatientName"] =
      outcome->next ? nlohmann::json(outcome->next->patientName) : nlohmann::json();
  payload["doctorId"] = caller.user.id;
  payload["doctorName"] = formatDoctorName(caller.user.name);
  app.hub().publish("clinic:" + caller.clinicId, "patientCalled", payload);
  publishQueue(app, caller);
  return Response::json(200, {{"queueId", outcome->called.queueId},
                              {"tokenNumber", outcome->called.tokenNumber},
                              {"patientId", outcome->called.patientId}});
}

Response skip(App& app, Request& req) {
  auto caller = requireDoctorCaller(app, req);
  auto queueId = requireString(parseJsonObject(req.body), "queueId");
  QueueActions queue(app.db());
  throwFor(queue.skip(caller.clinicId, caller.today, caller.user.id, queueId));
  publishQueue(app, caller);
  return Response::json(200, {{"ok", true}});
}

Response remove(App& app, Request& req) {
  auto caller = requireDoctorCaller(app, req);
  auto queueId = requireString(parseJsonObject(req.body), "queueId");
  QueueActions queue(app.db());
  throwFor(queue.remove(caller.clinicId, caller.today, caller.user.id, queueId, app.now()));
  publishQueue(app, caller);
  return Response::json(200, {{"ok", true}});
}

std::string trimmed(const std::string& s) {
  auto a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

Response walkIn(App& app, Request& req) {
  auto caller = requireDoctorCaller(app, req);
  auto body = parseJsonObject(req.body);
  auto name = trimmed(requireString(body, "name"));
  auto phone = requireString(body, "phone");
  auto gender = requireString(body, "gender");
  auto symptoms = trimmed(requireString(body, "symptoms"));
  auto ageField = body.find("age");
  if (ageField == body.end() || !ageField->is_number_integer() || ageField->get<long long>() < 0 ||
      ageField->get<long long>() > 150)
    throw ApiError{400, "Age must be a whole number from 0 to 150", "VALIDATION_ERROR", {}};
  int age = ageField->get<int>();
  if (name.empty() || symptoms.empty())
    throw ApiError{400, "Please fill all required fields", "VALIDATION_ERROR", {}};
  if (utf8Length(name) > kMaxName) throw ApiError{400, "Name is too long", "VALIDATION_ERROR", {}};
  if (symptoms.size() > kMaxSymptoms)
    throw ApiError{400, "Symptoms are too long", "VALIDATION_ERROR", {}};
  if (!isIndianMobile(phone))
    throw ApiError{400, "Please enter a valid 10-digit mobile number", "VALIDATION_ERROR", {}};
  if (gender != "MALE" && gender != "FEMALE" && gender != "OTHER")
    throw ApiError{400, "Gender must be MALE, FEMALE or OTHER", "VALIDATION_ERROR", {}};

  PatientInput in;
  in.name = name;
  in.age = age;
  in.gender = gender;
  in.phone = phone;
  in.symptoms = symptoms;
  auto patient = app.patients().createOrReuse(caller.clinicId, in, app.now());
  NewQueueEntry entry;
  entry.patientId = patient.id;
  entry.symptoms = symptoms;
  entry.doctorId = caller.user.id;
  entry.doctorName = caller.user.name;
  entry.source = "walk-in";
  auto [queueId, token] =
      app.patients().addToQueue(caller.clinicId, caller.today, entry, app.now());
  // The patient is already in the room: the visit starts now, with no call.
  QueueActions(app.db()).startNow(caller.clinicId, caller.today, caller.user.id, queueId,
                                  app.now());
  publishQueue(app, caller);
  return Response::json(201, {{"id", patient.id}, {"queueId", queueId}, {"tokenNumber", token}});
}

}  // namespace

void registerQueueActionRoutes(App& app) {
  auto& r = app.router();
  r.add("POST", "/api/queue/next", [&app](Request& req) { return callNext(app, req); });
  r.add("POST", "/api/queue/skip", [&app](Request& req) { return skip(app, req); });
  r.add("POST", "/api/queue/remove", [&app](Request& req) { return remove(app, req); });
  r.add("POST", "/api/queue/walk-in", [&app](Request& req) { return walkIn(app, req); });
}

}  // namespace halvora::service
