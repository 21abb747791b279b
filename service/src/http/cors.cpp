/*
 * Decides which browser origins may call the service with credentials and writes the matching
 * headers. The constructor brings the configured origins into one comparable form, and both
 * decorate and preflight ask allows, so they judge by the same list. An accepted preflight gets
 * its origin headers from decorate.
 */
#include "http/cors.hpp"

#include <algorithm>
#include <cctype>

namespace halvora::service {

namespace {
std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}
std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& i : items) out += (out.empty() ? "" : ", ") + i;
  return out;
}
// Header names are tokens; anything else in the requested list is dropped rather than echoed.
std::string sanitizeHeaderList(std::string_view list) {
  std::string out;
  for (char c : list)
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ',' || c == ' ')
      out.push_back(c);
  return out;
}
}  // namespace

CorsPolicy::CorsPolicy(std::vector<std::string> allowedOrigins) {
  for (auto& o : allowedOrigins) {
    // Browsers send Origin without a trailing slash, and allows compares in lower case, so an
    // entry kept as typed might never match. Entries left empty are dropped.
    auto l = lower(o);
    while (!l.empty() && l.back() == '/') l.pop_back();
    if (!l.empty()) origins_.push_back(std::move(l));
  }
}

bool CorsPolicy::allows(std::string_view origin) const {
  return std::find(origins_.begin(), origins_.end(), lower(origin)) != origins_.end();
}

void CorsPolicy::decorate(const Request& request, Response& response) const {
  auto origin = request.header("origin");
  // Added before the origin check, because a cache must also keep answers without the allow
  // headers apart by origin. Appending leaves any Vary header already present in place.
  response.headers.emplace_back("Vary", "Origin");
  if (!origin || !allows(*origin)) return;
  response.setHeader("Access-Control-Allow-Origin", std::string(*origin));
  response.setHeader("Access-Control-Allow-Credentials", "true");
}

Response CorsPolicy::preflight(const Request& request,
                               const std::vector<std::string>& methods) const {
  auto origin = request.header("origin");
  if (!origin || !allows(*origin)) return Response::error(403, "Origin not allowed");
  Response r;
  r.status = 204;
  decorate(request, r);
  auto allowed = methods;
  allowed.push_back("OPTIONS");
  r.setHeader("Access-Control-Allow-Methods", join(allowed));
  if (auto requested = request.header("access-control-request-headers"))
    r.setHeader("Access-Control-Allow-Headers", sanitizeHeaderList(*requested));
  // Browsers may reuse this answer for 600 seconds, so a changed rule can take ten minutes to
  // show.
  r.setHeader("Access-Control-Max-Age", "600");
  return r;
}

}  // namespace halvora::service
