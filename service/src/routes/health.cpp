/*
 * Answers GET /api/health with a fixed status, consulting neither request nor storage.
 */
#include "app.hpp"

namespace halvora::service {

void registerHealthRoutes(App& app) {
  app.router().add("GET", "/api/health", [](Request&) {
    return Response::json(200, {{"status", "ok"}});
  });
}

}  // namespace halvora::service
