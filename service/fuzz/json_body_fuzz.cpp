// libFuzzer target: JSON bodies for every route that reads one, sent through App::handle with
// the right content type. No input may crash the service or escape as anything but an answer;
// a 500 means a handler read a field without checking its type. Password-hashing routes are
// left out (Argon2id would make each run slow). Run by `make fuzz`.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include "app.hpp"
#include "seed.hpp"

using namespace halvora::service;

namespace {
struct Fixture {
  std::unique_ptr<App> app;
  std::string token;
};

Fixture& fixture() {
  static Fixture f = [] {
    auto dir = std::filesystem::temp_directory_path() / "halvora-fuzz-json";
    std::filesystem::create_directories(dir);
    Settings s;
    s.dataDir = dir;
    s.webRoot = dir / "web";
    Fixture out;
    out.app = std::make_unique<App>(s, Database::open(":memory:", serviceMigrations()),
                                    "fuzzing secret, long enough to sign", 5080);
    seedDemo(out.app->users(), s.demoPassword, s.timeZone);
    auto user = out.app->users().findByEmail("staff@demo.halvora.in");
    nlohmann::json claims = {{"sub", user->id}, {"role", user->role}};
    out.token =
        out.app->signer().issue(claims, kAudienceApi, std::chrono::hours(24), out.app->now());
    return out;
  }();
  return f;
}

// Routes that take a JSON body, with a path parameter filled in where they need one.
const struct {
  const char* method;
  const char* path;
} kRoutes[] = {
    {"POST", "/api/auth/verify-superadmin-otp"},
    {"POST", "/api/auth/resend-superadmin-otp"},
    {"POST", "/api/auth/forgot-password"},
    {"POST", "/api/auth/verify-otp"},
    {"POST", "/api/auth/refresh"},
    {"POST", "/api/patients"},
    {"PATCH", "/api/patients/p1"},
    {"POST", "/api/clinic/heartbeat"},
    {"POST", "/api/clinic/kiosk-heartbeat"},
    {"POST", "/api/clinic/registration-status"},
    {"POST", "/api/chat/messages"},
    {"POST", "/api/queue/add"},
    {"POST", "/api/queue/next"},
    {"POST", "/api/queue/skip"},
    {"POST", "/api/queue/remove"},
    {"POST", "/api/queue/walk-in"},
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  auto& f = fixture();
  const auto& route = kRoutes[data[0] % (sizeof kRoutes / sizeof *kRoutes)];
  Request r;
  r.method = route.method;
  r.path = route.path;
  r.remoteAddress = "10.0.0.1";
  r.body.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  r.headers = {{"content-type", "application/json"}, {"authorization", "Bearer " + f.token}};
  auto res = f.app->handle(r);
  if (res.status >= 500 && res.status != 503) {
    std::cerr << route.method << " " << route.path << " answered " << res.status << ": " << res.body
              << "\n";
    std::abort();
  }
  // Limits would turn every later run into 429; forget them.
  f.app->limits().clear();
  return 0;
}
