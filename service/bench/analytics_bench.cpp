// The analytics, the administrator's dashboard and credit balance, the desk's day summary, the queue beside them and the short searches over
// years of generated data: one clinic with three years and 1,000,000 visits (20 doctors, about
// 900 a day, each with a consultation and a fee: 4% waived, 3% removed from the queue, 5% seen
// without a queue entry), 150,000 patients, and a second small clinic. It also times the
// one-time build of the rollups over that history and weighs the database before and after.
//
//   halvora_analytics_bench [visits]   (1,000,000 unless given; the days stay three years)
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app.hpp"
#include "storage/clinic_time.hpp"
#include "storage/database.hpp"
#include "storage/medicines.hpp"
#include "storage/patients.hpp"
#include "storage/users.hpp"

using namespace halvora::service;
using Clock = std::chrono::steady_clock;

namespace {

// Measures how fast the service answers reporting, queue and search reads once a clinic has years
// of history behind it. main opens a temporary database with the migrations below version 14, lets
// generate fill it from a seeded random sequence, then reopens it with the full list so that the
// upgrade runs over existing rows. An App then takes over the handle with its clock frozen, and
// get hands it requests in process, with no socket involved. Practice carries the ids and the
// chosen moment from generation to measurement, and Figures turns each group of timings into
// percentiles.
constexpr int kDays = 3 * 365;
constexpr int kDoctors = 20;
constexpr int kPatients = 150'000;
// India is five and a half hours ahead of UTC with no daylight saving, so one constant is enough:
// local midnight of day n is n * 86400 - 19800 in UTC seconds.
constexpr std::int64_t kIst = 19800;

// The steady clock never goes backwards, so a change of the wall clock during a run cannot distort
// a figure.
double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Figures {
  std::vector<double> ms;
  // Takes the element at index q * size, rounded down, without interpolation. Twenty samples at
  // 0.95 give index 19, the slowest one; forty give index 38, the second slowest. A single slow
  // call therefore sets the p95 of a twenty-sample route.
  double at(double q) {
    std::sort(ms.begin(), ms.end());
    // The empty test guards size() - 1, which would wrap around on an unsigned zero; the min keeps
    // q = 1 inside the vector.
    return ms.empty() ? 0 : ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))];
  }
};

// The index into doctors is also the number in the doctor's name and the one the fee is worked out
// from, so the creation order matters. now is in UTC seconds.
struct Practice {
  std::string clinicId, otherClinicId, adminId, staffId;
  std::vector<std::string> doctors;
  std::int64_t now = 0;
};

