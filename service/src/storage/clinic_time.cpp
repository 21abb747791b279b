/*
 * Converts instants to clinic-local dates and minutes, and dates to day counts and ISO text and
 * back. A zone name passes a check, a file read and a parser once, and the result stays in a cache
 * shared under a mutex. utcOffsetAt searches that result, and clinicDay and minuteOfDay add the
 * offset before dividing by 86400. The date functions share one scheme in which years begin in
 * March, so dateFromDays and daysFromDate must stay exact inverses: isDateText relies on it.
 */
#include "storage/clinic_time.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace halvora::service {

namespace {

// Used when cachedZone has no zone to offer: 19800 seconds.
constexpr int kIndiaOffset = 5 * 3600 + 30 * 60;

// The two vectors run in parallel: parseTzif adds to both in the same step, and utcOffsetAt uses
// an index found in one to read the other.
struct Zone {
  std::vector<std::int64_t> transitions;  // ascending, seconds since 1970 UTC
  std::vector<int> offsetAfter;           // offset in force from transitions[i] on
  int initialOffset = 0;                  // before the first transition
};

// Big-endian read. Four-byte values go through int32 so that the sign survives: FF FF FF FF gives
// -1, which offsets west of UTC need. The header's counts undo this by casting back to uint32.
std::int64_t readBig(const unsigned char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  if (bytes == 4) return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
  return static_cast<std::int64_t>(v);
}

// Reads the version 2+ (64-bit) body of a TZif file (RFC 8536); nullopt for anything else.
// The footer's rule for instants after the last transition is not evaluated: the last
// transition's offset stays in force, which is exact for zones without daylight saving.
std::optional<Zone> parseTzif(const std::vector<unsigned char>& data) {
  // Checks that 44 bytes remain and begin with the magic before it reads the six counts, so a
  // cut-off file fails here.
  auto header = [&](std::size_t at, std::array<std::uint32_t, 6>& counts) {
    if (data.size() < at + 44 || data[at] != 'T' || data[at + 1] != 'Z' || data[at + 2] != 'i' ||
        data[at + 3] != 'f')
      return false;
    for (int i = 0; i < 6; ++i)
      counts[i] = static_cast<std::uint32_t>(readBig(&data[at + 20 + 4 * i], 4));
    return true;
  };
  std::array<std::uint32_t, 6> c{};
  if (!header(0, c) || data[4] < '2') return std::nullopt;
  // isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt
  std::size_t v1 =
      std::size_t(c[3]) * 5 + std::size_t(c[4]) * 6 + c[5] + std::size_t(c[2]) * 8 + c[1] + c[0];
  // Skips the 32-bit body, whose length follows from its own counts (a transition takes 4 bytes of
  // time and 1 of type index). The second header has counts of its own, so c is filled again.
  std::size_t at = 44 + v1;
  if (!header(at, c)) return std::nullopt;
  at += 44;
  std::size_t timecnt = c[3], typecnt = c[4];
  // Covers every read below: 9 bytes per transition (8 of time, 1 of type index) and 6 per type.
  // With no types there would be no offset to fall back on.
  if (typecnt == 0 || data.size() < at + timecnt * 9 + typecnt * 6) return std::nullopt;
  std::vector<int> typeOffset(typecnt);
  std::vector<bool> typeDst(typecnt);
  const unsigned char* types = &data[at + timecnt * 9];
  for (std::size_t i = 0; i < typecnt; ++i) {
    typeOffset[i] = static_cast<int>(readBig(types + i * 6, 4));
    typeDst[i] = types[i * 6 + 4] != 0;
  }
  Zone z;
  for (std::size_t i = 0; i < timecnt; ++i) {
    // The type indexes stand together after all the times, hence the jump of timecnt * 8.
    std::size_t type = data[at + timecnt * 8 + i];
    if (type >= typecnt) return std::nullopt;
    z.transitions.push_back(readBig(&data[at + i * 8], 8));
    z.offsetAfter.push_back(typeOffset[type]);
  }
  // Before the first transition the first type without daylight saving applies, or type 0 if all
  // have it.
  z.initialOffset = typeOffset[0];
  for (std::size_t i = 0; i < typecnt; ++i)
    if (!typeDst[i]) {
      z.initialOffset = typeOffset[i];
      break;
    }
  return z;
}

std::optional<Zone> loadZone(const std::string& name) {
  if (!isPlainZoneName(name)) return std::nullopt;
  std::ifstream in("/usr/share/zoneinfo/" + name, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  return parseTzif(data);
}

// Failures are cached too, so an unreadable zone is not tried again while the process runs. The
// returned pointer outlives the lock because map nodes do not move and entries are neither erased
// nor changed.
const Zone* cachedZone(const std::string& name) {
  static std::mutex mutex;
  static std::map<std::string, std::optional<Zone>> zones;
  std::lock_guard lock(mutex);
  auto it = zones.find(name);
  if (it == zones.end()) it = zones.emplace(name, loadZone(name)).first;
  return it->second ? &*it->second : nullptr;
}

// Days since 1970-01-01 to a civil date (Howard Hinnant's algorithm).
void civilFromDays(std::int64_t z, int& y, unsigned& m, unsigned& d) {
  // Moves day 0 to 1 March of year 0, so that a leap day falls at the end of its year. For z = 0
  // this gives era 4, yoe 369, doy 306 and mp 10, which is 1 January; the last line then adds the
  // year back: 1970.
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// Rounds down where plain division rounds towards zero: -1 / 86400 is 0, but the instant belongs
// to day -1.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

bool isPlainZoneName(const std::string& name) {
  if (name.empty() || name.size() > 64 || name.front() == '/' || name.back() == '/') return false;
  std::size_t start = 0;
  // The bound is <= because the last segment sets start to size + 1, which ends the loop. Refusing
  // ".." keeps a name from stepping up out of the zoneinfo directory.
  while (start <= name.size()) {
    auto end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    auto segment = name.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    for (char ch : segment)
      if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-' || ch == '+'))
        return false;
    start = end + 1;
  }
  return true;
}

int utcOffsetAt(const std::string& timeZone, std::int64_t t) {
  const Zone* zone = cachedZone(timeZone);
  if (!zone) return kIndiaOffset;
  // Finds the first transition later than t, so the one before it is in force; a transition at
  // exactly t already counts.
  auto it = std::upper_bound(zone->transitions.begin(), zone->transitions.end(), t);
  if (it == zone->transitions.begin()) return zone->initialOffset;
  return zone
      ->offsetAfter[static_cast<std::size_t>(std::distance(zone->transitions.begin(), it) - 1)];
}

std::string clinicDay(const std::string& timeZone, std::int64_t unixSeconds) {
  // With +05:30, 66600 (18:30 UTC on 1 January 1970) becomes 86400, so the clinic is already on
  // 1970-01-02.
  return dateFromDays(floorDiv(unixSeconds + utcOffsetAt(timeZone, unixSeconds), 86400));
}

std::int64_t daysFromDate(const std::string& ymd) {
  int y = std::stoi(ymd.substr(0, 4));
  const auto m = static_cast<unsigned>(std::stoi(ymd.substr(5, 2)));
  const auto d = static_cast<unsigned>(std::stoi(ymd.substr(8, 2)));
  // January and February count as months 10 and 11 of the year before, matching civilFromDays.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::string dateFromDays(std::int64_t days) {
  int y;
  unsigned m, d;
  civilFromDays(days, y, m, d);
  // Room for any int and unsigned, so GCC's truncation check is satisfied.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", y, m, d);
  return buf;
}

bool isDateText(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  // Digits are checked first because std::stoi in daysFromDate throws on text that has none.
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return false;
  // An impossible date comes back as another one: 2027-02-29 returns as 2027-03-01 and so differs.
  return dateFromDays(daysFromDate(text)) == text;
}

int minuteOfDay(const std::string& timeZone, std::int64_t unixSeconds) {
  auto local = unixSeconds + utcOffsetAt(timeZone, unixSeconds);
  return static_cast<int>((local - floorDiv(local, 86400) * 86400) / 60);
}

std::string isoTimestamp(std::int64_t ms) {
  // Rounding down keeps the parts non-negative before 1970: -1 ms is second -1 with 999 ms,
  // written 1969-12-31T23:59:59.999Z.
  std::int64_t secs = floorDiv(ms, 1000);
  int millis = static_cast<int>(ms - secs * 1000);
  std::int64_t days = floorDiv(secs, 86400);
  int rest = static_cast<int>(secs - days * 86400);
  int y;
  unsigned m, d;
  civilFromDays(days, y, m, d);
  char buf[80];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", y, m, d, rest / 3600,
                (rest / 60) % 60, rest % 60, millis);
  return buf;
}

std::optional<std::int64_t> parseIsoTimestamp(const std::string& text) {
  if (text.size() < 20 || text.back() != 'Z' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':')
    return std::nullopt;
  auto date = text.substr(0, 10);
  if (!isDateText(date)) return std::nullopt;
  // Gives -1 on a non-digit, which the range checks below turn into a refusal.
  auto number = [&](std::size_t at, std::size_t len) -> int {
    int v = 0;
    for (std::size_t i = at; i < at + len; ++i) {
      if (text[i] < '0' || text[i] > '9') return -1;
      v = v * 10 + (text[i] - '0');
    }
    return v;
  };
  int h = number(11, 2), mi = number(14, 2), sec = number(17, 2), ms = 0;
  if (h < 0 || h > 23 || mi < 0 || mi > 59 || sec < 0 || sec > 59) return std::nullopt;
  // 20 characters means no fraction; otherwise exactly a point and three digits are accepted.
  if (text.size() != 20) {
    if (text.size() != 24 || text[19] != '.') return std::nullopt;
    ms = number(20, 3);
    if (ms < 0) return std::nullopt;
  }
  return (daysFromDate(date) * 86400 + h * 3600 + mi * 60 + sec) * 1000 + ms;
}

}  // namespace halvora::service
