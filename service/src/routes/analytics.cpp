// The practice's figures for the doctor's and the administrator's analytics pages. A doctor
// sees their own practice; an administrator the whole clinic. Front-desk accounts have none.
//
//   GET /api/analytics/summary?range=today|7days|30days
//        -> {totalPatients, totalRevenue, totalConsultations, averageFee}
//   GET /api/analytics/wait-time?range=...
//        -> {avgWaitMinutes, avgServiceMinutes, currentAvgWaitMinutes}
//   GET /api/analytics/hourly      -> [{hour, count}]          today's check-ins by hour
//   GET /api/analytics/peak-hours  -> [{hour, count, isPeak}]  the last seven days
//   GET /api/analytics/daily?days=N    -> [{date, revenue, patients}]
//   GET /api/analytics/footfall?days=N -> [{date, newPatients, returningPatients}]
//   GET /api/analytics/monthly     -> [{month, patients}]      the last twelve months
//   GET /api/analytics/admin-dashboard  (administrators)
//        -> {stats: {todayPatients, yesterdayPatients, inQueueCount, todayRevenue,
//                    yesterdayRevenue, avgWaitMinutes, todayConsultations,
//                    yesterdayConsultations},
//            liveQueue: [{tokenNumber, patientName, doctorName|null, status}],
//            doctorPerformance: [{id, name, patients, revenue}],
//            recentPatients: [{doctorName, patientName, fee, time}],
//            weeklyTrend: [{day: "Mon", date, patients}]}
// `range` defaults to today and `days` to 14 (1 to 366). Hours read "09:00", dates
// "YYYY-MM-DD", months "YYYY-MM". A series with nothing in it at all is an empty list, so the
// page can say there is no data yet; otherwise every day and hour is present, quiet ones as 0.
// How each figure is counted is written down in storage/analytics.hpp.
#include "storage/analytics.hpp"

#include <cstdio>

#include "storage/clinic_time.hpp"

#include "routes/clinic_caller.hpp"

namespace halvora::service {

namespace {

constexpr int kMonths = 12;

AnalyticsScope scopeOf(App& app, const Request& req) {
  auto caller = requireClinicCaller(app, req);
  if (caller.user.role != "doctor" && caller.user.role != "admin")
    throw ApiError{403, "Only doctors and administrators can see analytics", "FORBIDDEN", {}};
  AnalyticsScope scope{caller.clinicId, std::nullopt, caller.timeZone, app.now()};
  if (caller.user.role == "doctor") scope.doctorId = caller.user.id;
  return scope;
}

int rangeDays(const Request& req) {
  auto range = req.queryValue("range").value_or("today");
  if (range == "today") return 1;
  if (range == "7days") return 7;
  if (range == "30days") return 30;
  throw ApiError{400, "Range must be today, 7days or 30days", "VALIDATION_ERROR", {}};
}

int dayCount(const Request& req) {
  auto text = req.queryValue("days").value_or("14");
  int days = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9' || days > 366) {
      days = 0;
      break;
    }
    days = days * 10 + (ch - '0');
  }
  if (text.empty() || days < 1 || days > 366)
    throw ApiError{400, "Days must be a whole number from 1 to 366", "VALIDATION_ERROR", {}};
  return days;
}

std::string hourLabel(int hour) {
  char label[8];
  std::snprintf(label, sizeof label, "%02d:00", hour);
  return label;
}

Response summary(App& app, Request& req) {
  auto scope = scopeOf(app, req);
  auto s = AnalyticsStore(app.db()).summary(scope, rangeDays(req));
  return Response::json(200, {{"totalPatients", s.totalPatients},
                              {"totalRevenue", s.totalRevenue},
                              {"totalConsultations", s.totalConsultations},
                              {"averageFee", s.averageFee}});
}

Response waitTime(App& app, Request& req) {
  auto scope = scopeOf(app, req);
  auto w = AnalyticsStore(app.db()).waits(scope, rangeDays(req));
  return Response::json(200, {{"avgWaitMinutes", w.avgWaitMinutes},
                              {"avgServiceMinutes", w.avgServiceMinutes},
                              {"currentAvgWaitMinutes", w.currentAvgWaitMinutes}});
}

Response hourly(App& app, Request& req, int days, bool withPeaks) {
  auto scope = scopeOf(app, req);
  auto out = nlohmann::json::array();
  for (const auto& h : AnalyticsStore(app.db()).hours(scope, days)) {
    nlohmann::json item = {{"hour", hourLabel(h.hour)}, {"count", h.count}};
    if (withPeaks) item["isPeak"] = h.isPeak;
    out.push_back(std::move(item));
  }
  return Response::json(200, out);
}

