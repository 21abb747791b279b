// Cross-origin rules. The desktop page (halvora://localhost) and pages served by other
// configured origins call the service cross-site with credentials, so the service echoes the
// exact origin (never "*") and only for origins it knows.
#pragma once

#include <string>
#include <vector>

#include "http/message.hpp"

namespace halvora::service {

class CorsPolicy {
 public:
  explicit CorsPolicy(std::vector<std::string> allowedOrigins);

  bool allows(std::string_view origin) const;
  // Adds the allow headers to an answer when the request's origin is allowed.
  void decorate(const Request& request, Response& response) const;
  // Answer to an OPTIONS preflight (status 204 when allowed, 403 otherwise).
  Response preflight(const Request& request, const std::vector<std::string>& methods) const;

 private:
  std::vector<std::string> origins_;
};

}  // namespace halvora::service
