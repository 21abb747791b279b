/*
 * Finds laboratory results in free text, one line at a time. Each line is normalised and split
 * into words, the longest matching test name is located, and the first number after it is
 * converted to the test's unit, checked for plausibility and rated against the ranges. LabTable
 * supplies names, units and limits from JSON, with its aliases split by the same word rules so
 * that they compare equal to the text. Doubtful lines give no reading rather than a guess.
 */
#include "reports/lab_values.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>

namespace halvora::service {

namespace {

// A word of a line with what separated it from the word before ("-", "<", spaces...).
struct Word {
  std::string text;
  std::string before;
};

// Bytes from 0x80 up count as word bytes so that multi-byte UTF-8 characters are not split.
bool wordByte(unsigned char c) {
  return std::isalnum(c) || c == '.' || c == '/' || c == '%' || c == '^' || c >= 0x80;
}

bool digitAt(std::string_view s, std::size_t i) {
  return i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]));
}

// Lower case, micro signs as "u", thousands separators dropped ("7,800" is 7800).
std::string normalise(std::string_view line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    unsigned char c = line[i];
    // The micro sign and the Greek mu are different two-byte characters that look alike; both
    // become one "u", and ++i skips the second byte.
    if ((c == 0xC2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) == 0xB5) ||
        (c == 0xCE && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) == 0xBC)) {
      out.push_back('u');
      ++i;
    } else if (c == ',' && !out.empty() && std::isdigit(static_cast<unsigned char>(out.back())) &&
               i + 3 < line.size() && digitAt(line, i + 1) && digitAt(line, i + 2) &&
               digitAt(line, i + 3) && !digitAt(line, i + 4)) {
      // Dropped only before exactly three digits: "7,800" becomes "7800", while "1,50" keeps its
      // comma and later splits into two words.
      continue;
    } else {
      out.push_back(static_cast<char>(std::tolower(c)));
    }
  }
  return out;
}

std::vector<Word> words(std::string_view line) {
  auto text = normalise(line);
  std::vector<Word> out;
  std::string before;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!wordByte(text[i])) {
      before.push_back(text[i++]);
      continue;
    }
    std::size_t start = i;
    while (i < text.size() && wordByte(text[i])) ++i;
    auto word = text.substr(start, i - start);
    // A full stop ends a sentence, not a word ("Hb." or "g/dL.").
    while (word.size() > 1 && word.back() == '.') word.pop_back();
    // "Hb: 13.5 g/dL." gives "hb", then "13.5" with ": " before it, then "g/dl" with a space
    // before it.
    out.push_back({word, before});
    before.clear();
  }
  return out;
}

// The number a word begins with, and the rest of it ("7.8%" gives 7.8 and "%").
std::optional<std::pair<double, std::string>> leadingNumber(const std::string& word,
                                                            std::string* digits) {
  std::size_t i = 0;
  while (i < word.size() && std::isdigit(static_cast<unsigned char>(word[i]))) ++i;
  // A word must start with a digit, so "b12" and ".5" hold no number.
  if (i == 0) return std::nullopt;
  if (i + 1 < word.size() && word[i] == '.' &&
      std::isdigit(static_cast<unsigned char>(word[i + 1]))) {
    ++i;
    while (i < word.size() && std::isdigit(static_cast<unsigned char>(word[i]))) ++i;
  }
  *digits = word.substr(0, i);
  return std::pair{std::strtod(digits->c_str(), nullptr), word.substr(i)};
}

Bounds bounds(const nlohmann::json& j) {
  Bounds b;
  // Anything but a two-element array leaves both sides open, and a null element opens its own
  // side: [null, 200] has only an upper bound.
  if (!j.is_array() || j.size() != 2) return b;
  if (j[0].is_number()) b.low = j[0].get<double>();
  if (j[1].is_number()) b.high = j[1].get<double>();
  return b;
}

std::vector<std::string> aliasWords(const std::string& alias) {
  std::vector<std::string> out;
  for (auto& w : words(alias)) out.push_back(w.text);
  return out;
}

struct AliasMatch {
  const LabTest* test = nullptr;
  std::size_t length = 0;  // characters of the alias: the longest name wins
  std::size_t end = 0;     // first word after it
};

AliasMatch bestAlias(const LabTable& table, const std::vector<Word>& line) {
  AliasMatch best;
  for (const auto& test : table.tests())
    for (const auto& alias : test.aliases) {
      std::size_t length = 0;
      // The extra 1 per word counts a separator: "hb a1c" scores 7 and beats "hb" with 3. On equal
      // scores the earlier table entry stays.
      for (const auto& w : alias) length += w.size() + 1;
      if (length <= best.length || alias.size() > line.size()) continue;
      for (std::size_t at = 0; at + alias.size() <= line.size(); ++at) {
        bool same = true;
        for (std::size_t k = 0; k < alias.size() && same; ++k) same = line[at + k].text == alias[k];
        if (same) {
          best = {&test, length, at + alias.size()};
          break;
        }
      }
    }
  return best;
}

std::string statusOf(const LabTest& test, const Bounds& range, double v) {
  // Critical limits come first, as such a value is usually outside the normal range too.
  // Comparisons are strict: with a range of 12 to 16, 12 is normal and 11.9 is low.
  if ((test.critical.low && v < *test.critical.low) ||
      (test.critical.high && v > *test.critical.high))
    return "critical";
  if (range.low && v < *range.low) return "low";
  if (range.high && v > *range.high) return "high";
  return "normal";
}

