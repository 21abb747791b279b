// Clinic days and timestamps. A clinic's day (token numbers start again at 1) follows the
// clinic's own time zone, read from the system's zoneinfo files; the standard library of our
// compiler has no time-zone database yet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace halvora::service {

// Seconds east of UTC in the zone at the instant. An unknown or unreadable zone counts as
// India Standard Time (+05:30), the zone every clinic of this service is in.
int utcOffsetAt(const std::string& timeZone, std::int64_t unixSeconds);

// The calendar date YYYY-MM-DD of the instant in the zone.
std::string clinicDay(const std::string& timeZone, std::int64_t unixSeconds);

// Whether the text is a real calendar date YYYY-MM-DD (no 31 June, no 29 February 2027).
bool isDateText(const std::string& text);

// Days since 1970-01-01 of a date YYYY-MM-DD (checked by isDateText), and back.
std::int64_t daysFromDate(const std::string& ymd);
std::string dateFromDays(std::int64_t days);

// Minutes since local midnight of the instant in the zone (0 to 1439).
int minuteOfDay(const std::string& timeZone, std::int64_t unixSeconds);

// ISO-8601 UTC with milliseconds: "2026-12-15T09:30:00.000Z".
std::string isoTimestamp(std::int64_t unixMillis);
// Unix milliseconds of "YYYY-MM-DDTHH:MM:SS[.fff]Z" (what the line above and browsers'
// toISOString write); nullopt for anything else.
std::optional<std::int64_t> parseIsoTimestamp(const std::string& text);

// Whether the name is a plain zone name ("Asia/Kolkata"): letters, digits, '_', '-', '+', '/',
// no empty, "." or ".." segment. Only such names are looked up as files.
bool isPlainZoneName(const std::string& timeZone);

}  // namespace halvora::service
