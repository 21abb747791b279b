// Speech to text for the symptoms field.
//
//   POST /api/kiosk/{orgId}/transcribe   multipart: audio (16 kHz mono 16-bit PCM WAV)
//        -> {text, cleaned}
// The caller must hold a token of that organisation: a signed-in user's or a kiosk's. The audio
// is checked before anything else sees it. Recognition itself is a separate program named by
// the recogniser setting; it gets the WAV file's path as its only argument and prints the text
// (or a JSON object with "text" and "cleaned"). Without one the call answers 503.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>

#include "crypto/random.hpp"
#include "http/multipart.hpp"
#include "routes/clinic_caller.hpp"

extern char** environ;

namespace halvora::service {

namespace {

constexpr std::size_t kMaxAudioBytes = 44 + 2 * 16000 * 120;  // two minutes
constexpr std::size_t kMaxTextBytes = 64 * 1024;
constexpr int kRecogniserTimeoutMs = 20000;

std::uint32_t le32(std::string_view d, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(d[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(d[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(d[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(d[at + 3])) << 24;
}
std::uint16_t le16(std::string_view d, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(d[at]) |
                                    static_cast<unsigned char>(d[at + 1]) << 8);
}

}  // namespace

// Whether the bytes are the WAV the page writes: a 44-byte header for 16 kHz mono 16-bit PCM
// whose sizes agree with the data that follows.
bool isVoiceWav(std::string_view d) {
  if (d.size() < 44 || d.substr(0, 4) != "RIFF" || d.substr(8, 4) != "WAVE" ||
      d.substr(12, 4) != "fmt " || d.substr(36, 4) != "data")
    return false;
  std::uint32_t dataBytes = le32(d, 40);
  return le32(d, 16) == 16 && le16(d, 20) == 1 && le16(d, 22) == 1 && le32(d, 24) == 16000 &&
         le32(d, 28) == 32000 && le16(d, 32) == 2 && le16(d, 34) == 16 && dataBytes % 2 == 0 &&
         dataBytes == d.size() - 44 && le32(d, 4) == 36 + dataBytes;
}

namespace {

std::string trim(std::string s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Runs the recogniser on the file; nullopt when it fails, times out or prints nothing usable.
std::optional<std::string> runRecogniser(const std::string& program, const std::string& wavPath) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::string arg0 = program, arg1 = wavPath;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  pid_t pid;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    return std::nullopt;
  }
  std::string text;
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kRecogniserTimeoutMs);
  bool timedOut = false;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    auto n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    if (text.size() + static_cast<std::size_t>(n) > kMaxTextBytes) {
      timedOut = true;  // a runaway recogniser is stopped like a stuck one
      break;
    }
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  if (timedOut) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

Response transcribe(App& app, Request& req) {
  auto token = bearerToken(req);
  if (!token) throw ApiError{401, "Authentication required", "UNAUTHORIZED", {}};
  std::optional<std::string> org;
  if (auto kiosk = app.signer().verify(*token, kAudienceKiosk, app.now())) {
    if (kiosk->contains("orgId") && (*kiosk)["orgId"].is_string())
      org = (*kiosk)["orgId"].get<std::string>();
  } else {
    auto user = app.requireUser(req);
    org = user.orgId;
  }
  if (!org || *org != req.params["orgId"])
    throw ApiError{403, "Not authorized for this organization", "FORBIDDEN", {}};

  auto parts = parseMultipart(req);
  const auto* audio = findPart(parts, "audio");
  if (!audio) throw ApiError{400, "audio is required", "VALIDATION_ERROR", {}};
  if (audio->data.size() > kMaxAudioBytes)
    throw ApiError{413, "The recording is too long", "AUDIO_TOO_LARGE", {}};
  if (!isVoiceWav(audio->data))
    throw ApiError{400, "The recording must be 16 kHz mono 16-bit WAV", "INVALID_AUDIO", {}};

  const auto& program = app.settings().recogniser;
  if (!program || program->empty())
    throw ApiError{
        503, "Voice recognition is not available on this service", "RECOGNISER_UNAVAILABLE", {}};

  auto dir = app.settings().dataDir / "transcribe";
  std::filesystem::create_directories(dir);
  auto path = dir / (randomHex(12) + ".wav");
  {
    std::ofstream f(path, std::ios::binary);
    f.write(audio->data.data(), static_cast<std::streamsize>(audio->data.size()));
  }
  auto output = runRecogniser(*program, path.string());
  std::error_code ec;
  std::filesystem::remove(path, ec);
  if (!output) throw ApiError{502, "Voice recognition failed", "RECOGNITION_FAILED", {}};

  std::string text, cleaned;
  auto parsed = nlohmann::json::parse(*output, nullptr, false);
  if (parsed.is_object()) {
    if (parsed.contains("text") && parsed["text"].is_string()) text = trim(parsed["text"]);
    if (parsed.contains("cleaned") && parsed["cleaned"].is_string())
      cleaned = trim(parsed["cleaned"]);
  } else {
    text = trim(*output);
  }
  if (cleaned.empty()) cleaned = text;
  return Response::json(200, {{"text", text}, {"cleaned", cleaned}});
}

}  // namespace

void registerTranscriptionRoutes(App& app) {
  app.router().add("POST", "/api/kiosk/:orgId/transcribe",
                   [&app](Request& req) { return transcribe(app, req); });
}

}  // namespace halvora::service
