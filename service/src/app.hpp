// The service's state and its single entry point for requests. The network layer builds a
// Request, calls App::handle, and writes the Response; everything below is free of Beast.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "assistant/clinical_assistant.hpp"
#include "background_work.hpp"
#include "crypto/tokens.hpp"
#include "delivery/prescription_delivery.hpp"
#include "http/cors.hpp"
#include "http/message.hpp"
#include "http/router.hpp"
#include "outbox.hpp"
#include "realtime/event_stream.hpp"
#include "realtime/hub.hpp"
#include "reports/report_reading.hpp"
#include "scheduler.hpp"
#include "security/limits.hpp"
#include "settings.hpp"
#include "storage/auth_store.hpp"
#include "storage/database.hpp"
#include "storage/patients.hpp"
#include "storage/practice.hpp"
#include "storage/registrations.hpp"
#include "storage/users.hpp"

namespace halvora::service {

// What a user of a switched-off organisation is told, wherever they try to get in.
inline constexpr const char* kOrgDeactivated =
    "Your organization has been deactivated. Please contact support.";

// The limits on guessing and flooding, shared by the sign-in routes.
struct AbuseLimits {
  AbuseLimits() = default;
  explicit AbuseLimits(int hashingPerMinute) : hashingAddresses{{{hashingPerMinute, 60}}} {}
  // Sign-in (password, superadmin code, kiosk) failures per account and per client address.
  FailureBackoff loginAccounts{5, 15 * 60, 30, 15 * 60};
  FailureBackoff loginAddresses{30, 15 * 60, 30, 15 * 60};
  // Wrong reset codes per account, across codes: ten an hour, then an hour's wait.
  FailureBackoff resetCodes{10, 3600, 3600, 3600};
  // New reset codes: one a minute and five an hour per address asked for; twenty an hour per
  // client address.
  RateLimit resetRequests{{{1, 60}, {5, 3600}}};
  RateLimit resetAddresses{{{20, 3600}}};
  // Wrong dates of birth typed at the kiosk for a phone's record: the third makes that phone
  // wait five minutes, doubling up to an hour; ten from one address make the address wait.
  FailureBackoff kioskDobPhones{3, 3600, 300, 3600};
  FailureBackoff kioskDobAddresses{10, 3600, 300, 3600};

  // Requests per client address to the routes that hash passwords, counted whatever their
  // outcome: a right password costs as much hashing as a wrong one, so a flood of either must not
  // fill the hashing queue that every clinic's sign-in waits in. Checked before queueing.
  RateLimit hashingAddresses{{{60, 60}}};

  // Clinics signing themselves up, set like the reset limits: wrong e-mail codes per address
  // asked for, across codes (a new code brings no fresh tries), the tenth in an hour pauses it
  // for an hour; new codes one a minute and five an hour per address asked for; every code
  // request, twenty an hour per client address.
  FailureBackoff registrationCodes{10, 3600, 3600, 3600};
  RateLimit registrationRequests{{{1, 60}, {5, 3600}}};
  RateLimit registrationAddresses{{{20, 3600}}};
  // The kiosk's open doors. Registrations from phones (no token): ten an hour per client
  // address, two hundred a day per clinic. Number lookups per client address: phones twenty an
  // hour, activated tablets (one address for the whole waiting room) two hundred and forty.
  RateLimit kioskPhoneRegistrations{{{10, 3600}}};
  RateLimit kioskClinicPhoneRegistrations{{{200, 24 * 3600}}};
  RateLimit kioskPhoneLookups{{{20, 3600}}};
  RateLimit kioskTabletLookups{{{240, 3600}}};
  // Support tickets raised, per user: ten an hour.
  RateLimit supportTickets{{{10, 3600}}};

  void clear();
};

// Creates the data folder readable by the service's account only, and makes every file the
// service creates from now on private too (database, journal, secret, outbox).
void prepareDataFolder(const std::filesystem::path& folder);

// Failures and delays of the clinical assistant that end-to-end tests switch on through the
// test hooks; all off otherwise.
class AssistantTestSwitches {
 public:
  struct State {
    int status = 0;  // answer this status instead (429, 500, ...)
    std::string error;
    int delayMs = 0;  // wait this long before answering
  };
  State current() const;
  void set(State state);

