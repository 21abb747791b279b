#include "demo_history.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <sstream>

#include "crypto/random.hpp"
#include "storage/clinic_time.hpp"
#include "storage/consultation_save.hpp"

namespace halvora::service {

namespace {

struct Person {
  std::string name;
  int age = 0;
  std::string gender;
};

struct Pools {
  std::vector<Person> people;
  std::vector<std::string> diagnoses;
};

Pools readPools() {
  Pools pools;
  std::istringstream in{std::string(demoHistoryText())};
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) f.push_back(cell);
    if (f[0] == "patient" && f.size() == 4) pools.people.push_back({f[1], std::stoi(f[2]), f[3]});
    if (f[0] == "diagnosis" && f.size() == 2) pools.diagnoses.push_back(f[1]);
  }
  return pools;
}

struct Doctor {
  std::string id, name;
  double fee;
  double perDay;  // visits on an ordinary weekday at the end of the period
};

struct Seen {
  std::string id;
  int visits = 0;
  std::int64_t lastAt = 0;  // the last consultation's time
};

// A history day has visits when it holds queue entries: the desk's own work is never mixed with
// generated visits.
bool hasVisits(Database& db, const std::string& clinicId, const std::string& day) {
  auto s = db.prepare("SELECT 1 FROM queue_entries WHERE clinic_id = ?1 AND clinic_day = ?2");
  s.bindAll(clinicId, day);
  return s.step();
}

}  // namespace

