// What the routes that sign someone in share: the answer that starts or renews a session, and
// the checks of passwords and mailed codes.
#pragma once

#include <cstdint>
#include <string>

#include "app.hpp"

namespace halvora::service {

// A new access token and refresh cookie. A sign-in (empty family) starts a chain that ends
// refreshLifetime from now; a renewal continues its chain and keeps the chain's end.
Response sessionAnswer(App& app, const Request& req, const User& user, std::string familyId,
                       std::int64_t chainEnd = 0);

// 400 unless the code is six digits.
void requireCodeShape(const std::string& otp);
// 400 unless the password is 8 to 128 characters.
void requirePasswordPolicy(const std::string& password);

}  // namespace halvora::service
