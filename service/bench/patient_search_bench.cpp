// Patient directory search latency: p50 and p95 of one page (50 rows) of GET /patients with a
// search over a clinic of 100,000 patients. Texts of three or more characters use the trigram
// index; one- and two-character texts are matched row by row and reported apart.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "storage/database.hpp"
#include "storage/patients.hpp"
#include "storage/users.hpp"

using namespace halvora::service;

namespace {

void report(const char* what, PatientStore& store, const std::string& clinicId,
            const std::vector<std::string>& queries) {
  std::vector<double> ms;
  for (int round = 0; round < 3; ++round)
    for (const auto& q : queries) {
      auto start = std::chrono::steady_clock::now();
      auto found = store.list(clinicId, q, 50, 0);
      ms.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
      if (found.size() > 51) std::abort();
    }
  std::sort(ms.begin(), ms.end());
  std::printf(
      "%s: %zu queries, p50 %.3f ms, p95 %.3f ms, max %.3f ms (budget: p95 at most 15 ms)\n", what,
      ms.size(), ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back());
}

}  // namespace

int main() {
  auto dir = std::filesystem::temp_directory_path() /
             ("halvora-patient-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    auto db = Database::open(dir / "db", serviceMigrations());
    UserStore users(*db);
    auto org = users.createOrganisation("Bench Clinic", "Pune", "Maharashtra");
    auto clinicId = users.createClinic(org, "Bench Clinic", "Pune", "Maharashtra", "Asia/Kolkata");
    PatientStore store(*db);

    const char* first[] = {"Asha",  "Ravi",   "Sunita", "Vijay", "Meena", "Anil",  "Kavita",
                           "Rahul", "Pooja",  "Suresh", "Lata",  "Nitin", "Geeta", "Amit",
                           "Rekha", "Sanjay", "Priya",  "Manoj", "Neha",  "Deepak"};
    const char* last[] = {"Patil",  "Sharma", "Kulkarni", "Deshmukh", "Joshi", "Rao",   "Iyer",
                          "Nair",   "Reddy",  "Shah",     "Mehta",    "Gupta", "Yadav", "Pawar",
                          "Jadhav", "Shinde", "Kumar",    "Singh",    "Menon", "Bhat"};
    std::mt19937 rng(11);
    db->transaction([&] {
      auto insert = db->prepare(
          "INSERT INTO patients (id, clinic_id, name, age, gender, phone, symptoms, created_at, "
          "updated_at) VALUES (?1, ?2, ?3, ?4, 'FEMALE', ?5, '', ?6, ?6)");
      for (int i = 0; i < 100'000; ++i) {
        auto name = std::string(first[rng() % 20]) + " " + last[rng() % 20];
        // snprintf rather than string concatenation: GCC 12 gives a false -Wrestrict on the latter.
        char id[16], phone[16];
        std::snprintf(id, sizeof id, "p%d", i);
        // Distinct numbers: 104,729 is prime to 10^9, so i * 104,729 mod 10^9 never repeats.
        std::snprintf(phone, sizeof phone, "%d%09lld", 6 + i % 4, i * 104'729LL % 1'000'000'000);
        insert.bindAll(std::string(id), clinicId, name, 20 + i % 60, std::string(phone),
                       std::int64_t(1'700'000'000) + i * 60);
        insert.run();
        insert.reset();
      }
    });

    std::vector<std::string> words, digits, shortTexts;
    for (const char* f : first) words.push_back(std::string(f).substr(0, 4));
    for (const char* l : last) words.push_back(l);
    words.push_back("Asha Patil");
    words.push_back("zzzq");  // no match at all
    for (int i = 0; i < 40; ++i) digits.push_back(std::to_string(10'000 + rng() % 90'000));
    for (const char* s : {"a", "ra", "sh", "98", "7", "zq"}) shortTexts.push_back(s);
    report("names, 3+ characters", store, clinicId, words);
    report("phone digits, 5 characters", store, clinicId, digits);
    report("1-2 characters (row by row)", store, clinicId, shortTexts);
  }
  std::filesystem::remove_all(dir);
}