// Writes the history straight into the tables, as a clinic's years of use would have left them.
void generate(Database& db, Practice& p, long visits) {
  UserStore users(db);
  auto org = users.createOrganisation("Bench Clinic", "Pune", "Maharashtra");
  p.clinicId = users.createClinic(org, "Bench Clinic", "Pune", "Maharashtra", "Asia/Kolkata");
  auto otherOrg = users.createOrganisation("Small Clinic", "Nashik", "Maharashtra");
  p.otherClinicId =
      users.createClinic(otherOrg, "Small Clinic", "Nashik", "Maharashtra", "Asia/Kolkata");
  for (int d = 0; d < kDoctors; ++d)
    p.doctors.push_back(users.createUser(NewUser{"Dr Bench " + std::to_string(d),
                                                 "doctor" + std::to_string(d) + "@bench.in",
                                                 std::nullopt, "doctor", "x", p.clinicId, org,
                                                 std::nullopt, false, true}));
  p.adminId = users.createUser(NewUser{"Bench Admin", "admin@bench.in", std::nullopt, "admin", "x",
                                       p.clinicId, org, std::nullopt, false, true});
  p.staffId = users.createUser(NewUser{"Bench Desk", "desk@bench.in", std::nullopt, "staff", "x",
                                       p.clinicId, org, std::nullopt, false, true});
  auto otherDoctor = users.createUser(NewUser{"Dr Small", "small@bench.in", std::nullopt, "doctor",
                                              "x", p.otherClinicId, otherOrg, std::nullopt, false,
                                              true});

  // Today is the last day; now is 13:00 in the clinic.
  auto today = daysFromDate("2027-06-30");
  // 13:00 in the clinic is 07:30 UTC on the same date.
  p.now = today * 86400 + 13 * 3600 - kIst;
  const char* first[] = {"Asha",  "Ravi",   "Sunita", "Vijay", "Meena", "Anil",  "Kavita",
                         "Rahul", "Pooja",  "Suresh", "Lata",  "Nitin", "Geeta", "Amit",
                         "Rekha", "Sanjay", "Priya",  "Manoj", "Neha",  "Deepak"};
  const char* last[] = {"Patil",  "Sharma", "Kulkarni", "Deshmukh", "Joshi", "Rao",   "Iyer",
                        "Nair",   "Reddy",  "Shah",     "Mehta",    "Gupta", "Yadav", "Pawar",
                        "Jadhav", "Shinde", "Kumar",    "Singh",    "Menon", "Bhat"};
  // The fixed seed makes each run draw the same sequence, so the same visit count gives comparable
  // data between runs.
  std::mt19937 rng(17);
  // Both ends are included: between(5, 15) is 5 plus a remainder of 0 to 10. lo must not exceed
  // hi.
  auto between = [&](int lo, int hi) { return lo + static_cast<int>(rng() % (hi - lo + 1)); };
  // One transaction spans the whole history, which spares a commit for each of the many inserts.
  db.transaction([&] {
    auto patient = db.prepare(
        "INSERT INTO patients (id, clinic_id, name, age, gender, phone, symptoms, created_at, "
        "updated_at) VALUES (?1, ?2, ?3, ?4, 'FEMALE', ?5, '', ?6, ?6)");
    // Local midnight of the first day. Patients are registered ten minutes apart from here, so
    // 150,000 of them fill about 1,042 of the 1,095 days and none is dated after now.
    auto start = (today - kDays + 1) * 86400 - kIst;
    // The last 200 numbers, from 150,000 up, belong to the small clinic; the visits below rely on
    // this split when they pick a patient.
    for (int i = 0; i < kPatients + 200; ++i) {
      bool small = i >= kPatients;
      char id[16], phone[16];
      std::snprintf(id, sizeof id, "p%d", i);
      // The multiplier shares no factor with 10^9, so the nine digits differ for each patient. The
      // LL matters: 150,000 * 104,729 is over 15 billion and would overflow an int.
      std::snprintf(phone, sizeof phone, "%d%09lld", 6 + i % 4, i * 104'729LL % 1'000'000'000);
      patient
          .bindAll(std::string(id), small ? p.otherClinicId : p.clinicId,
                   std::string(first[rng() % 20]) + " " + last[rng() % 20], 20 + i % 60,
                   std::string(phone), start + static_cast<std::int64_t>(i) * 600)
          .run();
      // A prepared statement has to be reset before it can be bound and run again.
      patient.reset();
    }
    auto entry = db.prepare(
        "INSERT INTO queue_entries (id, clinic_id, clinic_day, patient_id, doctor_id, doctor_name, "
        "token_number, status, source, position, created_at, called_at, called_by, completed_at, "
        "removed_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'staff', ?7, ?9, ?10, ?11, ?12, ?13)");
    auto consultation = db.prepare(
        "INSERT INTO consultations (id, clinic_id, patient_id, doctor_id, doctor_name, diagnosis, "
        "consultation_fee, created_at, clinic_day, queue_entry_id, token_number, payment_status, "
        "payment_method, payment_amount, payment_collected_at, delivery_status) VALUES (?1, ?2, "
        "?3, ?4, ?5, 'Viral fever', ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?6, ?13, 'delivered')");
    long made = 0;
    // Writes one visit as a queue entry, a consultation or both. Waiting and removed visits get
    // only the entry, visits without an entry get only the consultation, and the rest get both,
    // linked by the entry id.
    auto visit = [&](const std::string& clinic, const std::string& doctor, int doctorNo,
                     const std::string& day, std::int64_t dayStart, int token, int patientNo,
                     bool waiting) {
      // The counter is shared by both clinics, so the "e" and "c" ids made from it stay unique
      // across the tables' whole content.
      auto n = std::to_string(++made);
      auto arrived = dayStart + 9 * 3600 + between(0, 11 * 3600);
      // Patients still waiting arrived between one minute and one hour before now, whatever
      // arrival time was drawn above.
      if (waiting) arrived = p.now - between(60, 3600);
      auto called = arrived + between(5, 40) * 60;
      auto done = called + between(5, 15) * 60;
      int kind = between(0, 99);
      // kind runs from 0 to 99: 0 to 2 is removed (3%), 3 to 7 has no queue entry (5%). Waiting
      // visits are exempt from both, so they always get an entry.
      bool removed = !waiting && kind < 3, noEntry = !waiting && kind >= 3 && kind < 8;
      char pid[16];
      std::snprintf(pid, sizeof pid, "p%d", patientNo);
      // Stays empty for a visit without a queue entry, and is then bound that way as the
      // consultation's queue_entry_id.
      std::optional<std::string> entryId;
      if (!noEntry) {
        entryId = "e" + n;
        // A removed entry keeps the status WAITING, just like a patient still in the queue; only
        // removed_at, ten minutes after arrival, tells them apart. Neither has call or completion
        // values. The token is bound once and also serves as the position.
        entry
            .bindAll(*entryId, clinic, day, std::string(pid), doctor,
                     "Dr Bench " + std::to_string(doctorNo), token,
                     waiting ? "WAITING" : removed ? "WAITING" : "COMPLETED", arrived,
                     waiting || removed ? std::optional<std::int64_t>() : called,
                     waiting || removed ? std::optional<std::string>() : doctor,
                     waiting || removed ? std::optional<std::int64_t>() : done,
                     removed ? std::optional<std::int64_t>(arrived + 600) : std::nullopt)
            .run();
        entry.reset();
      }
      if (waiting || removed) return;
      bool waived = between(0, 99) < 4;
      // The fee follows from the doctor's number, in steps of 50 from 300 to 650: doctor 19 gives
      // 19 % 8 = 3, so 450. The same parameter fills payment_amount, for waived visits too. The
      // consultation is created at the moment the queue entry completes.
      consultation
          .bindAll("c" + n, clinic, std::string(pid), doctor,
                   "Dr Bench " + std::to_string(doctorNo), 300 + 50 * (doctorNo % 8), done,
                   day, entryId, token, waived ? "waived" : "paid",
                   waived ? "free_waived" : (between(0, 1) ? "cash" : "upi"),
                   done + between(1, 8) * 60)
          .run();
      consultation.reset();
    };
    double perDay = static_cast<double>(visits) / kDays;
    for (int d = 0; d < kDays; ++d) {
      auto dayNo = today - kDays + 1 + d;
      auto day = dateFromDays(dayNo);
      auto dayStart = dayNo * 86400 - kIst;
      // Spreads the days between 80% and just under 120% of the average. With 1,000,000 visits the
      // average is about 913, so a day gets 730 to 1,095.
      int count = static_cast<int>(perDay * (0.8 + 0.4 * (rng() % 1000) / 1000.0));
      bool isToday = dayNo == today;
      if (isToday) count /= 2;  // the morning so far
      // Tokens start again at 1 for each doctor on each day.
      std::vector<int> tokens(kDoctors, 0);
      for (int v = 0; v < count; ++v) {
        int doc = between(0, kDoctors - 1);
        // The last 60 visits of today, three per doctor on average, form the live queue that GET
        // /api/queue is later measured on. If today has fewer than 60, all of them wait.
        bool waiting = isToday && v >= count - 3 * kDoctors;
        visit(p.clinicId, p.doctors[doc], doc, day, dayStart, ++tokens[doc],
              between(0, kPatients - 1), waiting);
      }
      // The small clinic: a few visits a week.
      if (d % 3 == 0)
        visit(p.otherClinicId, otherDoctor, 0, day, dayStart, 1, kPatients + between(0, 199),
              false);
    }
    std::printf("generated %ld visit rows over %d days, %d patients\n", made, kDays, kPatients);
  });
}

