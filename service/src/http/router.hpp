// The route table: method plus path pattern ("/api/kiosk/:orgId/events") to handler. Each
// resource file adds its routes in one register function, so a new area adds one file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "http/message.hpp"

namespace halvora::service {

using Handler = std::function<Response(Request&)>;

class Router {
 public:
  void add(std::string method, std::string pattern, Handler handler);

  struct Match {
    const Handler* handler = nullptr;
    bool pathKnown = false;  // some route has this path, perhaps with another method
  };
  // Fills request.params on success. The path is split as received and each segment decoded
  // afterwards, so a parameter may hold an encoded "/" ("Amox%2FClav" is one segment).
  Match match(Request& request) const;
  // Methods registered for the request's path (for 405 answers and preflights).
  std::vector<std::string> methodsFor(const Request& request) const;

 private:
  struct Route {
    std::string method;
    std::vector<std::string> segments;  // ":name" captures one segment
    Handler handler;
  };
  static bool matches(const Route& route, const std::vector<std::string>& segments,
                      std::map<std::string, std::string>* params);
  std::vector<Route> routes_;
};

std::vector<std::string> splitPath(const std::string& path);
// The request's path segments, decoded one by one from the target as received (from the
// decoded path when no target is set); nullopt when a segment does not decode.
std::optional<std::vector<std::string>> routeSegments(const Request& request);

}  // namespace halvora::service