 private:
  mutable std::mutex mutex_;
  State state_;
};

class App {
 public:
  // `boundPort` is the port actually listened on (differs from the setting when that is 0).
  App(Settings settings, std::unique_ptr<Database> db, std::string secret, int boundPort);
  ~App();

  Response handle(Request& request);
  // A cheap answer that needs no handler thread (a sign-in from an address that must wait), if
  // one applies; the network layer asks before queueing costly work.
  std::optional<Response> refuseEarly(const Request& request);

  // For handlers.
  const Settings& settings() const { return settings_; }
  UserStore& users() { return users_; }
  PatientStore& patients() { return patients_; }
  AuthStore& authStore() { return authStore_; }
  RegistrationStore& registrations() { return registrations_; }
  PracticeStore& practice() { return practice_; }
  Database& db() { return *db_; }
  const TokenSigner& signer() const { return signer_; }
  Outbox& outbox() { return outbox_; }
  Hub& hub() { return hub_; }
  KioskStreams& kiosks() { return kiosks_; }
  const ClinicalAssistant& assistant() const { return *assistant_; }
  AssistantTestSwitches& assistantTestSwitches() { return assistantTestSwitches_; }
  Router& router() { return router_; }
  // Timed work (the WhatsApp channel's states). The network layer starts its thread; tests
  // move the clock and call runDue().
  Scheduler& scheduler() { return scheduler_; }
  PrescriptionDelivery& deliveries() { return deliveries_; }
  ReportReader& reportReader() { return reportReader_; }
  std::int64_t now() const { return clock_(); }
  // Chat messages sent within one second must keep their order, so they are stamped in
  // milliseconds. A test that sets only the seconds clock gets whole seconds here.
  std::int64_t nowMillis() const { return millisClock_ ? millisClock_() : clock_() * 1000; }
  void setClock(std::function<std::int64_t()> clock) {
    clock_ = std::move(clock);
    millisClock_ = nullptr;
  }
  void setMillisClock(std::function<std::int64_t()> clock) { millisClock_ = std::move(clock); }
  // The per-run token test hook calls must carry; empty when the hooks are off.
  const std::string& testHooksToken() const { return testHooksToken_; }
  AbuseLimits& limits() { return limits_; }
  BackgroundWork& background() { return background_; }
  void drainBackground() { background_.drain(); }
  // Ends hub connections and kiosk streams whose right has ended: the token expired, or the
  // user was removed, deactivated, or given another role, clinic or organisation. Run
  // periodically by the network layer and at once after such a change.
  void sweepLiveConnections();
  // Ends hub connections at once (no reconnect): those of one sign-in (`sessionId`), or all of a
  // user's except those of `exceptSessionId`.
  void endLiveConnections(const std::string& userId, const std::string& sessionId,
                          const std::string& exceptSessionId = {});
  // Ends every sign-in of the user but the one the request's token belongs to, with their live
  // screens: after a change of password or sign-in address, whoever knew the old one is out.
  void endOtherSessions(const Request& request, const std::string& userId);
  // Whether a request's route hashes passwords (run on its own bounded pool). Matched on the
  // path's segments as the router matches them, so "/api/auth//login/" is the sign-in route too.
  static bool costlyRoute(const Request& request);
  // A place for one more live connection (hub, kiosk stream) of the account `key`; throws 429
  // when the account holds its cap. The session keeps the place until it ends.
  std::shared_ptr<StreamSession> holdLivePlace(const std::string& key,
                                               std::shared_ptr<StreamSession> session);
  ConcurrencyLimit& liveIdentities() { return liveIdentities_; }

