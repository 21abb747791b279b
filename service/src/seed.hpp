// Demo data for local use and tests, and the first operator account.
#pragma once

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
// Creates a superadmin with this e-mail unless an account with it exists; true when created.
bool ensureOperator(UserStore& users, const std::string& email, const std::string& password);

}  // namespace halvora::service
