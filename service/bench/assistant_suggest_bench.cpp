// POST /api/ai/suggest latency inside the service: sign-in check, body parsing, the rule engine
// and the answer, for a spread of complaints, ages, languages and allergies.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app.hpp"
#include "seed.hpp"

using namespace halvora::service;

// Times the suggestion endpoint by passing ready-made JSON requests straight to the App, without a
// socket. A temporary database is seeded with the demo data, and one of its doctors supplies the
// bearer token for each call. The request bodies combine every complaint with three ages and three
// languages, and the whole set is sent ten times. Any answer other than 200 ends the run with exit
// code 1.
int main() {
  auto dir = std::filesystem::temp_directory_path() /
             ("halvora-assistant-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    Settings s;
    s.dataDir = dir;
    App app(s, Database::open(dir / "db", serviceMigrations()), "0123456789abcdef0123456789abcdef",
            5080);
    seedDemo(app.users(), s.demoPassword, s.timeZone);
    // The result is dereferenced unchecked, so the seeding above has to come first and has to
    // create this account.
    auto doctor = *app.users().findByEmail("dr.mehta@demo.halvora.in");
    auto bearer = "Bearer " + app.signer().issue({{"sub", doctor.id}}, kAudienceApi,
                                                 std::chrono::seconds(3600), app.now());
    const std::vector<std::string> complaints = {"Fever, Body Pain, Headache",
                                                 "Fever, Cold & Cough",
                                                 "Sore Throat, Fever",
                                                 "Loose Motions, Vomiting, Stomach Pain",
                                                 "Acidity & Gas",
                                                 "Back Pain, Leg Pain",
                                                 "Rash & Itching",
                                                 "Chest Pain, Breathing Difficulty",
                                                 "Toothache",
                                                 "Period Problems, Stomach Pain",
                                                 "something new, fever since 3 days, tiredness"};
    // Eleven complaints, three ages and three languages give 99 bodies, so the ten rounds below
    // yield 990 samples.
    std::vector<std::string> bodies;
    // The index also picks the gender: even complaints are sent as MALE, odd ones as FEMALE.
    for (std::size_t i = 0; i < complaints.size(); ++i)
      for (int age : {6, 34, 70})
        for (const char* lang : {"en", "hi", "mr"})
          bodies.push_back(nlohmann::json{
              {"symptoms", complaints[i]},
              {"patientAge", age},
              {"patientGender", i % 2 ? "FEMALE" : "MALE"},
              {"language", lang},
              {"forceRefresh", false},
              {"history", "Viral fever (12/10/2026); Acute pharyngitis (03/08/2026)"},
              {"allergies", {"Penicillin", "Sulfa drugs"}},
              {"currentMedications", {"Warfarin", "Amlodipine"}}}
                               .dump());
    std::vector<double> ms;
    for (int round = 0; round < 10; ++round)
      for (const auto& body : bodies) {
        // The request is built before the clock starts, so copying the body and headers is not
        // measured.
        Request r;
        r.method = "POST";
        // There is no query string to split off, so target and path can be set to the same text.
        r.target = r.path = "/api/ai/suggest";
        r.body = body;
        r.headers = {{"authorization", bearer},
                     {"content-type", "application/json"},
                     {"host", "127.0.0.1:5080"}};
        auto start = std::chrono::steady_clock::now();
        auto answer = app.handle(r);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        if (answer.status != 200) {
          std::fprintf(stderr, "suggest answered %d: %s\n", answer.status, answer.body.c_str());
          return 1;
        }
      }
    std::sort(ms.begin(), ms.end());
    // With 990 sorted samples, p50 is index 495 and p95 is 990 * 95 / 100 = 940 in integer
    // arithmetic.
    std::printf(
        "POST /api/ai/suggest: %zu requests, p50 %.3f ms, p95 %.3f ms, max %.3f ms "
        "(budget: p95 at most 20 ms)\n",
        ms.size(), ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back());
  }
  // The App went out of scope with the block above, which releases the database before its
  // directory is deleted.
  std::filesystem::remove_all(dir);
}
