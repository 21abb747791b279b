// Service settings: command-line flags, each with a HALVORA_* environment fallback
// (--token-lifetime -> HALVORA_TOKEN_LIFETIME). Flags win over the environment.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace halvora::service {

struct Settings {
  std::string address = "127.0.0.1";
  int port = 5080;
  std::filesystem::path dataDir = "var/service";
  int tokenLifetime = 900;        // seconds, API access tokens
  int refreshLifetime = 1209600;  // seconds, the refresh cookie chain (14 days)
  int refreshGrace = 30;          // seconds a used refresh cookie is still honoured
  std::optional<std::string> secret;
  std::vector<std::string> webOrigins;
  std::string timeZone = "Asia/Kolkata";
  bool seedDemo = false;
  bool seedHistory = false;  // months of past visits in the demo clinic
  std::string demoPassword = "Demo@1234";
  std::optional<std::string> operatorEmail;
  std::optional<std::string> operatorPassword;
  std::filesystem::path webRoot = "build/web";
  int threads = 4;  // handler threads
  int keepAliveSeconds = 15;
  std::size_t bodyLimit = 1024 * 1024;
  // Bodies of file uploads (report files, recordings) may be this large.
  std::size_t uploadLimit = 11 * 1024 * 1024;
  // Report files a clinic may keep in all; an upload past it answers 413.
  std::int64_t reportQuotaBytes = std::int64_t{500} * 1024 * 1024;
  // Speech-to-text program for voice input; none means voice input answers 503.
  std::optional<std::string> recogniser;
  // The cloud speech service that spoken queue calls use. Without a key the token endpoint
  // answers 503 at once and the front desk speaks with the system's voices. The key is a secret:
  // it goes to the speech service and nowhere else (not in answers, not in the log).
  std::optional<std::string> speechKey;
  std::optional<std::string> speechRegion;
  // Where tokens are issued; "{region}" is replaced by the region.
  std::string speechTokenUrl = "https://{region}.api.cognitive.microsoft.com/sts/v1.0/issueToken";
  // How long a token request may take in all. Not a flag: tests shorten it.
  int speechTimeoutMs = 5000;
  bool testHooks = false;  // development endpoints under /api/test, for end-to-end tests only
  // Host names besides the bound address, localhost and the allowed origins that requests may
  // name (a phone on the clinic's network reaches the kiosk by the machine's LAN name).
  std::vector<std::string> publicHosts;
  int maxConnections = 4000;
  int maxQueued = 256;
  // One client address (a clinic behind one router is one address) may hold this many
  // connections; one account this many hub connections, and as many kiosk streams.
  int maxConnectionsPerAddress = 200;
  int maxLivePerIdentity = 20;
  // Requests to the password-hashing routes from one address in a minute, whatever their outcome.
  int maxHashingPerMinute = 60;
};

bool isLoopbackAddress(const std::string& address);

struct SettingsResult {
  Settings settings;
  std::string error;  // non-empty: print with the usage and exit 2
  bool help = false;
};

// `env` looks up an environment variable (injected for tests).
SettingsResult parseSettings(const std::vector<std::string>& args,
                             const std::function<std::optional<std::string>(const char*)>& env);
std::string usage();

}  // namespace halvora::service
