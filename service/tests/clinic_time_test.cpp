/*
 * Pins down the time helpers that the service uses for clinic days: the local date and UTC offset
 * of a moment, the form of zone names, ISO timestamps and calendar date text. The functions take
 * the moment as an argument, so the tests need no fixture or clock and can run in any order. Units
 * differ between them: clinicDay, utcOffsetAt and minuteOfDay take seconds since 1970, while
 * isoTimestamp takes milliseconds.
 */
#include "storage/clinic_time.hpp"

#include <gtest/gtest.h>

using namespace halvora::service;

TEST(ClinicTime, DayFollowsTheClinicZone) {
  // 2026-12-15 18:29:59 UTC is 23:59:59 in India; one second later it is the 16th there.
  struct Case {
    const char* zone;
    std::int64_t at;
    const char* day;
  } cases[] = {
      {"Asia/Kolkata", 1'797'359'399, "2026-12-15"},
      {"Asia/Kolkata", 1'797'359'400, "2026-12-16"},
      {"UTC", 1'797'359'400, "2026-12-15"},
      {"America/New_York", 1'797'359'400, "2026-12-15"},
      // Unknown or unsafe names count as India Standard Time.
      {"Mars/Olympus", 1'797'359'400, "2026-12-16"},
      {"../../etc/passwd", 1'797'359'400, "2026-12-16"},
      {"Asia/Kolkata", 0, "1970-01-01"},
  };
  for (const auto& c : cases) EXPECT_EQ(clinicDay(c.zone, c.at), c.day) << c.zone << " " << c.at;
  // Offsets are in seconds, positive east of UTC: 5.5 hours is 19,800. New York is at -5 hours
  // only because the moment falls in December; in summer it would be -4.
  EXPECT_EQ(utcOffsetAt("Asia/Kolkata", 1'797'359'400), 19800);
  EXPECT_EQ(utcOffsetAt("America/New_York", 1'797'359'400), -5 * 3600);
}

// Checks the form of a name. Inner slashes, underscores, digits and a plus sign pass; a leading,
// doubled or trailing slash, "..", spaces and a newline do not.
TEST(ClinicTime, PlainZoneNamesOnly) {
  for (const char* ok : {"Asia/Kolkata", "UTC", "America/Argentina/Buenos_Aires", "Etc/GMT+5"})
    EXPECT_TRUE(isPlainZoneName(ok)) << ok;
  for (const char* bad : {"", "/etc/passwd", "Asia/../../etc/passwd", "Asia//Kolkata", "Asia/",
                          "Asia/Kol kata", "..", "Asia/Kolkata\n"})
    EXPECT_FALSE(isPlainZoneName(bad)) << bad;
}

TEST(ClinicTime, IsoTimestamps) {
  EXPECT_EQ(isoTimestamp(0), "1970-01-01T00:00:00.000Z");
  // The same second as in the day test, times 1,000 plus 123 ms.
  EXPECT_EQ(isoTimestamp(1'797'359'400'123), "2026-12-15T18:30:00.123Z");
  EXPECT_EQ(isoTimestamp(951'782'400'000), "2000-02-29T00:00:00.000Z");
}

// The text must have the exact YYYY-MM-DD shape and also name a real day: 29 February passes in
// 2024 but not in 2027.
TEST(ClinicTime, CalendarDatesOnly) {
  for (auto [text, valid] : std::vector<std::pair<const char*, bool>>{{"2027-01-15", true},
                                                                      {"2024-02-29", true},
                                                                      {"1970-01-01", true},
                                                                      {"2027-02-29", false},
                                                                      {"2027-06-31", false},
                                                                      {"2027-13-01", false},
                                                                      {"2027-00-10", false},
                                                                      {"2027-01-00", false},
                                                                      {"2027-1-15", false},
                                                                      {"2027-01-15x", false},
                                                                      {"abcd-01-15", false}}) {
    EXPECT_EQ(isDateText(text), valid) << text;
  }
  EXPECT_EQ(daysFromDate("1970-01-01"), 0);
  EXPECT_EQ(dateFromDays(daysFromDate("2024-12-31") + 1), "2025-01-01");
  // This moment is 08:00 UTC, so 13:30 in Kolkata, or minute 810.
  EXPECT_EQ(minuteOfDay("Asia/Kolkata", 1'800'000'000), 13 * 60 + 30);
}
