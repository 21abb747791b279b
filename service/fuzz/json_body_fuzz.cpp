// libFuzzer target: JSON bodies for every route that reads one, sent through App::handle with
// the right content type and as a user the route serves. No input may crash the service or
// escape as anything but an answer; a 500 means a handler read a field without checking its type.
// Password-hashing routes are left out (Argon2id would make each run slow). Run by `make fuzz`.
//
// Input: one byte picks the route; the rest is the body. A body starting with a zero byte is
// built instead, so that short inputs reach bodies of any depth: [0][count hi][count lo]
// [prefix length 1-8][prefix][rest] is the prefix repeated count * 8 times, then the rest.
#include <algorithm>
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
  std::string doctor, staff, admin;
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
    auto token = [&](const char* email) {
      auto user = out.app->users().findByEmail(email);
      nlohmann::json claims = {{"sub", user->id}, {"role", user->role}};
      return out.app->signer().issue(claims, kAudienceApi, std::chrono::hours(24), out.app->now());
    };
    out.doctor = token("dr.mehta@demo.halvora.in");
    out.staff = token("staff@demo.halvora.in");
    out.admin = token("admin@demo.halvora.in");
    return out;
  }();
  return f;
}

enum Who { Staff, Doctor, Admin, Nobody };

// Routes that take a JSON body, with a path parameter filled in where they need one.
const struct {
  const char* method;
  const char* path;
  Who who;
} kRoutes[] = {
    {"PATCH", "/api/users/me/preferences", Doctor},
    {"POST", "/api/consultations", Doctor},
    {"POST", "/api/ai/chat", Doctor},
    {"PATCH", "/api/clinic/template", Admin},
    {"POST", "/api/ai/suggest", Doctor},
    {"POST", "/api/auth/verify-superadmin-otp", Nobody},
    {"POST", "/api/auth/resend-superadmin-otp", Nobody},
    {"POST", "/api/auth/forgot-password", Nobody},
    {"POST", "/api/auth/verify-otp", Nobody},
    {"POST", "/api/auth/refresh", Nobody},
    {"POST", "/api/auth/validate-setup-token", Nobody},
    {"POST", "/api/patients", Staff},
    {"PATCH", "/api/patients/p1", Staff},
    {"POST", "/api/clinic/heartbeat", Staff},
    {"POST", "/api/clinic/kiosk-heartbeat", Staff},
    {"POST", "/api/clinic/registration-status", Staff},
    {"PATCH", "/api/clinic", Admin},
    {"PATCH", "/api/clinic/profile", Admin},
    {"POST", "/api/chat/messages", Staff},
    {"POST", "/api/chat/typing", Staff},
    {"POST", "/api/chat/seen", Staff},
    {"POST", "/api/queue/add", Staff},
    {"POST", "/api/queue/next", Doctor},
    {"POST", "/api/queue/skip", Doctor},
    {"POST", "/api/queue/remove", Staff},
    {"POST", "/api/queue/walk-in", Staff},
    {"POST", "/api/consultations/c1/collect-payment", Staff},
    {"POST", "/api/consultations/c1/whatsapp-retry", Doctor},
    {"POST", "/api/consultations/c1/send-email", Doctor},
    {"POST", "/api/formulary/medicines", Doctor},
    {"POST", "/api/formulary/templates", Doctor},
    {"POST", "/api/saved-prescriptions", Doctor},
    {"POST", "/api/users/me/translate-template", Doctor},
    {"POST", "/api/attendance/check-in", Staff},
    {"POST", "/api/attendance/check-out", Staff},
    {"POST", "/api/attendance/leave", Staff},
    {"POST", "/api/attendance/leave/l1/approve", Admin},
    {"POST", "/api/attendance/leave/l1/reject", Admin},
    {"PATCH", "/api/users/u1/status", Admin},
    {"POST", "/api/kiosk/o1/verify-dob", Nobody},
    {"POST", "/api/kiosk/o1/register", Nobody},
};

constexpr std::size_t kBodyLimit = 1024 * 1024;

// The body an input stands for (see the top of this file).
std::string bodyOf(const uint8_t* data, size_t size) {
  std::string raw(reinterpret_cast<const char*>(data), size);
  if (raw.size() < 4 || raw[0] != '\0') return raw;
  std::size_t count = (static_cast<uint8_t>(raw[1]) << 8 | static_cast<uint8_t>(raw[2])) * 8u;
  std::size_t prefixLength = 1 + static_cast<uint8_t>(raw[3]) % 8;
  if (raw.size() < 4 + prefixLength) return raw;
  auto prefix = raw.substr(4, prefixLength);
  count = std::min(count, kBodyLimit / prefix.size());  // the network layer refuses larger ones
  std::string body;
  body.reserve(prefix.size() * count + raw.size());
  for (std::size_t i = 0; i < count; ++i) body += prefix;
  return body + raw.substr(4 + prefixLength);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  auto& f = fixture();
  const auto& route = kRoutes[data[0] % (sizeof kRoutes / sizeof *kRoutes)];
  Request r;
  r.method = route.method;
  r.path = route.path;
  r.target = route.path;
  r.remoteAddress = "10.0.0.1";
  r.body = bodyOf(data + 1, size - 1);
  r.headers = {{"content-type", "application/json"}};
  const std::string* token = route.who == Doctor  ? &f.doctor
                             : route.who == Staff ? &f.staff
                             : route.who == Admin ? &f.admin
                                                  : nullptr;
  if (token) r.headers.emplace_back("authorization", "Bearer " + *token);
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