Response daily(App& app, Request& req, bool footfall) {
  auto scope = scopeOf(app, req);
  auto days = AnalyticsStore(app.db()).days(scope, dayCount(req));
  auto out = nlohmann::json::array();
  bool any = false;
  for (const auto& d : days) {
    any = any || d.patients > 0 || (!footfall && d.revenue != 0);
    if (footfall)
      out.push_back({{"date", d.date},
                     {"newPatients", d.newPatients},
                     {"returningPatients", d.returningPatients}});
    else
      out.push_back({{"date", d.date}, {"revenue", d.revenue}, {"patients", d.patients}});
  }
  return Response::json(200, any ? out : nlohmann::json::array());
}

Response monthly(App& app, Request& req) {
  auto scope = scopeOf(app, req);
  auto out = nlohmann::json::array();
  bool any = false;
  for (const auto& m : AnalyticsStore(app.db()).months(scope, kMonths)) {
    any = any || m.patients > 0;
    out.push_back({{"month", m.month}, {"patients", m.patients}});
  }
  return Response::json(200, any ? out : nlohmann::json::array());
}

constexpr int kRecentConsultations = 10;

// The clinic's day at a glance, by the same counting as the other figures: today's numbers are
// those of "/analytics/summary?range=today" for the whole clinic.
Response adminDashboard(App& app, Request& req) {
  auto caller = requireClinicCaller(app, req);
  if (caller.user.role != "admin")
    throw ApiError{403, "Only clinic administrators can see the dashboard", "FORBIDDEN", {}};
  AnalyticsScope scope{caller.clinicId, std::nullopt, caller.timeZone, app.now()};
  AnalyticsStore store(app.db());
  auto week = store.days(scope, 7);
  const auto& today = week[6];
  const auto& yesterday = week[5];

  auto live = nlohmann::json::array();
  int waiting = 0;
  for (const auto& e : store.liveQueue(scope)) {
    waiting += e.status == "WAITING";
    live.push_back({{"tokenNumber", e.tokenNumber},
                    {"patientName", e.patientName},
                    {"doctorName", e.doctorName ? nlohmann::json(*e.doctorName) : nullptr},
                    {"status", e.status}});
  }
  auto doctors = nlohmann::json::array();
  for (const auto& d : store.doctorsToday(scope))
    doctors.push_back(
        {{"id", d.id}, {"name", d.name}, {"patients", d.patients}, {"revenue", d.revenue}});
  auto recent = nlohmann::json::array();
  for (const auto& c : store.recentConsultations(scope, kRecentConsultations))
    recent.push_back({{"doctorName", c.doctorName},
                      {"patientName", c.patientName},
                      {"fee", c.fee},
                      {"time", isoTimestamp(c.at * 1000)}});
  static constexpr const char* kWeekdays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
  auto trend = nlohmann::json::array();
  for (const auto& d : week)
    trend.push_back({{"day", kWeekdays[daysFromDate(d.date) % 7]},
                     {"date", d.date},
                     {"patients", d.patients}});

  nlohmann::json stats = {{"todayPatients", today.patients},
                          {"yesterdayPatients", yesterday.patients},
                          {"inQueueCount", waiting},
                          {"todayRevenue", today.revenue},
                          {"yesterdayRevenue", yesterday.revenue},
                          {"avgWaitMinutes", store.waits(scope, 1).avgWaitMinutes},
                          {"todayConsultations", today.consultations},
                          {"yesterdayConsultations", yesterday.consultations}};
  return Response::json(200, {{"stats", stats},
                              {"liveQueue", live},
                              {"doctorPerformance", doctors},
                              {"recentPatients", recent},
                              {"weeklyTrend", trend}});
}

}  // namespace

void registerAnalyticsRoutes(App& app) {
  auto& r = app.router();
  r.add("GET", "/api/analytics/summary", [&app](Request& req) { return summary(app, req); });
  r.add("GET", "/api/analytics/wait-time", [&app](Request& req) { return waitTime(app, req); });
  r.add("GET", "/api/analytics/hourly",
        [&app](Request& req) { return hourly(app, req, 1, false); });
  r.add("GET", "/api/analytics/peak-hours",
        [&app](Request& req) { return hourly(app, req, 7, true); });
  r.add("GET", "/api/analytics/daily", [&app](Request& req) { return daily(app, req, false); });
  r.add("GET", "/api/analytics/footfall", [&app](Request& req) { return daily(app, req, true); });
  r.add("GET", "/api/analytics/monthly", [&app](Request& req) { return monthly(app, req); });
  r.add("GET", "/api/analytics/admin-dashboard",
        [&app](Request& req) { return adminDashboard(app, req); });
}

}  // namespace halvora::service
