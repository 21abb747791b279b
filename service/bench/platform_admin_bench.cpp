// Platform administration latency through the whole handler (routing, token, store, JSON):
// p50 and p95 of GET /orgs?search= over 2,000 organisations, and of an operator's GET /users
// over 10,000 accounts.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app.hpp"
#include "crypto/tokens.hpp"

using namespace halvora::service;

namespace {

// Times each call on its own and sorts the samples, so a percentile is an index into them: 200
// rounds give p50 at index 100 and p95 at index 190. The budget is only printed, not enforced.
// rounds must be at least 1, since ms.back() needs a sample.
void report(const char* what, double budget, int rounds, const std::function<Response()>& call) {
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    auto start = std::chrono::steady_clock::now();
    auto r = call();
    ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    // Checked after the clock is read, so it adds nothing to the sample. Without it a quick 401 or
    // 500 would pass as good latency.
    if (r.status != 200) std::abort();
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%s: %zu calls, p50 %.3f ms, p95 %.3f ms, max %.3f ms (budget: p95 at most %.0f ms)\n",
              what, ms.size(), ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back(), budget);
}

}  // namespace

int main() {
  auto dir = std::filesystem::temp_directory_path() /
             ("halvora-platform-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    // The App lives in this inner block so that it is destroyed, with its database, before the
    // folder is removed.
    Settings s;
    s.dataDir = dir;
    App app(s, Database::open(dir / "db", serviceMigrations()), "0123456789abcdef0123456789abcdef",
            5080);
    const char* cities[] = {"Pune",   "Nagpur", "Nashik",   "Satara", "Kolhapur",
                            "Akola",  "Thane",  "Aurangabad", "Latur", "Solapur"};
    const char* words[] = {"Arogya", "Sanjeevani", "Lotus", "Shree", "Care",
                           "Family", "City",       "Sai",   "Om",    "Jeevan"};
    std::string operatorId;
    // One transaction around all the inserts spares a commit for each of the 14,000 seeded rows.
    app.db().transaction([&] {
      auto org = app.db().prepare(
          "INSERT INTO organisations (id, name, city, state, created_at) VALUES (?1, ?2, ?3, "
          "'Maharashtra', 1)");
      auto clinic = app.db().prepare(
          "INSERT INTO clinics (id, org_id, name, city, state, time_zone, created_at) VALUES "
          "(?1, ?2, ?3, ?4, 'Maharashtra', 'Asia/Kolkata', 1)");
      auto user = app.db().prepare(
          "INSERT INTO users (id, name, email, role, password_hash, clinic_id, org_id, "
          "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 'x', ?5, ?6, 1, 1)");
      const char* roles[] = {"admin", "doctor", "doctor", "staff", "staff"};
      // Each organisation gets one clinic and five accounts, which makes 10,000 accounts besides
      // the operator.
      for (int i = 0; i < 2000; ++i) {
        char id[16], cid[16];
        std::snprintf(id, sizeof id, "o%d", i);
        std::snprintf(cid, sizeof cid, "c%d", i);
        // The two words vary at different speeds, so names repeat in a known pattern: i = 87 gives
        // "Sai Om Clinic 87" in Aurangabad, and "Sai Om" comes back every 100 rows, 20 times in
        // all.
        auto name = std::string(words[i % 10]) + " " + words[(i / 10) % 10] + " Clinic " +
                    std::to_string(i);
        org.bindAll(std::string(id), name, std::string(cities[i % 10])).run();
        org.reset();
        clinic.bindAll(std::string(cid), std::string(id), name, std::string(cities[i % 10])).run();
        clinic.reset();
        for (int k = 0; k < 5; ++k) {
          char uid[16], email[40];
          // i * 5 + k keeps ids unique across organisations: organisation 137 holds u685 to u689.
          std::snprintf(uid, sizeof uid, "u%d", i * 5 + k);
          std::snprintf(email, sizeof email, "user%d@clinic%d.in", k, i);
          user.bindAll(std::string(uid), std::string("User ") + uid, std::string(email),
                       std::string(roles[k]), std::string(cid), std::string(id))
              .run();
          user.reset();
        }
      }
      operatorId = app.users().createUser(NewUser{"Operator", "ops@halvora.in", std::nullopt,
                                                  "superadmin", "x", std::nullopt, std::nullopt,
                                                  std::nullopt, false, true});
    });
    // Signing the token directly skips sign-in, so the placeholder password hashes are never
    // checked. App::requireUser needs only the sub claim and reads the rest from the stored user.
    auto bearer = "Bearer " + app.signer().issue({{"sub", operatorId}}, kAudienceApi,
                                                 std::chrono::seconds(3600), app.now());
    auto get = [&](const std::string& path, std::optional<std::string> search) {
      Request r;
      r.method = "GET";
      r.path = path;
      if (search) r.query["search"] = *search;
      r.headers = {{"authorization", bearer}};
      return app.handle(r);
    };
    // Mixes city and name words, upper and lower case, digits, a bare "%" and "xyz", which no
    // seeded name or city contains.
    std::vector<std::string> searches = {"pune", "Lotus", "clinic 1", "xyz", "a", "sai om",
                                         "%",    "NAGPUR", "care",    "19"};
    // Shared by reference across the calls, so 200 rounds send each of the ten terms 20 times.
    std::size_t n = 0;
    report("GET /orgs?search= over 2,000 organisations", 15, 200,
           [&] { return get("/api/orgs", searches[n++ % searches.size()]); });
    report("GET /orgs (no search) over 2,000 organisations", 15, 50,
           [&] { return get("/api/orgs", std::nullopt); });
    report("an operator's GET /users over 10,000 accounts", 50, 50,
           [&] { return get("/api/users", std::nullopt); });
  }
  std::filesystem::remove_all(dir);
}