void seedDemoHistory(App& app, int days) {
  auto mehta = app.users().findByEmail("dr.mehta@demo.halvora.in");
  auto iyer = app.users().findByEmail("dr.iyer@demo.halvora.in");
  if (!mehta || !iyer || !mehta->clinicId) return;
  const auto clinicId = *mehta->clinicId;
  const auto zone = app.patients().clinicTimeZone(clinicId).value_or("");
  const auto now = app.now();
  const auto today = daysFromDate(clinicDay(zone, now));
  const auto first = today - days;
  auto& db = app.db();

  const auto pools = readPools();
  const std::vector<Doctor> doctors = {{mehta->id, mehta->name, 500, 14},
                                       {iyer->id, iyer->name, 400, 9}};
  std::vector<Seen> seen;
  int made = 0;

  db.transaction([&] {
    // A later start continues after the last day with visits, so that the days since then are
    // not empty, with the patients the history already has.
    auto from = first;
    {
      auto last = db.prepare(
          "SELECT MAX(clinic_day) FROM queue_entries WHERE clinic_id = ?1 AND clinic_day < ?2");
      last.bindAll(clinicId, dateFromDays(today));
      if (last.step() && !last.isNull(0))
        from = std::max(first, daysFromDate(last.text(0)) + 1);
      auto known = db.prepare(
          "SELECT p.id, COUNT(c.id), COALESCE(MAX(c.created_at), 0) FROM patients p "
          "LEFT JOIN consultations c ON c.patient_id = p.id AND c.clinic_id = p.clinic_id "
          "WHERE p.clinic_id = ?1 AND p.phone LIKE '98230%' GROUP BY p.id ORDER BY p.phone");
      known.bind(1, clinicId);
      while (known.step())
        seen.push_back({known.text(0), static_cast<int>(known.integer(1)), known.integer(2)});
      made = static_cast<int>(seen.size());
    }

    for (auto day = from; day <= today; ++day) {
      if ((day + 4) % 7 == 0) continue;  // Sunday, the weekly off
      const auto date = dateFromDays(day);
      if (hasVisits(db, clinicId, date)) continue;
      // Each day draws from its own sequence: a day comes out the same whenever it is made.
      std::mt19937 rng(static_cast<std::uint32_t>(20260915 + day));
      auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
      auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

      // A new face: a first name of one person with the family name of another.
      auto newPatient = [&](std::int64_t at) {
        const auto& a = pools.people[static_cast<std::size_t>(made) % pools.people.size()];
        const auto& b =
            pools.people[static_cast<std::size_t>(made * 7 + made / 70) % pools.people.size()];
        auto firstName = a.name.substr(0, a.name.find(' '));
        auto family = b.name.substr(b.name.find(' ') + 1);
        Seen p{randomHex(12)};
        char phone[16];
        std::snprintf(phone, sizeof phone, "98230%05d", made);
        ++made;
        db.prepare(
              "INSERT INTO patients (id, clinic_id, name, age, gender, phone, created_at, "
              "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7)")
            .bindAll(p.id, clinicId, firstName + " " + family,
                     std::clamp(a.age + between(-6, 6), 1, 90), a.gender, std::string(phone), at)
            .run();
        seen.push_back(p);
        return seen.size() - 1;
      };
      const auto midnight = day * 86400 - utcOffsetAt(zone, day * 86400);
      // Who comes: three in ten are new; about one in eight is back within the follow-up week.
      // Nobody comes twice in a day.
      auto whoComes = [&](std::int64_t arrived) {
        if (seen.empty() || chance(0.3)) return newPatient(arrived);
        auto withinWeek = [&](std::size_t i) {
          return seen[i].visits > 0 && arrived - seen[i].lastAt < kFollowUpWindowDays * 86400;
        };
        if (chance(0.18)) {
          std::vector<std::size_t> recent;
          for (std::size_t i = 0; i < seen.size(); ++i)
            if (withinWeek(i) && seen[i].lastAt < midnight) recent.push_back(i);
          if (!recent.empty())
            return recent[static_cast<std::size_t>(between(0, static_cast<int>(recent.size()) - 1))];
        }
        // Anyone else comes back after a while: a few draws find someone not seen this week.
        for (int tries = 0; tries < 4; ++tries) {
          auto who = static_cast<std::size_t>(between(0, static_cast<int>(seen.size()) - 1));
          if (!withinWeek(who)) return who;
        }
        return newPatient(arrived);
      };

      // The practice has grown by a third over the period; Mondays are busiest.
      double growth = 0.75 + 0.25 * static_cast<double>(day - first) / days;
      double weekday = (day + 4) % 7 == 1 ? 1.25 : (day + 4) % 7 == 6 ? 0.8 : 1.0;
      for (const auto& doctor : doctors) {
        int count =
            std::max(2, static_cast<int>(doctor.perDay * growth * weekday) + between(-3, 3));
        std::vector<std::int64_t> arrivals;
        for (int i = 0; i < count; ++i) {
          // Morning consulting 09:30-13:00 is busier than the evening's 17:00-20:00.
          bool morning = chance(0.6);
          double minute = morning ? std::normal_distribution<double>(11 * 60, 50)(rng)
                                  : std::normal_distribution<double>(18 * 60 + 30, 40)(rng);
          minute = morning ? std::clamp(minute, 9.0 * 60 + 15, 13.0 * 60)
                           : std::clamp(minute, 17.0 * 60, 20.0 * 60 + 15);
          arrivals.push_back(midnight + static_cast<std::int64_t>(minute) * 60 + between(0, 59));
        }
        std::sort(arrivals.begin(), arrivals.end());
        std::int64_t free = 0;
        int token = 0;
        for (auto arrived : arrivals) {
          auto called = std::max(arrived + between(2, 6) * 60, free + 60);
          auto done = called + between(6, 15) * 60;
          if (done + 600 > now) break;  // today: only the visits already over
          auto& patient = seen[whoComes(arrived)];
          // About one in ten checks in at the reception tablet rather than at the desk.
          const char* source = chance(0.1) ? "kiosk" : "staff";
          auto entryId = randomHex(12);
          // A few never come in when called: the desk takes them off the queue.
          if (chance(0.03)) {
            db.prepare(
                  "INSERT INTO queue_entries (id, clinic_id, clinic_day, patient_id, doctor_id, "
                  "doctor_name, token_number, status, source, position, created_at, removed_at) "
                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'WAITING', ?8, ?7, ?9, ?10)")
                .bindAll(entryId, clinicId, date, patient.id, doctor.id, doctor.name, ++token,
                         source, arrived, called)
                .run();
            continue;
          }
          free = done;
          bool followUp =
              patient.visits > 0 && done - patient.lastAt <= kFollowUpWindowDays * 86400;
          patient.visits++;
          patient.lastAt = done;
          db.prepare(
                "INSERT INTO queue_entries (id, clinic_id, clinic_day, patient_id, doctor_id, "
                "doctor_name, token_number, status, source, position, created_at, called_at, "
                "called_by, completed_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'COMPLETED', "
                "?8, ?7, ?9, ?10, ?5, ?11)")
              .bindAll(entryId, clinicId, date, patient.id, doctor.id, doctor.name, ++token,
                       source, arrived, called, done)
              .run();
          const auto& diagnosis = pools.diagnoses[static_cast<std::size_t>(
              between(0, static_cast<int>(pools.diagnoses.size()) - 1))];
          // A follow-up within the week pays half, as the consultation screen suggests.
          double fee = followUp ? std::round(doctor.fee / 2) : doctor.fee;
          bool waived = chance(0.04);
          int method = between(0, 9);
          db.prepare(
                "INSERT INTO consultations (id, clinic_id, patient_id, doctor_id, doctor_name, "
                "diagnosis, consultation_fee, created_at, clinic_day, queue_entry_id, "
                "token_number, visit_number, is_follow_up, payment_status, payment_method, "
                "payment_amount, payment_collected_at, delivery_status) VALUES (?1, ?2, ?3, ?4, "
                "?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?7, ?16, 'delivered')")
              .bindAll(randomHex(12), clinicId, patient.id, doctor.id, doctor.name, diagnosis, fee,
                       done, date, entryId, token, patient.visits, followUp,
                       waived ? "waived" : "paid",
                       waived       ? "free_waived"
                       : method < 5 ? "cash"
                       : method < 9 ? "upi"
                                    : "card",
                       done + between(1, 8) * 60)
              .run();
        }
      }
    }
  });
}

}  // namespace halvora::service
