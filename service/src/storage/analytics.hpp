// Practice figures for the analytics pages, by the clinic's local day, read from the daily
// rollups that are kept beside queue entries, consultations and their payments
// (storage/rollups.hpp); today's waiting list and the hours of a day or a week are read from the
// rows themselves through their clinic-day indexes.
//
// What the figures mean:
// - A visit is a queue entry that was not removed (on the day it was made), or a consultation
//   saved without a queue entry (on its own day). A doctor's visits are the entries assigned to
//   them, and the unassigned entries they called.
// - Patients of a day: the distinct patients with a visit that day; a period's total is the sum
//   of its days, so a patient who comes on two days counts twice.
// - New patient: the day is the patient's first visit in the scope (the doctor's, or the
//   clinic's); otherwise returning.
// - Revenue: fees collected (paid, never waived) on the day they were collected, the same
//   money as the desk's day summary. Average fee: that revenue over the fees it is made of.
// - Wait: call minus check-in; service: completion minus call, for the entries of the period.
//   The current wait is how long today's still-waiting patients have waited so far.
// - Peak hours: over the last seven days, the busiest hour and every hour with at least 80% of
//   its check-ins.
// Hours inside a day come from the zone's offset now, exact for zones without daylight saving
// (Indian Standard Time has none); days come from the stored clinic day where there is one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/database.hpp"

namespace halvora::service {

struct AnalyticsScope {
  std::string clinicId;
  std::optional<std::string> doctorId;  // none: the whole clinic
  std::string timeZone;
  std::int64_t now = 0;
};

struct PeriodSummary {
  int totalPatients = 0;
  double totalRevenue = 0;
  int totalConsultations = 0;
  double averageFee = 0;
};

struct WaitTimes {
  double avgWaitMinutes = 0;
  double avgServiceMinutes = 0;
  double currentAvgWaitMinutes = 0;
};

struct HourCount {
  int hour = 0;  // 0 to 23, local
  int count = 0;
  bool isPeak = false;
};

struct DayFigures {
  std::string date;  // YYYY-MM-DD
  double revenue = 0;
  int patients = 0;
  int newPatients = 0;
  int returningPatients = 0;
  int consultations = 0;
};

struct MonthFigures {
  std::string month;  // YYYY-MM
  int patients = 0;
};

// An entry of today's queue still to be seen, for the administrator's live view.
struct LiveEntry {
  int tokenNumber = 0;
  std::string patientName;
  std::optional<std::string> doctorName;  // none: not given to a doctor yet
  std::string status;                     // "CURRENT" or "WAITING"
};

struct DoctorDay {
  std::string id, name;
  int patients = 0;
  double revenue = 0;
};

struct RecentConsultation {
  std::string doctorName, patientName;
  double fee = 0;
  std::int64_t at = 0;  // unix seconds
};

class AnalyticsStore {
 public:
  explicit AnalyticsStore(Database& db) : db_(db) {}

  // The `days` clinic days ending today, oldest first, every day present.
  std::vector<DayFigures> days(const AnalyticsScope& scope, int days);
  // The figures of the `days` clinic days ending today.
  PeriodSummary summary(const AnalyticsScope& scope, int days);
  WaitTimes waits(const AnalyticsScope& scope, int days);
  // Check-ins by local hour over the `days` clinic days ending today: the hours 08 to 20 and any
  // other hour with a check-in; empty when there was none.
  std::vector<HourCount> hours(const AnalyticsScope& scope, int days);
  // The `months` calendar months ending with this one, oldest first.
  std::vector<MonthFigures> months(const AnalyticsScope& scope, int months);

  // The clinic's day so far, for its administrator (the scope's doctor is ignored):
  // today's entries in consultation, then the waiting ones, in queue order;
  std::vector<LiveEntry> liveQueue(const AnalyticsScope& scope);
  // the doctors with a visit or a collected fee today, busiest first;
  std::vector<DoctorDay> doctorsToday(const AnalyticsScope& scope);
  // today's last `limit` consultations, newest first.
  std::vector<RecentConsultation> recentConsultations(const AnalyticsScope& scope, int limit);

 private:
  Database& db_;
};

}  // namespace halvora::service
