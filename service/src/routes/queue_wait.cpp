// How long the day's waiting patients can expect to wait.
//
//   GET /api/queue/estimated-wait -> {avgServiceMinutes, perPatient: [{id, estimatedMinutes}]}
// The average is that of today's finished consultations (call to completion) among the entries
// the caller sees; 0 while none has finished, and the waiting list then counts 5 minutes each.
#include "routes/queue_wait.hpp"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "routes/clinic_caller.hpp"
#include "storage/patients.hpp"

namespace halvora::service {

namespace {

constexpr double kDefaultServiceMinutes = 5.0;

// "2026-12-15T09:30:00.000Z" to Unix seconds; nullopt for anything else.
std::optional<std::int64_t> isoSeconds(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  std::tm tm{};
  int millis = 0;
  if (std::sscanf(value.get_ref<const std::string&>().c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3dZ",
                  &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min, &tm.tm_sec,
                  &millis) < 6)
    return std::nullopt;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  return static_cast<std::int64_t>(timegm(&tm));
}

}  // namespace

nlohmann::json waitEstimate(const nlohmann::json& queue) {
  double totalMinutes = 0;
  int finished = 0;
  for (const auto& e : queue) {
    if (e.value("status", "") != "COMPLETED") continue;
    auto called = isoSeconds(e.value("calledAt", nlohmann::json()));
    auto done = isoSeconds(e.value("completedAt", nlohmann::json()));
    if (!called || !done || *done <= *called) continue;
    totalMinutes += static_cast<double>(*done - *called) / 60.0;
    ++finished;
  }
  double average = finished ? std::round(totalMinutes / finished * 10.0) / 10.0 : 0.0;
  double perEntry = average > 0 ? average : kDefaultServiceMinutes;

  auto perPatient = nlohmann::json::array();
  int position = 0;
  for (const auto& e : queue) {
    if (e.value("status", "") != "WAITING") continue;
    ++position;
    perPatient.push_back(
        {{"id", e.value("id", "")},
         {"estimatedMinutes", static_cast<int>(std::lround(position * perEntry))}});
  }
  return {{"avgServiceMinutes", average}, {"perPatient", perPatient}};
}

namespace {

Response estimatedWait(App& app, Request& req) {
  auto caller = requireClinicCaller(app, req);
  std::optional<std::string> doctor;
  if (caller.user.role == "doctor") doctor = caller.user.id;
  return Response::json(200,
                        waitEstimate(app.patients().queue(caller.clinicId, caller.today, doctor)));
}

}  // namespace

void registerQueueWaitRoutes(App& app) {
  app.router().add("GET", "/api/queue/estimated-wait",
                   [&app](Request& req) { return estimatedWait(app, req); });
}

}  // namespace halvora::service
