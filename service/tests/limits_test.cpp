/*
 * Checks how long callers are told to wait: FailureBackoff and RateLimit get hand-picked times in
 * seconds, and waitInWords turns waits into text.
 */
#include "security/limits.hpp"

#include <gtest/gtest.h>

using namespace halvora::service;

TEST(Limits, BackoffGrowsAfterTheFreeFailuresAndEndsWithSuccessOrTime) {
  // Each failure falls exactly when the previous wait ends (2+30=32, 32+60=92), so the doubling
  // shows alone; 480 would double to 960 but stops at 600.
  FailureBackoff b(3, 900, 30, 600);
  struct Step {
    std::int64_t at;
    bool fail;
    std::int64_t waitAfter;
  } steps[] = {
      {0, true, 0},     {1, true, 0},     {2, true, 30},  // third failure: 30 s
      {32, true, 60},   {92, true, 120},  {212, true, 240},
      {452, true, 480}, {932, true, 600},  // capped
  };
  for (const auto& s : steps) {
    if (s.fail) b.failed("k", s.at);
    EXPECT_EQ(b.retryAfter("k", s.at), s.waitAfter) << s.at;
  }
  EXPECT_EQ(b.retryAfter("other", 0), 0);
  b.succeeded("k");
  EXPECT_EQ(b.retryAfter("k", 933), 0);
}

TEST(Limits, RateLimitWindows) {
  RateLimit r({{1, 60}, {5, 3600}});
  struct Step {
    std::int64_t at;
    std::int64_t wait;  // 0: allowed
  } steps[] = {{0, 0}, {10, 50}, {60, 0}, {120, 0}, {180, 0}, {240, 0}, {300, 3300}, {3600, 0}};
  // The refused take at 10 must not count, or 60 would be refused too. At 300 five takes lie
  // within the hour, and the oldest, at 0, leaves it at 3600: 3600-300=3300.
  for (const auto& s : steps) EXPECT_EQ(r.take("k", s.at), s.wait) << s.at;
  EXPECT_EQ(r.take("other", 10), 0);
}

TEST(Limits, WaitsInWords) {
  EXPECT_EQ(waitInWords(1), "1 second");
  EXPECT_EQ(waitInWords(30), "30 seconds");
  EXPECT_EQ(waitInWords(61), "2 minutes");
  EXPECT_EQ(waitInWords(3600), "1 hour");
}
