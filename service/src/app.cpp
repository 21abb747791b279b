#include "app.hpp"

#include "storage/medicines.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <iostream>
#include <sstream>

#include "crypto/random.hpp"

namespace halvora::service {

namespace {
std::vector<std::string> corsOrigins(const Settings& s, int port) {
  std::vector<std::string> origins = s.webOrigins;
  origins.push_back("halvora://localhost");
  auto p = std::to_string(port);
  origins.push_back("http://" + s.address + ":" + p);
  origins.push_back("http://127.0.0.1:" + p);
  origins.push_back("http://localhost:" + p);
  return origins;
}
bool isApiPath(const std::string& path) { return path == "/api" || path.rfind("/api/", 0) == 0; }
}  // namespace

App::App(Settings settings, std::unique_ptr<Database> db, std::string secret, int boundPort)
    : settings_(std::move(settings)),
      db_(std::move(db)),
      users_(*db_),
      patients_(*db_),
      authStore_(*db_, secret + ":digest"),
      practice_(*db_),
      signer_(secret),
      outbox_(settings_.dataDir / "outbox"),
      hub_([this](const std::string& clinicId) { return users_.orgOfClinic(clinicId); }, kiosks_),
      cors_(corsOrigins(settings_, boundPort)),
      boundPort_(boundPort) {
  // The catalogue ships with the service; a changed file replaces the stored one at start.
  MedicineStore(*db_).loadCatalogue(shippedMedicineCatalogue());
  registerHealthRoutes(*this);
  registerAuthRoutes(*this);
  registerRealtimeRoutes(*this);
  registerKioskRoutes(*this);
  registerPresenceRoutes(*this);
  registerPaymentRoutes(*this);
  registerAttendanceRoutes(*this);
  registerLeaveRoutes(*this);
  registerConsultationSaveRoutes(*this);
  registerConsultationRoutes(*this);
  registerPreferenceRoutes(*this);
  registerMedicineRoutes(*this);
  registerSavedPrescriptionRoutes(*this);
  registerSpeechRoutes(*this);
  registerQueueActionRoutes(*this);
  registerPatientRoutes(*this);
  registerQueueRoutes(*this);
  registerQueueWaitRoutes(*this);
  registerClinicProfileRoutes(*this);
  registerReportRoutes(*this);
  registerTranscriptionRoutes(*this);
  registerDesktopUpdateRoutes(*this);
  if (settings_.testHooks) registerTestHooks(*this);
}

Response App::handle(Request& request) {
  Response response;
  bool preflight = false;
  try {
    if (isApiPath(request.path)) {
      if (request.method == "OPTIONS") {
        preflight = true;
        response = cors_.preflight(request, router_.methodsFor(request.path));
      } else {
        auto match = router_.match(request);
        if (match.handler)
          response = (*match.handler)(request);
        else if (match.pathKnown)
          response = Response::error(405, "Method not allowed");
        else
          response = Response::error(404, "Not found");
      }
    } else if (request.method == "GET" || request.method == "HEAD") {
      response = serveSite(*this, request);
    } else {
      response = Response::error(405, "Method not allowed");
    }
  } catch (const ApiError& e) {
    response = Response::error(e.status, e.error, e.code, e.message);
  } catch (const std::exception& e) {
    std::cerr << "halvora-service: " << request.method << " " << request.path
              << " failed: " << e.what() << "\n";
    response = Response::error(500, "Something went wrong. Please try again.");
  }
  if (!preflight) cors_.decorate(request, response);
  response.setHeader("X-Content-Type-Options", "nosniff");
  return response;
}

std::optional<std::string> bearerToken(const Request& request) {
  auto h = request.header("authorization");
  if (!h || h->size() < 7) return std::nullopt;
  std::string scheme(h->substr(0, 7));
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "bearer ") return std::nullopt;
  std::string token(h->substr(7));
  while (!token.empty() && token.front() == ' ') token.erase(0, 1);
  if (token.empty()) return std::nullopt;
  return token;
}

User App::requireUser(const Request& request) {
  auto token = bearerToken(request);
  if (!token) throw ApiError{401, "Authentication required", "UNAUTHORIZED", {}};
  auto claims = signer_.verify(*token, kAudienceApi, now());
  if (!claims) throw ApiError{401, "Invalid or expired token", "UNAUTHORIZED", {}};
  auto user = users_.findById((*claims)["sub"].get<std::string>());
  if (!user) throw ApiError{401, "Invalid or expired token", "UNAUTHORIZED", {}};
  if (!user->isActive)
    throw ApiError{401, "Your account has been deactivated", "USER_DEACTIVATED", {}};
  return *user;
}

std::string App::publicOrigin(const Request& request) const {
  // The Host header decides which address the caller can reach us by (a phone on the clinic's
  // network uses the LAN address). Only plain host[:port] text is taken from it.
  if (auto host = request.header("host"); host && !host->empty() && host->size() < 256) {
    bool plain = true;
    for (char c : *host)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' ||
            c == '[' || c == ']'))
        plain = false;
    if (plain) return "http://" + std::string(*host);
  }
  return "http://" + settings_.address + ":" + std::to_string(boundPort_);
}

std::string loadOrCreateSecret(const std::filesystem::path& dataDir) {
  auto file = dataDir / "secret";
  if (std::ifstream in{file}; in) {
    std::stringstream ss;
    ss << in.rdbuf();
    auto s = ss.str();
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    if (s.size() >= 32) return s;
    throw std::runtime_error(file.string() +
                             " holds no usable secret; delete it to make a new one");
  }
  auto secret = randomHex(32);
  auto temp = dataDir / ".secret.tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot write " + temp.string());
  auto data = secret + "\n";
  bool ok = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  ok = ::fsync(fd) == 0 && ok;
  ::close(fd);
  if (!ok) throw std::runtime_error("cannot write " + temp.string());
  std::filesystem::rename(temp, file);
  return secret;
}

}  // namespace halvora::service
