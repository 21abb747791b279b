// The medicine catalogue doctors prescribe from: generic medicines with their strengths, usual
// frequencies and category, and a few well-known brands with their makers. It ships with the
// service as a data file and is (re)loaded whenever that file changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/database.hpp"

namespace halvora::service {

struct MedicineSuggestion {
  std::string name;
  std::string category;
  std::vector<std::string> dosages;
  std::vector<std::string> frequencies;
  std::string manufacturer;
  std::string composition;  // brands only; a generic's name is its composition
  std::string packSize;     // only where the name's form word does not tell it
  std::int64_t id = 0;      // catalogue row, set by search()
};

// A catalogue row as the formulary's drug search shows it.
struct DrugEntry {
  std::int64_t id = 0;
  std::string name;
  std::string composition1;  // first active ingredient, with its strength when known
  std::string composition2;  // the others, joined by " + "
  std::string manufacturerName;
  std::string packSizeLabel;
};
DrugEntry drugEntry(const MedicineSuggestion& m);

// Parses the catalogue's tab-separated text: name, category, strengths separated by ";",
// frequencies separated by "|", manufacturer, composition, pack size. Lines starting with "#"
// and blank lines are skipped.
std::vector<MedicineSuggestion> parseMedicineCatalogue(std::string_view text);

class MedicineStore {
 public:
  explicit MedicineStore(Database& db) : db_(db) {}

  // Replaces the catalogue when `text` differs from the one loaded last; cheap otherwise.
  void loadCatalogue(std::string_view text);
  // Adds rows without replacing anything (benchmarks build large catalogues this way).
  void add(const std::vector<MedicineSuggestion>& rows);

  // Up to `limit` medicines for what the doctor typed: names starting with it first, then names
  // with a word starting with it, then names containing it. The text is matched as text, never
  // read as query syntax.
  std::vector<MedicineSuggestion> search(std::string_view typed, int limit = 10);
  // The catalogue row of exactly this name (ignoring case), if any.
  std::optional<MedicineSuggestion> find(std::string_view name);
  // Up to `limit` distinct makers whose name contains the typed text (any case), those starting
  // with it first. The text is matched literally: "%" and "_" are no wildcards.
  std::vector<std::string> manufacturers(std::string_view typed, int limit = 20);

 private:
  Database& db_;
};

// The catalogue shipped with the service (service/data/medicines.tsv, compiled in).
std::string_view shippedMedicineCatalogue();

}  // namespace halvora::service
