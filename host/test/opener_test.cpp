#include <gtest/gtest.h>

#include "halvora/host/facilities.hpp"

namespace {

TEST(OpenerAddressRule, OnlyMailTelAndWebAddressesGoToTheSystem) {
  const std::vector<std::pair<std::string, bool>> cases{
      {"https://example.com", true},
      {"http://example.com/path?q=1", true},
      {"https://halvora.in/help#top", true},
      {"mailto:clinic@example.com", true},
      {"tel:9876543210", true},
      {"HTTPS://example.com", false},  // the rule is case-sensitive
      {"tel:+919876543210", false},    // a word character must follow the scheme
      {"https://", false},
      {"https://a", false},  // at least one character after the first word character
      {"https:///etc/passwd", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,hi", false},
      {"ftp://example.com", false},
      {"halvora://localhost/login", false},
      {" https://example.com", false},
      {"", false},
      {"mailto:", false},
  };
  for (const auto& [address, openable] : cases) {
    EXPECT_EQ(halvora::host::isOpenableAddress(address), openable) << address;
  }
}

}  // namespace
