// The speech service's short-lived token for spoken queue calls.
//
//   GET /api/speech/token -> 204 No Content
// This service holds no key for a cloud speech service, so it hands out no token; the
// announcers then speak through the system's own voices. A signed-in clinic user is still
// required, as the real service requires one.
#include "routes/practice_caller.hpp"

namespace halvora::service {

void registerSpeechRoutes(App& app) {
  app.router().add("GET", "/api/speech/token", [&app](Request& req) {
    requirePracticeCaller(app, req);
    Response r;
    r.status = 204;
    return r;
  });
}

}  // namespace halvora::service
