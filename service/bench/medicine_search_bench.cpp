// Medicine search latency: p50 and p95 per query for 2 to 6 letter prefixes, over the shipped
// catalogue and over 100,000 made-up rows added for this measurement only.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "storage/database.hpp"
#include "storage/medicines.hpp"

using namespace halvora::service;

namespace {

// Times medicine searches against a temporary database, first with the shipped catalogue alone and
// then with 100,000 synthetic rows added. Both passes use the same list of name prefixes, so a
// difference between their figures comes from the larger table and not from other queries. report
// runs the list three times, needs at least one query for its percentiles, and aborts if a search
// returns more than ten rows.
void report(const char* what, MedicineStore& store, const std::vector<std::string>& queries) {
  std::vector<double> ms;
  for (int round = 0; round < 3; ++round)
    for (const auto& q : queries) {
      auto start = std::chrono::steady_clock::now();
      auto found = store.search(q);
      ms.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
      if (found.size() > 10) std::abort();
    }
  std::sort(ms.begin(), ms.end());
  std::printf("%s: %zu queries, p50 %.3f ms, p95 %.3f ms, max %.3f ms (budget: p95 at most 5 ms)\n",
              what, ms.size(), ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back());
}

}  // namespace

int main() {
  auto dir = std::filesystem::temp_directory_path() /
             ("halvora-medicine-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    auto db = Database::open(dir / "db", serviceMigrations());
    MedicineStore store(*db);
    store.loadCatalogue(shippedMedicineCatalogue());

    // Prefixes of 2 to 6 letters of the catalogue's own words, and of a few inner parts.
    std::vector<std::string> queries;
    for (const auto& m : parseMedicineCatalogue(shippedMedicineCatalogue()))
      for (std::size_t len = 2; len <= 6 && len <= m.name.size(); ++len)
        queries.push_back(m.name.substr(0, len));
    std::mt19937 rng(7);
    std::shuffle(queries.begin(), queries.end(), rng);
    // At most 1,000 queries remain, which makes up to 3,000 samples per report. The min keeps a
    // shorter list from being padded with empty strings.
    queries.resize(std::min<std::size_t>(queries.size(), 1000));
    report("shipped catalogue", store, queries);

    const char* syllables[] = {"ra",  "mo",   "xi",  "ce",  "ta",  "li",  "pro",  "zol",
                               "fen", "dine", "mab", "vir", "sar", "tan", "pine", "lol"};
    std::vector<MedicineSuggestion> rows;
    for (int i = 0; i < 100'000; ++i) {
      std::string name;
      for (int s = 0; s < 4; ++s) name += syllables[rng() % 16];
      name[0] = static_cast<char>(std::toupper(name[0]));
      // The running number keeps names distinct, as four syllables out of 16 give only 65,536
      // combinations.
      rows.push_back({name + " Tablet " + std::to_string(i),
                      "Synthetic",
                      {"10mg", "20mg"},
                      {"Once daily"},
                      "",
                      "",
                      ""});
    }
    store.add(rows);
    report("shipped catalogue + 100,000 rows", store, queries);
  }
  // Store and database are closed by the end of the block above, before their directory goes.
  std::filesystem::remove_all(dir);
}
