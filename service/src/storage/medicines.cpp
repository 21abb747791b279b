#include "storage/medicines.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "crypto/random.hpp"

namespace halvora::service {

namespace {

std::vector<std::string> split(std::string_view text, char sep) {
  std::vector<std::string> out;
  while (!text.empty()) {
    auto at = text.find(sep);
    auto part = text.substr(0, at);
    if (!part.empty()) out.emplace_back(part);
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return out;
}

// The typed text as FTS5 strings: each word double-quoted (inner quotes doubled), so operators,
// stars and brackets are matched as text. `prefix` makes each word a prefix query.
std::string ftsQuery(const std::vector<std::string>& words, bool prefix) {
  std::string q;
  for (const auto& w : words) {
    if (!q.empty()) q += ' ';
    q += '"';
    for (char c : w) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    q += '"';
    if (prefix) q += '*';
  }
  return q;
}

std::string trimmed(std::string_view s) {
  auto a = s.find_first_not_of(" \t\r\n");
  if (a == std::string_view::npos) return "";
  return std::string(s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1));
}

MedicineSuggestion readRow(Statement& s) {
  MedicineSuggestion m;
  m.name = s.text(0);
  m.category = s.text(1);
  auto list = [](const std::string& text) {
    std::vector<std::string> out;
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_array())
      for (const auto& v : j)
        if (v.is_string()) out.push_back(v.get<std::string>());
    return out;
  };
  m.dosages = list(s.text(2));
  m.frequencies = list(s.text(3));
  m.manufacturer = s.text(4);
  m.id = s.integer(5);
  m.composition = s.text(6);
  m.packSize = s.text(7);
  return m;
}

constexpr const char* kColumns =
    "m.name, m.category, m.dosages, m.frequencies, m.manufacturer, m.id, m.composition, "
    "m.pack_size";

void insertRows(Database& db, const std::vector<MedicineSuggestion>& rows) {
  auto insert = db.prepare(
      "INSERT INTO medicines (name, category, dosages, frequencies, manufacturer, composition, "
      "pack_size) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  for (const auto& m : rows) {
    insert.bindAll(m.name, m.category, nlohmann::json(m.dosages).dump(),
                   nlohmann::json(m.frequencies).dump(), m.manufacturer, m.composition, m.packSize);
    insert.run();
    insert.reset();
  }
  db.exec("INSERT INTO medicines_words(medicines_words) VALUES ('rebuild')");
  db.exec("INSERT INTO medicines_parts(medicines_parts) VALUES ('rebuild')");
}

}  // namespace

std::vector<MedicineSuggestion> parseMedicineCatalogue(std::string_view text) {
  std::vector<MedicineSuggestion> out;
  for (const auto& line : split(text, '\n')) {
    if (line.empty() || line[0] == '#' || trimmed(line).empty()) continue;
    std::vector<std::string> cols;
    std::string_view rest = line;
    while (true) {
      auto at = rest.find('\t');
      cols.emplace_back(trimmed(rest.substr(0, at)));
      if (at == std::string_view::npos) break;
      rest.remove_prefix(at + 1);
    }
    cols.resize(7);
    if (cols[0].empty()) continue;
    out.push_back(
        {cols[0], cols[1], split(cols[2], ';'), split(cols[3], '|'), cols[4], cols[5], cols[6]});
  }
  return out;
}

void MedicineStore::loadCatalogue(std::string_view text) {
  auto digest = keyedDigest("medicine catalogue", text);
  db_.transaction([&] {
    auto s = db_.prepare("SELECT digest FROM catalogue_state WHERE name = 'medicines'");
    if (s.step() && s.text(0) == digest) return;
    db_.exec("DELETE FROM medicines");
    insertRows(db_, parseMedicineCatalogue(text));
    db_.prepare(
           "INSERT INTO catalogue_state (name, digest) VALUES ('medicines', ?1) ON CONFLICT (name) "
           "DO UPDATE SET digest = excluded.digest")
        .bind(1, digest)
        .run();
  });
}

void MedicineStore::add(const std::vector<MedicineSuggestion>& rows) {
  db_.transaction([&] { insertRows(db_, rows); });
}

namespace {
constexpr int kCandidates = 60;
}  // namespace

