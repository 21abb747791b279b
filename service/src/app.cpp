/*
 * Puts the service together and carries a request from arrival to answer. The App constructor
 * builds the stores, signer, limits, hub and background workers around one database, then
 * registers the routes. refuseEarly can turn away a costly POST from its address alone; handle
 * checks the host name and body type, passes API paths to the router and other reads to the site,
 * and turns exceptions into error responses. Handlers identify the caller through requireUser, and
 * sign-ins are counted by SignInAttempt in the same limits that refuseEarly reads. Live
 * connections outlast the request that opened them, so they are ended separately, by session, by
 * user or by a sweep.
 */
#include "app.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "crypto/random.hpp"
#include "http/multipart.hpp"
#include "storage/medicines.hpp"

namespace halvora::service {

// The product rating of the doctor's workspace (routes/feedback.cpp).
void registerFeedbackRoutes(App& app);

namespace {
// Used twice by the constructor: as the list of allowed CORS origins and as a source of host names
// the service answers to. Adding an origin here therefore widens both.
std::vector<std::string> corsOrigins(const Settings& s, int port) {
  std::vector<std::string> origins = s.webOrigins;
  origins.push_back("halvora://localhost");
  auto p = std::to_string(port);
  origins.push_back("http://" + s.address + ":" + p);
  origins.push_back("http://127.0.0.1:" + p);
  origins.push_back("http://localhost:" + p);
  return origins;
}
// rfind with position 0 tests only the start of the path. "/api" and "/api/x" match, while
// "/apiary" does not and is served as part of the site.
bool isApiPath(const std::string& path) { return path == "/api" || path.rfind("/api/", 0) == 0; }

std::string lowerCase(std::string_view s) {
  std::string out(s);
  // std::tolower is undefined for negative values, so each char passes through unsigned char
  // first.
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The host name of a Host header or an origin's authority, without the port, lower case.
std::string hostName(std::string_view authority) {
  // An IPv6 literal has colons of its own, so it is cut at the bracket: "[::1]:5080" gives
  // "[::1]". Without a closing bracket the result is empty, which the known hosts never contain.
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    return close == std::string_view::npos ? std::string()
                                           : lowerCase(authority.substr(0, close + 1));
  }
  return lowerCase(authority.substr(0, authority.find(':')));
}

std::string originHost(const std::string& origin) {
  auto scheme = origin.find("://");
  if (scheme == std::string::npos) return {};
  auto rest = std::string_view(origin).substr(scheme + 3);
  return hostName(rest.substr(0, rest.find('/')));
}

bool hasBody(const Request& r) { return !r.body.empty(); }

bool isJsonType(std::string_view value) {
  // Parameters are cut off before the comparison, so "application/json; charset=utf-8" counts as
  // JSON, as does a type with spaces before the semicolon.
  auto type = lowerCase(value.substr(0, value.find(';')));
  while (!type.empty() && type.back() == ' ') type.pop_back();
  return type == "application/json";
}
}  // namespace

// The JSON fuzz target calls this after every input. A limit left out would carry its count into
// later runs and start answering 429.
void AbuseLimits::clear() {
  loginAccounts.clear();
  loginAddresses.clear();
  resetCodes.clear();
  resetRequests.clear();
  resetAddresses.clear();
  kioskDobPhones.clear();
  kioskDobAddresses.clear();
  hashingAddresses.clear();
  registrationCodes.clear();
  registrationRequests.clear();
  registrationAddresses.clear();
  kioskPhoneRegistrations.clear();
  kioskClinicPhoneRegistrations.clear();
  kioskPhoneLookups.clear();
  kioskTabletLookups.clear();
  supportTickets.clear();
}

void prepareDataFolder(const std::filesystem::path& folder) {
  ::umask(077);
  // The umask set just before holds for the whole process, so files and folders created from here
  // on also start without group or other access.
  std::filesystem::create_directories(folder);
  namespace fs = std::filesystem;
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  // Files left by an older version that created them readable by others.
  std::error_code ec;
  // The error_code forms make a listing failure end the loop instead of throwing. Only direct
  // children are visited; their contents are shielded by the folder's own owner-only mode.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ignored;
    // Files get read and write only. Folders below also keep the execute bit, without which the
    // owner could not enter them.
    if (it->is_regular_file(ignored))
      fs::permissions(it->path(), fs::perms::owner_read | fs::perms::owner_write,
                      fs::perm_options::replace, ignored);
    else if (it->is_directory(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::replace, ignored);
  }
}

namespace {
// The routes that hash passwords, as the router's patterns.
constexpr std::string_view kHashingRoutes[] = {
    "/api/auth/login",
    "/api/kiosk/login",
    "/api/auth/change-password",
    "/api/auth/reset-with-token",
    "/api/test/tenants",
    "/api/users/invite",
    "/api/auth/reset-password",
    "/api/auth/setup-account",
    // A clinic signing itself up sets its administrator's password.
    "/api/auth/register",
    // The onboarding's team step invites through the same handler as the team page.
    "/api/auth/invite",
    // Inviting a partner's admin or representative stores an unusable password hash.
    "/api/pharma/companies",
    "/api/pharma/team",
    "/api/pharma/clinics",
    // Operators create organisations with their administrator, and accounts in them.
    "/api/orgs", "/api/orgs/:id/users/invite",
};

// The segment counts must agree and a ":name" segment accepts any value.
// "/api/orgs/:id/users/invite" matches "/api/orgs/o1/users/invite", while "/api/orgs" does not
// match that longer path.
bool matchesPattern(std::string_view pattern, const std::vector<std::string>& segments) {
  auto want = splitPath(std::string(pattern));
  if (want.size() != segments.size()) return false;
  for (std::size_t i = 0; i < want.size(); ++i)
    if (want[i].front() != ':' && want[i] != segments[i]) return false;
  return true;
}

bool isSignInRoute(const Request& request) {
  if (request.method != "POST") return false;
  auto segments = routeSegments(request);
  return segments && (matchesPattern("/api/auth/login", *segments) ||
                      matchesPattern("/api/kiosk/login", *segments));
}
}  // namespace

void registerPharmaCompanyRoutes(App& app);
void registerPharmaTeamRoutes(App& app);
void registerPharmaFieldRoutes(App& app);

// True only for POST on a listed pattern, so GET /api/orgs is not costly although POST on the same
// path is. A new route that hashes passwords must be added to kHashingRoutes, or refuseEarly will
// let it through uncounted.
bool App::costlyRoute(const Request& request) {
  if (request.method != "POST") return false;
  auto segments = routeSegments(request);
  if (!segments) return false;
  for (auto pattern : kHashingRoutes)
    if (matchesPattern(pattern, *segments)) return true;
  return false;
}

// The stores keep working on *db_, and later initialisers read settings_ because the parameter has
// been moved from. Members are initialised in the order the class declares them, not the order of
// this list, so db_ and settings_ must be declared before their users. The ":digest" suffix gives
// the stores a different key from the one that signs tokens.
App::App(Settings settings, std::unique_ptr<Database> db, std::string secret, int boundPort)
    : settings_(std::move(settings)),
      db_(std::move(db)),
      users_(*db_),
      patients_(*db_),
      authStore_(*db_, secret + ":digest"),
      registrations_(*db_, secret + ":digest"),
      practice_(*db_),
      signer_(secret),
      outbox_(settings_.dataDir / "outbox"),
      hub_(kiosks_),
      assistant_(makeLocalClinicalAssistant(shippedClinicalKnowledge())),
      cors_(corsOrigins(settings_, boundPort)),
      boundPort_(boundPort),
      limits_(settings_.maxHashingPerMinute),
      liveIdentities_(settings_.maxLivePerIdentity),
      scheduler_([this] { return nowMillis(); }),
      deliveries_(
          *db_, practice_, hub_, outbox_, scheduler_, [this] { return now(); },
          [this] { return linkOrigin(); }),
      reportReader_(*db_, patients_, hub_, settings_.dataDir) {
  deliveries_.failInterrupted();
  reportReader_.resumeUnread();
  // The catalogue ships with the service; a changed file replaces the stored one at start.
  MedicineStore(*db_).loadCatalogue(shippedMedicineCatalogue());
  // DNS rebinding: a web page on a name that resolves to this machine must not reach us, so
  // only names we are known by are served.
  for (const auto& h : {settings_.address, std::string("localhost"), std::string("127.0.0.1"),
                        std::string("[::1]")})
    knownHosts_.insert(
        hostName(h.find(':') != std::string::npos && h.front() != '[' ? "[" + h + "]" : h));
  // Only the name is kept, so a known host is accepted with whatever port the Host header carries.
  for (const auto& origin : corsOrigins(settings_, boundPort))
    knownHosts_.insert(originHost(origin));
  for (const auto& h : settings_.publicHosts) knownHosts_.insert(hostName(h));
  // Unparsable text becomes an empty name. If that stayed in the set, a Host header such as
  // ":5080", which also reduces to nothing, would be accepted.
  knownHosts_.erase("");
  // Registration comes last because each function receives the whole App, with its stores, limits
  // and known hosts already in place.
  registerHealthRoutes(*this);
  registerAuthRoutes(*this);
  registerRealtimeRoutes(*this);
  registerKioskRoutes(*this);
  registerPresenceRoutes(*this);
  registerChatRoutes(*this);
  registerPaymentRoutes(*this);
  registerAttendanceRoutes(*this);
  registerLeaveRoutes(*this);
  registerConsultationSaveRoutes(*this);
  registerConsultationRoutes(*this);
  registerDeliveryRoutes(*this);
  registerPreferenceRoutes(*this);
  registerTemplateTranslationRoutes(*this);
  registerMedicineRoutes(*this);
  registerSavedPrescriptionRoutes(*this);
  registerFormularyRoutes(*this);
  registerSpeechRoutes(*this);
  registerQueueActionRoutes(*this);
  registerPatientRoutes(*this);
  registerQueueRoutes(*this);
  registerQueueWaitRoutes(*this);
  registerClinicRoutes(*this);
  registerClinicTemplateRoutes(*this);
  registerUserRoutes(*this);
  registerOrgRoutes(*this);
  registerSupportRoutes(*this);
  registerAccountSetupRoutes(*this);
  registerLocationRoutes(*this);
  registerReferralRoutes(*this);
  registerPharmaCompanyRoutes(*this);
  registerPharmaTeamRoutes(*this);
  registerPharmaFieldRoutes(*this);
  registerRegistrationRoutes(*this);
  registerOnboardingRoutes(*this);
  registerFeedbackRoutes(*this);
  registerReportRoutes(*this);
  registerTranscriptionRoutes(*this);
  registerAssistantRoutes(*this);
  registerDesktopUpdateRoutes(*this);
  registerAnalyticsRoutes(*this);
  registerWhatsAppCreditRoutes(*this);
  // The hook routes exist only when the setting is on, and their token is drawn anew at every
  // start, before they are registered.
  if (settings_.testHooks) {
    testHooksToken_ = randomHex(16);
    registerTestHooks(*this);
  }
}

// Scheduled jobs and the report reader use the stores and the hub, so they stop first.
App::~App() {
  // Members are destroyed only after this body ends, so the stores and the hub still exist while
  // both workers are being stopped.
  reportReader_.stop();
  scheduler_.stop();
}

// The checks run from cheapest to most specific: host name, body type, then routing. Handlers may
// throw; RetryLater, ApiError and other standard exceptions are all turned into responses here, so
// callers get an answer instead of a throw.
Response App::handle(Request& request) {
  Response response;
  bool preflight = false;
  try {
    // Browsers send a Host header, which is what the rebinding check relies on. Requests built
    // in-process without one, such as the benchmark's, skip it.
    if (auto host = request.header("host"); host && !knownHosts_.count(hostName(*host))) {
      // This return bypasses the common ending of the method, so the nosniff header is set here
      // and no CORS headers are added.
      response = Response::error(421, "This service does not answer to that host name");
      response.setHeader("X-Content-Type-Options", "nosniff");
      return response;
    }
    // A write without a body passes, as there is no content to mislabel. Upload targets are exempt
    // because they carry other types than JSON.
    if (isApiPath(request.path) && hasBody(request) && request.method != "GET" &&
        request.method != "HEAD" && request.method != "OPTIONS" &&
        !uploadTarget(request.method, request.path)) {
      // A form or text/plain body is a "simple" cross-site request that skips the CORS
      // preflight; insisting on JSON makes every such write preflighted.
      auto type = request.header("content-type");
      // A missing content type is refused just like a wrong one.
      if (!type || !isJsonType(*type))
        throw ApiError{
            415, "Requests must be sent as application/json", "UNSUPPORTED_MEDIA_TYPE", {}};
    }
    if (isApiPath(request.path)) {
      if (request.method == "OPTIONS") {
        // The preflight answer is built by cors_ itself, so the flag keeps decorate from being
        // applied to it further down.
        preflight = true;
        response = cors_.preflight(request, router_.methodsFor(request));
      } else {
        // A path known under another method gives 405, an unknown path 404.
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
  } catch (const RetryLater& e) {
    response = Response::error(429, e.error, e.code);
    // The wait is raised to at least 1, so a remaining time of 0 does not invite an immediate
    // retry.
    response.setHeader("Retry-After", std::to_string(std::max<std::int64_t>(1, e.seconds)));
  } catch (const ApiError& e) {
    response = Response::error(e.status, e.error, e.code, e.message);
  } catch (const std::exception& e) {
    // The cause goes to the log only; the client gets a fixed sentence that reveals no internals.
    std::cerr << "halvora-service: " << request.method << " " << request.path
              << " failed: " << e.what() << "\n";
    response = Response::error(500, "Something went wrong. Please try again.");
  }
  // Errors are decorated too. Without the CORS headers a page on an allowed origin could not read
  // why its request failed.
  if (!preflight) cors_.decorate(request, response);
  response.setHeader("X-Content-Type-Options", "nosniff");
  return response;
}

// An empty result means the request may go on; a response means it must be answered at once,
// without handle.
std::optional<Response> App::refuseEarly(const Request& request) {
  // Only what needs no body: an address already made to wait, or one past its budget on the
  // hashing routes. A flood from one address then costs a map look-up each, not a place in the
  // hashing queue.
  if (!costlyRoute(request)) return std::nullopt;
  // These answers never reach handle, so the lambda adds the same Retry-After, CORS and nosniff
  // headers that handle would.
  auto refuse = [&](std::int64_t wait, const std::string& error, const char* code) {
    auto response = Response::error(429, error, code);
    response.setHeader("Retry-After", std::to_string(std::max<std::int64_t>(1, wait)));
    cors_.decorate(request, response);
    response.setHeader("X-Content-Type-Options", "nosniff");
    return response;
  };
  auto address = "address:" + request.remoteAddress;
  // Asked first, so an address already waiting after failed sign-ins gets that answer and does not
  // reach the hashing budget below.
  if (isSignInRoute(request))
    if (auto wait = limits_.loginAddresses.retryAfter(address, now()); wait > 0)
      return refuse(
          wait,
          "Too many failed sign-in attempts. Please wait " + waitInWords(wait) + " and try again.",
          "TOO_MANY_ATTEMPTS");
  // Sign-ins come here as well, so they share one budget per address with the other hashing
  // routes.
  if (auto wait = limits_.hashingAddresses.take(address, now()); wait > 0)
    return refuse(
        wait,
        "Too many requests from your network. Please wait " + waitInWords(wait) + " and try again.",
        "TOO_MANY_REQUESTS");
  return std::nullopt;
}

namespace {
// Holds a place of a limited kind for as long as the live connection lasts.
class HeldSession : public StreamSession {
 public:
  // The place is an opaque handle: nothing is read from it, only its lifetime matters. The other
  // calls pass straight through to the inner session.
  HeldSession(std::shared_ptr<StreamSession> inner, std::shared_ptr<void> place)
      : inner_(std::move(inner)), place_(std::move(place)) {}
  void onOpen(std::shared_ptr<StreamSink> sink) override { inner_->onOpen(std::move(sink)); }
  void onMessage(std::string_view text) override { inner_->onMessage(text); }
  // The inner session finishes before the place is given up. The explicit reset frees it at close,
  // even if something still holds a pointer to this object.
  void onClose() override {
    inner_->onClose();
    place_.reset();
  }
  std::string keepAlive() override { return inner_->keepAlive(); }

 private:
  std::shared_ptr<StreamSession> inner_;
  std::shared_ptr<void> place_;
};
}  // namespace

// The caller must use the returned wrapper in place of the session it passed in, since the wrapper
// is what keeps the place. A null place means the key is at its limit, and the 429 is thrown
// before any connection is set up.
std::shared_ptr<StreamSession> App::holdLivePlace(const std::string& key,
                                                  std::shared_ptr<StreamSession> session) {
  auto place = liveIdentities_.acquire(key);
  if (!place)
    throw ApiError{429,
                   "Too many windows are connected for this account. Close some and try again.",
                   "TOO_MANY_CONNECTIONS",
                   {}};
  return std::make_shared<HeldSession>(std::move(session), std::move(place));
}

// The scheme is compared without regard to case and extra spaces are skipped, so "BEARER   abc"
// gives "abc". "Bearer " with nothing after it counts as no token.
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

// Throws unless the caller may act now. The token only proves who is asking; the account is read
// from the store on every call, so a deactivation or role change takes effect on the next request,
// even while the token is still valid.
User App::requireUser(const Request& request) {
  auto token = bearerToken(request);
  if (!token) throw ApiError{401, "Authentication required", "UNAUTHORIZED", {}};
  auto claims = signer_.verify(*token, kAudienceApi, now());
  if (!claims) throw ApiError{401, "Invalid or expired token", "UNAUTHORIZED", {}};
  auto user = users_.findById((*claims)["sub"].get<std::string>());
  // A deleted account gets the same words as a bad token, so the answer does not tell the two
  // apart.
  if (!user) throw ApiError{401, "Invalid or expired token", "UNAUTHORIZED", {}};
  if (!user->isActive || user->removed)
    throw ApiError{401, "Your account has been deactivated", "USER_DEACTIVATED", {}};
  // Comes after the account's own check, so someone deactivated in a deactivated organisation is
  // told about the account first.
  if (!user->orgActive)
    throw ApiError{401, kOrgDeactivated, "ORG_DEACTIVATED", {}};
  // A temporary password (set by an administrator) opens the password change and nothing else:
  // whoever set it knows it too.
  if (user->mustChangePassword &&
      !((request.method == "POST" && request.path == "/api/auth/change-password") ||
        (request.method == "GET" && request.path == "/api/auth/me")))
    throw ApiError{403, "Please change your password to continue", "PASSWORD_CHANGE_REQUIRED", {}};
  return *user;
}

std::string App::publicOrigin(const Request& request) const {
  // The Host header decides which address the caller can reach us by (a phone on the clinic's
  // network uses the LAN address). Only plain host[:port] text is taken from it.
  if (auto host = request.header("host"); host && !host->empty() && host->size() < 256) {
    // Characters such as "/", "@" or "?" would let the header add a path or user part to a link.
    // One of them rejects the whole header, and the configured address is used instead.
    bool plain = true;
    for (char c : *host)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' ||
            c == '[' || c == ']'))
        plain = false;
    if (plain) return "http://" + std::string(*host);
  }
  return "http://" + settings_.address + ":" + std::to_string(boundPort_);
}

// A configured public host takes precedence over the Host header, so links stay the same whichever
// address the caller used.
std::string App::linkOrigin(const Request& request) const {
  if (settings_.publicHosts.empty() || settings_.publicHosts.front().empty())
    return publicOrigin(request);
  return linkOrigin();
}

// For callers with no request at hand, such as the delivery jobs set up in the constructor, so it
// rests on settings alone.
std::string App::linkOrigin() const {
  if (settings_.publicHosts.empty() || settings_.publicHosts.front().empty())
    return "http://" + settings_.address + ":" + std::to_string(boundPort_);
  const auto& host = settings_.publicHosts.front();
  // A bare host name (no port) means the port we listen on.
  bool hasPort = host.front() == '[' ? host.find("]:") != std::string::npos
                                     : host.find(':') != std::string::npos;
  std::string origin = "http://";
  origin += host;
  if (!hasPort) origin += ':' + std::to_string(boundPort_);
  return origin;
}

// Returns the same secret across restarts. Tokens are signed with it and the stores' digest key is
// derived from it, so a changed value would invalidate what was issued before.
std::string loadOrCreateSecret(const std::filesystem::path& dataDir) {
  auto file = dataDir / "secret";
  if (std::ifstream in{file}; in) {
    std::stringstream ss;
    ss << in.rdbuf();
    auto s = ss.str();
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    // The length is checked after trailing white space, such as the final newline, is removed. A
    // shorter value stops the start with an error instead of being quietly replaced.
    if (s.size() >= 32) return s;
    throw std::runtime_error(file.string() +
                             " holds no usable secret; delete it to make a new one");
  }
  auto secret = randomHex(32);
  // Written beside the final file so that the rename stays within one file system and swaps it in
  // as a single step.
  auto temp = dataDir / ".secret.tmp";
  // Mode 0600 applies from creation, so the secret is never readable by others, and O_TRUNC
  // discards what an interrupted attempt left.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot write " + temp.string());
  auto data = secret + "\n";
  bool ok = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  // The data must reach the disk before the rename; otherwise a crash could leave the final name
  // on an empty file. A short write counts as failure too.
  ok = ::fsync(fd) == 0 && ok;
  ::close(fd);
  if (!ok) throw std::runtime_error("cannot write " + temp.string());
  std::filesystem::rename(temp, file);
  return secret;
}

}  // namespace halvora::service

