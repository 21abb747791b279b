// libFuzzer target: request targets, cookies, JSON bodies of the auth endpoints, bearer tokens
// and hub protocol records. Built only with -DHALVORA_FUZZ=ON under clang:
//   cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
//         -DHALVORA_FUZZ=ON -DHALVORA_BENCHMARKS=OFF
//   cmake --build build/fuzz --target halvora_service_fuzz_auth
//   build/fuzz/service/halvora_service_fuzz_auth -max_total_time=60
// Endpoints that hash passwords (sign-in) are left out: Argon2id would make each run slow.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "app.hpp"
#include "realtime/signalr.hpp"

using namespace halvora::service;

namespace {
App& app() {
  static std::unique_ptr<App> instance = [] {
    auto dir = std::filesystem::temp_directory_path() / "halvora-fuzz-auth";
    std::filesystem::create_directories(dir);
    Settings s;
    s.dataDir = dir;
    s.webRoot = dir / "web";
    return std::make_unique<App>(s, Database::open(":memory:", serviceMigrations()),
                                 "fuzzing secret, long enough to sign", 5080);
  }();
  return *instance;
}

const char* kPaths[] = {
    "/api/auth/verify-superadmin-otp",
    "/api/auth/resend-superadmin-otp",
    "/api/auth/refresh",
    "/api/auth/logout",
    "/api/auth/forgot-password",
    "/api/auth/verify-otp",
    "/api/auth/reset-with-token",
    "/api/auth/me",
    "/api/signalr/negotiate",
    "/api/hub/negotiate",
    "/api/health",
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  Request r;
  switch (data[0] % 4) {
    case 0: {  // a raw target
      parseTarget(input, r.path, r.query);
      r.method = "GET";
      r.headers.emplace_back("cookie", input);
      (void)r.cookie("halvora_refresh");
      break;
    }
    case 1: {  // a body for one of the auth endpoints
      r.method = "POST";
      r.path = kPaths[(data[0] / 4) % (sizeof kPaths / sizeof *kPaths)];
      r.body = input;
      r.headers.emplace_back("cookie", "halvora_refresh=" + input.substr(0, 80));
      (void)app().handle(r);
      break;
    }
    case 2: {  // a bearer token
      r.method = "GET";
      r.path = (data[0] & 4) ? "/api/auth/me" : "/api/signalr/negotiate";
      r.headers.emplace_back("authorization", "Bearer " + input);
      (void)app().handle(r);
      break;
    }
    case 3: {  // hub protocol records
      struct Sink : StreamSink {
        void send(std::string) override {}
        void close() override {}
      };
      auto session = app().hub().openSession("fuzz", {"clinic:fuzz"});
      session->onOpen(std::make_shared<Sink>());
      session->onMessage(input);
      session->onClose();
      break;
    }
  }
  return 0;
}