std::vector<MedicineSuggestion> MedicineStore::search(std::string_view typed, int limit) {
  auto text = trimmed(typed);
  std::vector<std::string> words;
  for (auto& w : split(text, ' '))
    if (!trimmed(w).empty()) words.push_back(trimmed(w));
  std::vector<MedicineSuggestion> out;
  if (words.empty() || limit <= 0) return out;

  // Tiers, each answered from an index, the next asked only while results are missing: names
  // starting with the text (a range on the NOCASE index), names with words starting with the
  // typed words (FTS prefixes), and from three characters on names containing the text
  // (trigrams). Shorter text has no trigram; a search inside every name would be a scan.
  const std::string kMaxUtf8 = "\xf4\x8f\xbf\xbf";
  // Each tier takes its first candidates in index order and only those are ranked (shorter
  // names first), so a 2-letter prefix over a large catalogue never sorts thousands of rows.
  const std::string ranked =
      std::string("SELECT ") + kColumns + " FROM medicines m WHERE m.id IN (";
  const std::string order = " LIMIT " + std::to_string(kCandidates) +
                            ") ORDER BY length(m.name), m.name COLLATE NOCASE LIMIT ?1";
  struct Tier {
    std::string sql;
    std::string param;
  } tiers[] = {
      {ranked +
           "SELECT id FROM medicines WHERE name COLLATE NOCASE >= ?2 AND name COLLATE NOCASE < ?3 "
           "ORDER BY name COLLATE NOCASE" +
           order,
       ""},
      {ranked + "SELECT rowid FROM medicines_words WHERE medicines_words MATCH ?2" + order,
       ftsQuery(words, true)},
      {ranked + "SELECT rowid FROM medicines_parts WHERE medicines_parts MATCH ?2" + order,
       ftsQuery({text}, false)},
  };
  const int tierCount = text.size() >= 3 ? 3 : 2;
  std::vector<std::int64_t> seen;
  auto guard = db_.read();
  for (int t = 0; t < tierCount; ++t) {
    auto& tier = tiers[t];
    if (static_cast<int>(out.size()) >= limit) break;
    auto s = db_.prepare(tier.sql);
    // Earlier tiers' rows come again here; ask for enough to fill the list anyway.
    s.bind(1, limit + static_cast<int>(out.size()));
    if (tier.param.empty()) {
      s.bind(2, text);
      s.bind(3, text + kMaxUtf8);
    } else {
      s.bind(2, tier.param);
    }
    while (s.step() && static_cast<int>(out.size()) < limit) {
      auto id = s.integer(5);
      if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
      seen.push_back(id);
      out.push_back(readRow(s));
    }
  }
  return out;
}

std::optional<MedicineSuggestion> MedicineStore::find(std::string_view name) {
  auto guard = db_.read();
  auto s = db_.prepare(std::string("SELECT ") + kColumns +
                       " FROM medicines m WHERE m.name = ?1 COLLATE NOCASE LIMIT 1");
  s.bind(1, trimmed(name));
  if (!s.step()) return std::nullopt;
  return readRow(s);
}

namespace {

// What one pack of each dosage form usually holds, by the form word that ends a catalogue name.
std::string packOfForm(const std::string& name) {
  static const std::pair<const char*, const char*> packs[] = {
      {"Tablet", "strip of 10 tablets"},  {"Capsule", "strip of 10 capsules"},
      {"Syrup", "bottle of 100 ml"},      {"Suspension", "bottle of 60 ml"},
      {"Drops", "bottle of 10 ml"},       {"Injection", "1 vial"},
      {"Cream", "tube of 20 g"},          {"Gel", "tube of 30 g"},
      {"Ointment", "tube of 15 g"},       {"Sachet", "1 sachet"},
      {"Spray", "1 spray bottle"},        {"Inhaler", "1 inhaler"},
      {"Solution", "bottle of 100 ml"},   {"Mouthwash", "bottle of 150 ml"},
      {"Lotion", "bottle of 100 ml"},     {"Toothpaste", "tube of 70 g"},
      {"Shampoo", "bottle of 60 ml"},     {"Powder", "1 packet"},
      {"Paste", "tube of 10 g"},          {"Paint", "bottle of 10 ml"},
      {"Lozenge", "strip of 8 lozenges"}, {"Gum", "pack of 10 gums"},
      {"Gargle", "bottle of 100 ml"},
  };
  auto at = name.rfind(' ');
  auto form = at == std::string::npos ? std::string() : name.substr(at + 1);
  for (const auto& [word, pack] : packs)
    if (form == word) return pack;
  return "";
}

std::string withoutFormWord(const std::string& name) {
  auto at = name.rfind(' ');
  if (at == std::string::npos || packOfForm(name).empty()) return name;
  return name.substr(0, at);
}

}  // namespace

DrugEntry drugEntry(const MedicineSuggestion& m) {
  DrugEntry d;
  d.id = m.id;
  d.name = m.name;
  d.manufacturerName = m.manufacturer;
  d.packSizeLabel = m.packSize.empty() ? packOfForm(m.name) : m.packSize;
  std::vector<std::string> parts;
  auto source = m.composition.empty() ? withoutFormWord(m.name) : m.composition;
  std::string_view rest = source;
  while (true) {
    auto at = rest.find(" + ");
    parts.emplace_back(trimmed(rest.substr(0, at)));
    if (at == std::string_view::npos) break;
    rest.remove_prefix(at + 3);
  }
  // The first strength names one amount per ingredient ("400mg+325mg"); another count (one
  // figure for a combination) cannot be shared out, so then no strengths are shown.
  auto strengths = m.dosages.empty() ? std::vector<std::string>{} : split(m.dosages[0], '+');
  if (strengths.size() == parts.size())
    for (std::size_t i = 0; i < parts.size(); ++i) parts[i] += " (" + strengths[i] + ")";
  d.composition1 = parts[0];
  for (std::size_t i = 1; i < parts.size(); ++i) d.composition2 += (i > 1 ? " + " : "") + parts[i];
  return d;
}

std::vector<std::string> MedicineStore::manufacturers(std::string_view typed, int limit) {
  std::string pattern;
  for (char c : typed) {
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  auto guard = db_.read();
  auto s = db_.prepare(
      "SELECT manufacturer FROM medicines WHERE manufacturer <> '' "
      "AND manufacturer LIKE '%' || ?1 || '%' ESCAPE '\\' "
      "GROUP BY manufacturer COLLATE NOCASE "
      "ORDER BY manufacturer NOT LIKE ?1 || '%' ESCAPE '\\', manufacturer COLLATE NOCASE LIMIT ?2");
  s.bindAll(pattern, limit);
  std::vector<std::string> out;
  while (s.step()) out.push_back(s.text(0));
  return out;
}

}  // namespace halvora::service
