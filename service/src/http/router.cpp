/*
 * Finds the handler for a request by comparing its decoded path segments with each route's
 * pattern. match first tests the routes without recording parameters and keeps the best candidate,
 * then runs matches once more on the winner to fill request.params. Registration order matters
 * only between equally literal patterns of the same method.
 */
#include "http/router.hpp"

namespace halvora::service {

std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    // Trailing slashes leave nothing to add, so "/a//b/" gives a and b, and "/" gives no segments.
    if (j > i) out.push_back(path.substr(i, j - i));
    i = j;
  }
  return out;
}

std::optional<std::vector<std::string>> routeSegments(const Request& request) {
  if (request.target.empty()) return splitPath(request.path);
  std::vector<std::string> out;
  // The query is cut off before decoding, so an encoded question mark (%3F) stays part of its
  // segment.
  for (const auto& raw : splitPath(request.target.substr(0, request.target.find('?')))) {
    auto segment = percentDecode(raw, false);
    if (!segment) return std::nullopt;
    out.push_back(std::move(*segment));
  }
  return out;
}

void Router::add(std::string method, std::string pattern, Handler handler) {
  routes_.push_back({std::move(method), splitPath(pattern), std::move(handler)});
}

// Writes parameters as it goes, so a mismatch further on leaves the earlier ones in params. Pass a
// map only for a route known to match.
bool Router::matches(const Route& route, const std::vector<std::string>& segments,
                     std::map<std::string, std::string>* params) {
  if (route.segments.size() != segments.size()) return false;
  for (size_t i = 0; i < segments.size(); ++i) {
    const auto& want = route.segments[i];
    if (!want.empty() && want.front() == ':') {
      if (params) (*params)[want.substr(1)] = segments[i];
    } else if (want != segments[i]) {
      return false;
    }
  }
  return true;
}

namespace {
// Literal segments outrank parameters from the left: "/orgs/dashboard-summary" wins over
// "/orgs/:id" whichever was registered first. Compared segment by segment, so that of
// "/a/:x/c" and "/a/b/:y" the one with the earlier literal wins.
bool moreLiteral(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    bool aParam = !a[i].empty() && a[i].front() == ':';
    bool bParam = !b[i].empty() && b[i].front() == ':';
    if (aParam != bParam) return bParam;
  }
  // Neither is more literal, so match keeps the route registered first.
  return false;
}
}  // namespace

Router::Match Router::match(Request& request) const {
  Match result;
  auto segments = routeSegments(request);
  if (!segments) return result;
  const Route* best = nullptr;
  for (const auto& route : routes_) {
    if (!matches(route, *segments, nullptr)) continue;
    // Set before the method check, so a known path with the wrong method can be told from an
    // unknown one.
    result.pathKnown = true;
    if (route.method != request.method && !(request.method == "HEAD" && route.method == "GET"))
      continue;
    // An exact method beats GET answering a HEAD; among equals the more literal pattern.
    if (!best || (best->method != request.method && route.method == request.method) ||
        (best->method == route.method && moreLiteral(route.segments, best->segments)))
      best = &route;
  }
  if (best) {
    matches(*best, *segments, &request.params);
    // Points into routes_, so a later add may leave it dangling.
    result.handler = &best->handler;
  }
  return result;
}

// Gives one entry per matching route, so a method repeats when both a literal and a parameter
// pattern fit the path.
std::vector<std::string> Router::methodsFor(const Request& request) const {
  std::vector<std::string> out;
  auto segments = routeSegments(request);
  if (!segments) return out;
  for (const auto& route : routes_)
    if (matches(route, *segments, nullptr)) out.push_back(route.method);
  return out;
}

}  // namespace halvora::service
