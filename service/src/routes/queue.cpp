// The day's queue of the caller's clinic.
//
//   GET  /api/queue                       -> [QueueEntry] of today that the caller serves
//   GET  /api/queue/doctors               -> [{id, name}] the clinic's doctors
//   GET  /api/queue/current/{patientId}   -> the patient's QueueEntry of today
//   POST /api/queue/add {patientId, symptoms, doctorId?, doctorName?} -> {id, tokenNumber}
// Every change pushes "queueUpdated" with the clinic's whole queue.
#include "http/json_body.hpp"
#include "routes/clinic_caller.hpp"
#include "storage/patients.hpp"

namespace halvora::service {

namespace {

constexpr std::size_t kMaxSymptoms = 2000;

Response listQueue(App& app, Request& req) {
  auto caller = requireClinicCaller(app, req);
  // A doctor sees their own patients and those registered for no particular doctor; the desk
  // and the administrator see the whole clinic.
  std::optional<std::string> doctor;
  if (caller.user.role == "doctor") doctor = caller.user.id;
  return Response::json(200, app.patients().queue(caller.clinicId, caller.today, doctor));
}

Response listDoctors(App& app, Request& req) {
  auto caller = requireClinicCaller(app, req);
  auto out = nlohmann::json::array();
  for (const auto& d : app.patients().doctors(caller.clinicId))
    out.push_back({{"id", d.id}, {"name", d.name}});
  return Response::json(200, out);
}

Response currentEntry(App& app, Request& req) {
  auto caller = requireClinicCaller(app, req);
  auto entry = app.patients().currentEntry(caller.clinicId, caller.today, req.params["patientId"]);
  if (!entry) throw ApiError{404, "This patient is not in today's queue", "NOT_FOUND", {}};
  return Response::json(200, *entry);
}

Response addToQueue(App& app, Request& req) {
  auto caller = requireClinicCaller(app, req);
  auto body = parseJsonObject(req.body);
  NewQueueEntry entry;
  entry.patientId = requireString(body, "patientId");
  if (!app.patients().find(caller.clinicId, entry.patientId))
    throw ApiError{404, "Patient not found", "NOT_FOUND", {}};
  entry.symptoms = optionalString(body, "symptoms").value_or("");
  if (entry.symptoms.size() > kMaxSymptoms)
    throw ApiError{400, "Symptoms are too long", "VALIDATION_ERROR", {}};
  if (auto doctorId = optionalString(body, "doctorId"); doctorId && !doctorId->empty()) {
    // The doctor must be one of this clinic's; the stored name is the one that counts.
    for (const auto& d : app.patients().doctors(caller.clinicId))
      if (d.id == *doctorId) {
        entry.doctorId = d.id;
        entry.doctorName = d.name;
      }
    if (!entry.doctorId)
      throw ApiError{400, "That doctor is not available in this clinic", "VALIDATION_ERROR", {}};
  }
  auto [id, token] = app.patients().addToQueue(caller.clinicId, caller.today, entry, app.now());
  publishQueue(app, caller);
  return Response::json(201, {{"id", id}, {"tokenNumber", token}});
}

}  // namespace

void registerQueueRoutes(App& app) {
  auto& r = app.router();
  r.add("GET", "/api/queue", [&app](Request& req) { return listQueue(app, req); });
  r.add("GET", "/api/queue/doctors", [&app](Request& req) { return listDoctors(app, req); });
  r.add("GET", "/api/queue/current/:patientId",
        [&app](Request& req) { return currentEntry(app, req); });
  r.add("POST", "/api/queue/add", [&app](Request& req) { return addToQueue(app, req); });
}

}  // namespace halvora::service