// The reading of one line, if it holds a known test with a believable value.
std::optional<LabReading> readLine(const LabTable& table, std::string_view line,
                                   const std::string& gender) {
  auto ws = words(line);
  auto match = bestAlias(table, ws);
  if (!match.test) return std::nullopt;
  const auto& test = *match.test;
  for (std::size_t i = match.end; i < ws.size(); ++i) {
    std::string digits;
    auto number = leadingNumber(ws[i].text, &digits);
    if (!number) continue;
    // The first number after the name must be the result; a range there means no result.
    if (ws[i].before.find_first_of("<>") != std::string::npos) return std::nullopt;
    // In "hb 13-17" the word "17" has "-" before it, so 13 is the start of a reference range and
    // not a result.
    if (i + 1 < ws.size() && ws[i + 1].before.find('-') != std::string::npos &&
        std::isdigit(static_cast<unsigned char>(ws[i + 1].text[0])))
      return std::nullopt;
    std::string unit = number->second;
    // The unit is either attached to the number ("7.8%") or the next word ("13.5 g/dl").
    if (unit.empty() && i + 1 < ws.size()) unit = ws[i + 1].text;
    // A following word that is no known unit, such as "normal", leaves the factor at 1: the value
    // is taken to be in the test's own unit.
    double factor = 1;
    if (auto u = test.units.find(unit); u != test.units.end())
      factor = u->second;
    else if (table.isUnit(unit))
      return std::nullopt;  // another test's unit: not this test's value
    // Plausible, critical and normal limits all apply to the converted value: 135 with a factor of
    // 0.1 is checked as 13.5.
    double value = number->first * factor;
    if ((test.plausible.low && value < *test.plausible.low) ||
        (test.plausible.high && value > *test.plausible.high))
      return std::nullopt;
    auto range = test.rangeFor(gender);
    // Unconverted values keep their digits as written, so "7.80" stays "7.80". The reading points
    // into the table, which must outlive it.
    return LabReading{&test, value, factor == 1 ? digits : numberText(test, value), range,
                      statusOf(test, range, value)};
  }
  return std::nullopt;
}

}  // namespace

Bounds LabTest::rangeFor(const std::string& gender) const {
  if (!male.low && !male.high) return range;
  if (gender == "MALE") return male;
  if (gender == "FEMALE") return female;
  // For any other gender the wider limit is used on each side: 13 to 17 and 12 to 15 give 12 to
  // 17. A side that either range leaves open stays open.
  auto widest = [](std::optional<double> a, std::optional<double> b, bool low) {
    if (!a || !b) return std::optional<double>{};
    return std::optional<double>{low ? std::min(*a, *b) : std::max(*a, *b)};
  };
  return {widest(male.low, female.low, true), widest(male.high, female.high, false)};
}

LabTable::LabTable(std::string_view text) {
  // Malformed JSON or a missing key read with at() throws; the keys read with value() are
  // optional.
  auto j = nlohmann::json::parse(text);
  for (const auto& t : j.at("tests")) {
    LabTest test;
    test.id = t.at("id").get<std::string>();
    test.name = t.at("name").get<std::string>();
    test.unit = t.at("unit").get<std::string>();
    for (const auto& a : t.at("aliases")) test.aliases.push_back(aliasWords(a.get<std::string>()));
    // Unit keys are stored as written but compared with normalised words, so the table must spell
    // them in lower case with "u" for micro.
    for (const auto& [unit, factor] : t.at("units").items()) {
      test.units[unit] = factor.get<double>();
      allUnits_[unit] = factor.get<double>();
    }
    test.decimals = t.value("decimals", 0);
    test.range = bounds(t.value("range", nlohmann::json()));
    test.male = bounds(t.value("male", nlohmann::json()));
    test.female = bounds(t.value("female", nlohmann::json()));
    test.critical = bounds(t.value("critical", nlohmann::json()));
    test.plausible = bounds(t.value("plausible", nlohmann::json()));
    test.lowNote = t.value("low", "");
    test.highNote = t.value("high", "");
    tests_.push_back(std::move(test));
  }
}

const LabTable& LabTable::shipped() {
  // Built on the first call and shared afterwards; initialisation is thread-safe.
  static const LabTable table(shippedLabTests());
  return table;
}

const LabTest* LabTable::find(const std::string& id) const {
  for (const auto& t : tests_)
    if (t.id == id) return &t;
  return nullptr;
}

std::vector<LabReading> readLabValues(const LabTable& table, std::string_view text,
                                      const std::string& gender) {
  std::vector<LabReading> out;
  std::set<std::string> seen;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    // The first reading of a test wins. A line that yields none does not mark its test as seen, so
    // a later line can still supply it.
    if (auto reading = readLine(table, text.substr(start, end - start), gender);
        reading && seen.insert(reading->test->id).second)
      out.push_back(std::move(*reading));
    start = end + 1;
  }
  return out;
}

std::string numberText(const LabTest& test, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", test.decimals, value);
  std::string text = buffer;
  // Zeros are trimmed only after a decimal point, or "100" would become "1". With two decimals,
  // 7.50 gives "7.5" and 7.00 gives "7.0".
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text += '0';
  }
  return text;
}

std::string rangeText(const LabTest& test, const Bounds& range) {
  if (range.low && range.high)
    return numberText(test, *range.low) + "–" + numberText(test, *range.high);
  if (range.high) return "≤ " + numberText(test, *range.high);
  if (range.low) return "≥ " + numberText(test, *range.low);
  return "";
}

}  // namespace halvora::service