  // The signed-in user of a request with an API bearer token; 401 otherwise. A user who must
  // still change a temporary password gets 403 PASSWORD_CHANGE_REQUIRED, except on the routes
  // that change it (and say who is signed in).
  User requireUser(const Request& request);
  // The service's own address as the caller reached it ("http://127.0.0.1:5080").
  std::string publicOrigin(const Request& request) const;
  // The address for links handed to other people (an invitation mail): the first public host
  // setting when there is one, else the address the caller reached us by. Never the page's
  // origin, which in the desktop program is the program's own local address.
  std::string linkOrigin(const Request& request) const;
  // The same for work no request started (a prescription rendered for a delivery): the first
  // public host setting, else the listening address.
  std::string linkOrigin() const;

 private:
  Settings settings_;
  std::unique_ptr<Database> db_;
  UserStore users_;
  PatientStore patients_;
  AuthStore authStore_;
  RegistrationStore registrations_;
  PracticeStore practice_;
  TokenSigner signer_;
  Outbox outbox_;
  KioskStreams kiosks_;
  Hub hub_;
  std::unique_ptr<ClinicalAssistant> assistant_;
  AssistantTestSwitches assistantTestSwitches_;
  CorsPolicy cors_;
  Router router_;
  int boundPort_;
  std::function<std::int64_t()> clock_ = unixNow;
  std::function<std::int64_t()> millisClock_ = unixNowMillis;
  std::string testHooksToken_;
  std::set<std::string> knownHosts_;
  AbuseLimits limits_;
  ConcurrencyLimit liveIdentities_;
  BackgroundWork background_;
  Scheduler scheduler_;
  PrescriptionDelivery deliveries_;
  ReportReader reportReader_;
};

// One sign-in try against the limits: constructing it throws RetryLater while the account or
// the client address must wait; the route then reports how the try went.
class SignInAttempt {
 public:
  SignInAttempt(App& app, const Request& request, const std::string& identifier);
  void failed();
  void succeeded();

 private:
  App& app_;
  std::string account_, address_;
};

// The bearer token of a request (Authorization header), if any.
std::optional<std::string> bearerToken(const Request& request);
// Reads <dataDir>/secret, creating it (random, mode 0600) on first start.
std::string loadOrCreateSecret(const std::filesystem::path& dataDir);

// Route registration, one function per resource file.
void registerHealthRoutes(App& app);
void registerAuthRoutes(App& app);
void registerRealtimeRoutes(App& app);
void registerKioskRoutes(App& app);
void registerPresenceRoutes(App& app);
void registerChatRoutes(App& app);
void registerConsultationRoutes(App& app);
void registerConsultationSaveRoutes(App& app);
void registerDeliveryRoutes(App& app);
void registerPaymentRoutes(App& app);
void registerAttendanceRoutes(App& app);
void registerLeaveRoutes(App& app);
void registerPreferenceRoutes(App& app);
void registerTemplateTranslationRoutes(App& app);
void registerMedicineRoutes(App& app);
void registerSavedPrescriptionRoutes(App& app);
void registerFormularyRoutes(App& app);
void registerSpeechRoutes(App& app);
void registerQueueActionRoutes(App& app);
void registerPatientRoutes(App& app);
void registerQueueRoutes(App& app);
void registerQueueWaitRoutes(App& app);
void registerClinicRoutes(App& app);
void registerClinicTemplateRoutes(App& app);
void registerUserRoutes(App& app);
void registerOrgRoutes(App& app);
void registerSupportRoutes(App& app);
void registerAccountSetupRoutes(App& app);
void registerLocationRoutes(App& app);
void registerReferralRoutes(App& app);
void registerRegistrationRoutes(App& app);
void registerOnboardingRoutes(App& app);
void registerReportRoutes(App& app);
void registerTranscriptionRoutes(App& app);
void registerAssistantRoutes(App& app);
void registerDesktopUpdateRoutes(App& app);
void registerAnalyticsRoutes(App& app);
void registerWhatsAppCreditRoutes(App& app);
void registerTestHooks(App& app);
Response serveSite(const App& app, const Request& request);
Response serveSiteFolder(const std::filesystem::path& root, const Request& request);

}  // namespace halvora::service
