// Demo data for local use and tests, and the first operator account.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storage/users.hpp"

namespace halvora::service {

struct SeededAccount {
  std::string email;
  std::string phone;
  std::string role;
  std::string name;
};

// Creates the demo organisations and accounts unless they exist. Returns the accounts (also
// when they existed before), for printing.
std::vector<SeededAccount> seedDemo(UserStore& users, const std::string& password,
                                    const std::string& timeZone);
// The demo marketing user's referral codes, unless they exist: "DEMO2026", active, and
// "MONSOON2025", expired.
void seedDemoReferrals(Database& db, UserStore& users, std::int64_t now);
// Creates a superadmin with this e-mail unless an account with it exists; true when created.
bool ensureOperator(UserStore& users, const std::string& email, const std::string& password);

}  // namespace halvora::service