namespace halvora::service {

namespace {
// The account a sign-in names, as the look-up finds it: a phone by its ten digits, an e-mail
// address without regard to case (as the look-up compares it), so no spelling of one account
// brings fresh tries.
std::string accountKey(const std::string& identifier) {
  auto [isPhone, value] = normaliseIdentifier(identifier);
  return "account:" + (isPhone ? value : lowerCase(value));
}
}  // namespace

// To be created before the password is checked, since it throws while either the account or the
// address must wait. The longer wait is reported: 30 s for the account and 120 s for the address
// gives 120 s.
SignInAttempt::SignInAttempt(App& app, const Request& request, const std::string& identifier)
    : app_(app), account_(accountKey(identifier)), address_("address:" + request.remoteAddress) {
  auto now = app_.now();
  auto wait = std::max(app_.limits().loginAccounts.retryAfter(account_, now),
                       app_.limits().loginAddresses.retryAfter(address_, now));
  if (wait > 0)
    throw RetryLater{
        wait,
        "Too many failed sign-in attempts. Please wait " + waitInWords(wait) + " and try again.",
        "TOO_MANY_ATTEMPTS"};
}

// Counts against both keys, so guesses at one account from many addresses and guesses at many
// accounts from one address are each slowed.
void SignInAttempt::failed() {
  app_.limits().loginAccounts.failed(account_, app_.now());
  app_.limits().loginAddresses.failed(address_, app_.now());
}

void SignInAttempt::succeeded() {
  // The address keeps its count: one good password must not wash out guesses at others.
  app_.limits().loginAccounts.succeeded(account_);
}

// Closes the connections of one session, or those of a user except one session. An empty argument
// switches its test off, so ("u1", {}, "s2") closes every connection of u1 but those of s2, and
// empty user and session ids close nothing.
void App::endLiveConnections(const std::string& userId, const std::string& sessionId,
                             const std::string& exceptSessionId) {
  hub_.closeWhere([&](const LiveIdentity& who) -> std::optional<bool> {
    // The predicate's answer has three values: nullopt keeps the connection, false closes it for
    // good, and true closes it but lets the client reconnect.
    if (!sessionId.empty() && who.sessionId == sessionId) return false;
    if (!userId.empty() && who.userId == userId &&
        (exceptSessionId.empty() || who.sessionId != exceptSessionId))
      return false;
    return std::nullopt;
  });
}

// sid stays empty if the token does not verify or has no text sid claim. No live connection is
// then spared, the caller's own included.
void App::endOtherSessions(const Request& request, const std::string& userId) {
  std::string sid;
  if (auto claims = signer_.verify(bearerToken(request).value_or(""), kAudienceApi, now()))
    if (auto it = claims->find("sid"); it != claims->end() && it->is_string())
      sid = it->get<std::string>();
  // Sessions are revoked before the connections are cut, so a screen that is closed cannot use its
  // old session to come back.
  authStore_.revokeOthersForUser(userId, sid, now());
  endLiveConnections(userId, {}, sid);
}

void App::sweepLiveConnections() {
  auto now = this->now();
  // One look-up per user per sweep, however many screens the user has open.
  std::map<std::string, std::optional<User>> users;
  // Users that no longer exist are remembered as well. The returned reference stays valid while
  // more users are added, because std::map does not move its entries.
  auto current = [&](const std::string& id) -> const std::optional<User>& {
    auto it = users.find(id);
    if (it == users.end()) it = users.emplace(id, users_.findById(id)).first;
    return it->second;
  };
  // Compares what the connection was opened with against the stored account. Someone moved to
  // another clinic would otherwise keep receiving the old clinic's events until the connection
  // dropped.
  auto rightEnded = [&](const LiveIdentity& who) -> bool {
    const auto& user = current(who.userId);
    return !user || !user->mayWork() || user->role != who.role || user->clinicId != who.clinicId ||
           user->orgId != who.orgId;
  };
  hub_.closeWhere([&](const LiveIdentity& who) -> std::optional<bool> {
    // Connections without a user have no account to check and are left open.
    if (who.userId.empty()) return std::nullopt;
    // Tested before expiry, so a connection that is both expired and no longer entitled is closed
    // for good, not told to reconnect.
    if (rightEnded(who)) return false;
    if (who.expiresAt && now >= who.expiresAt) return true;  // a fresh token reconnects it
    return std::nullopt;
  });
  // Kiosk streams follow the same rules, except that an expired one is closed with false, where
  // the hub's answer is true.
  kiosks_.closeWhere([&](const LiveIdentity& who) -> std::optional<bool> {
    if (who.userId.empty()) return std::nullopt;
    if (rightEnded(who) || (who.expiresAt && now >= who.expiresAt)) return false;
    return std::nullopt;
  });
}

}  // namespace halvora::service
