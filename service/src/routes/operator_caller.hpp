// The service's operators (role superadmin): the only callers of the platform administration.
#pragma once

#include "app.hpp"

namespace halvora::service {

inline bool isOperator(const User& user) { return user.role == "superadmin"; }

inline User requireOperator(App& app, const Request& request) {
  auto user = app.requireUser(request);
  if (!isOperator(user))
    throw ApiError{403, "Only platform administrators can do this", "FORBIDDEN", {}};
  return user;
}

}  // namespace halvora::service