// Counts the write-ahead log along with the main file, since recent pages may be only there.
std::uintmax_t sizeOf(const std::filesystem::path& file) {
  std::uintmax_t total = 0;
  for (const char* suffix : {"", "-wal"})
    if (std::filesystem::exists(file.string() + suffix))
      total += std::filesystem::file_size(file.string() + suffix);
  return total;
}

// Calls the App directly, so the timings cover routing, sign-in and the query but no network.
Response get(App& app, const std::string& path, const std::string& bearer) {
  Request r;
  r.method = "GET";
  r.target = path;
  parseTarget(path, r.path, r.query);
  r.headers = {{"authorization", bearer}};
  return app.handle(r);
}

}  // namespace

int main(int argc, char** argv) {
  long visits = argc > 1 ? std::atol(argv[1]) : 1'000'000;
  auto dir = std::filesystem::temp_directory_path() /
             ("halvora-analytics-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto file = dir / "db";
  {
    Practice p;
    std::vector<Migration> before;
    // Stopping below version 14 leaves the rollups out while the history is written, so the second
    // open has to build them from all the rows at once.
    for (const auto& m : serviceMigrations())
      if (m.version < 14) before.push_back(m);
    {
      auto start = Clock::now();
      auto db = Database::open(file, before);
      generate(*db, p, visits);
      std::printf("generation: %.1f s\n", msSince(start) / 1000);
    }
    // The generating handle has gone out of scope by now, so the file is measured and reopened
    // with no other connection to it here.
    auto sizeBefore = sizeOf(file);
    auto start = Clock::now();
    auto db = Database::open(file, serviceMigrations());
    double build = msSince(start);
    {
      auto lease = db->lock();
      // Moves the log into the main file and cuts it to zero length; otherwise sizeOf would count
      // pages held in both.
      db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    std::printf("rollup build (migration 14, once): %.1f s; database %.0f MB before, %.0f MB after\n",
                build / 1000, sizeBefore / 1048576.0, sizeOf(file) / 1048576.0);

    Settings settings;
    settings.dataDir = dir;
    App app(settings, std::move(db), "0123456789abcdef0123456789abcdef", 5080);
    // The clock stands still at the last generated day, so "today" has data and the tokens issued
    // below at the same moment do not expire during the run. The lambda refers to p, which is
    // declared earlier and so outlives app.
    app.setClock([&] { return p.now; });
    auto bearer = [&](const std::string& user) {
      return "Bearer " + app.signer().issue({{"sub", user}}, kAudienceApi,
                                            std::chrono::seconds(86400), p.now);
    };
    auto admin = bearer(p.adminId), doctor = bearer(p.doctors[3]), desk = bearer(p.staffId);

    std::vector<std::string> routes;
    for (const char* range : {"today", "7days", "30days"}) {
      routes.push_back(std::string("/api/analytics/summary?range=") + range);
      routes.push_back(std::string("/api/analytics/wait-time?range=") + range);
    }
    for (const char* days : {"1", "7", "30", "366"}) {
      routes.push_back(std::string("/api/analytics/daily?days=") + days);
      routes.push_back(std::string("/api/analytics/footfall?days=") + days);
    }
    routes.push_back("/api/analytics/hourly");
    routes.push_back("/api/analytics/peak-hours");
    routes.push_back("/api/analytics/monthly");

    std::printf("\n%-42s %14s %14s\n", "route (p50 / p95 ms, budget p95 <= 50)", "admin",
                "doctor");
    // Holds the highest p95 over the routes, the administrator's reads and the desk summary; the
    // queue and search figures stay out of it.
    double worst = 0;
    for (const auto& route : routes) {
      Figures asAdmin, asDoctor;
      for (int i = 0; i < 20; ++i) {
        // The two roles take turns within each round, so a slow spell of the machine touches both
        // columns.
        for (auto* who : {&asAdmin, &asDoctor}) {
          auto t = Clock::now();
          auto r = get(app, route, who == &asAdmin ? admin : doctor);
          who->ms.push_back(msSince(t));
          if (r.status != 200) {
            std::printf("%s answered %d: %s\n", route.c_str(), r.status, r.body.c_str());
            return 1;
          }
        }
      }
      double a50 = asAdmin.at(0.5), a95 = asAdmin.at(0.95), d50 = asDoctor.at(0.5),
             d95 = asDoctor.at(0.95);
      worst = std::max({worst, a95, d95});
      std::printf("%-42s %6.2f / %5.2f %6.2f / %5.2f\n", route.c_str(), a50, a95, d50, d95);
    }
    // The administrator's own reads: the dashboard and the credit balance.
    for (const char* route : {"/api/analytics/admin-dashboard", "/api/whatsapp-credits/balance"}) {
      Figures asAdmin;
      for (int i = 0; i < 40; ++i) {
        auto t = Clock::now();
        auto r = get(app, route, admin);
        asAdmin.ms.push_back(msSince(t));
        if (r.status != 200) {
          std::printf("%s answered %d: %s\n", route, r.status, r.body.c_str());
          return 1;
        }
      }
      double a95 = asAdmin.at(0.95);
      worst = std::max(worst, a95);
      std::printf("%-42s %6.2f / %5.2f\n", route, asAdmin.at(0.5), a95);
    }
    {
      Figures summary;
      auto day = clinicDay("Asia/Kolkata", p.now);
      for (int i = 0; i < 40; ++i) {
        auto t = Clock::now();
        get(app, "/api/consultations/payments/summary?date=" + day, desk);
        summary.ms.push_back(msSince(t));
      }
      double s95 = summary.at(0.95);
      worst = std::max(worst, s95);
      std::printf("%-42s %6.2f / %5.2f\n", "desk day summary", summary.at(0.5), s95);
    }
    std::printf("worst analytics p95: %.2f ms (budget 50 ms)\n", worst);

    // The queue while two threads loop the analytics.
    {
      // Set by this thread and read by both loops, hence atomic.
      std::atomic<bool> stop{false};
      std::vector<std::thread> loops;
      for (int t = 0; t < 2; ++t)
        loops.emplace_back([&, t] {
          // Thread 0 asks as the doctor from route 0, thread 1 as the administrator from route 7,
          // which starts them on different queries.
          for (std::size_t i = 0; !stop; ++i)
            get(app, routes[(i + t * 7) % routes.size()], t ? admin : doctor);
        });
      Figures queue;
      auto until = Clock::now() + std::chrono::seconds(10);
      while (Clock::now() < until) {
        auto t = Clock::now();
        auto r = get(app, "/api/queue", doctor);
        queue.ms.push_back(msSince(t));
        // Only reports a failure: leaving here with the threads still joinable would end the
        // program through std::terminate.
        if (r.status != 200) std::printf("queue answered %d\n", r.status);
        // The pause is outside the timed span and limits the ten seconds to about 2,000 calls.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      stop = true;
      for (auto& l : loops) l.join();
      std::printf("\nGET /api/queue beside two analytics loops: %zu calls, p50 %.2f ms, p99 %.2f ms "
                  "(budget p99 <= 50 ms)\n",
                  queue.ms.size(), queue.at(0.5), queue.at(0.99));
    }

    // Short patient searches over the big clinic's 150,000 patients.
    {
      PatientStore patients(app.db());
      Figures shortSearch;
      for (int round = 0; round < 5; ++round)
        for (const char* q : {"a", "r", "s", "z", "9", "6", "ra", "sh", "pa", "ku", "zq", "98",
                              "61", "00", "me", "ni"}) {
          auto t = Clock::now();
          patients.list(p.clinicId, q, 50, 0);
          shortSearch.ms.push_back(msSince(t));
        }
      std::printf("patient search, 1-2 characters, %d patients: p50 %.2f ms, p95 %.2f ms "
                  "(budget p95 <= 15 ms)\n",
                  kPatients, shortSearch.at(0.5), shortSearch.at(0.95));
    }

    // Medicine search over 254,000 catalogue rows.
    {
      MedicineStore medicines(app.db());
      auto shipped = parseMedicineCatalogue(shippedMedicineCatalogue());
      const char* syllables[] = {"ra",  "mo",   "xi",  "ce",  "ta",  "li",  "pro",  "zol",
                                 "fen", "dine", "mab", "vir", "sar", "tan", "pine", "lol"};
      std::mt19937 rng(7);
      std::vector<MedicineSuggestion> rows;
      // Numbering starts at the shipped catalogue's size, so shipped and made-up rows together
      // come to 254,000.
      for (std::size_t i = shipped.size(); i < 254'000; ++i) {
        std::string name;
        for (int s = 0; s < 4; ++s) name += syllables[rng() % 16];
        name[0] = static_cast<char>(std::toupper(name[0]));
        // Four syllables out of 16 allow only 65,536 combinations, so the number at the end is
        // what keeps the names distinct.
        rows.push_back({name + " Tablet " + std::to_string(i),
                        "Synthetic",
                        {"10mg"},
                        {"Once daily"},
                        "",
                        "",
                        ""});
      }
      medicines.add(rows);
      std::vector<std::string> queries;
      for (const auto& m : shipped)
        for (std::size_t len = 2; len <= 6 && len <= m.name.size(); ++len)
          queries.push_back(m.name.substr(0, len));
      for (const char* s : {"ra", "mo", "xi", "zo", "fe", "qu", "ox", "zz"}) queries.push_back(s);
      // Shuffling before the cut makes the 1,000 queries a sample of the whole catalogue instead
      // of its first names.
      std::shuffle(queries.begin(), queries.end(), rng);
      // The min matters, as resizing upwards would append empty queries.
      queries.resize(std::min<std::size_t>(queries.size(), 1000));
      Figures search;
      for (const auto& q : queries) {
        auto t = Clock::now();
        medicines.search(q);
        search.ms.push_back(msSince(t));
      }
      std::printf("medicine search, 2-6 letters, 254,000 rows: p50 %.2f ms, p95 %.2f ms "
                  "(budget p95 <= 5 ms)\n",
                  search.at(0.5), search.at(0.95));
    }
  }
  // Runs after the block above has closed the App and its database, so no open file is deleted.
  std::filesystem::remove_all(dir);
}
