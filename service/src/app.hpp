// The service's state and its single entry point for requests. The network layer builds a
// Request, calls App::handle, and writes the Response; everything below is free of Beast.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "crypto/tokens.hpp"
#include "http/cors.hpp"
#include "http/message.hpp"
#include "http/router.hpp"
#include "outbox.hpp"
#include "realtime/event_stream.hpp"
#include "realtime/hub.hpp"
#include "settings.hpp"
#include "storage/auth_store.hpp"
#include "storage/database.hpp"
#include "storage/patients.hpp"
#include "storage/practice.hpp"
#include "storage/users.hpp"

namespace halvora::service {

class App {
 public:
  // `boundPort` is the port actually listened on (differs from the setting when that is 0).
  App(Settings settings, std::unique_ptr<Database> db, std::string secret, int boundPort);

  Response handle(Request& request);

  // For handlers.
  const Settings& settings() const { return settings_; }
  UserStore& users() { return users_; }
  PatientStore& patients() { return patients_; }
  AuthStore& authStore() { return authStore_; }
  PracticeStore& practice() { return practice_; }
  Database& db() { return *db_; }
  const TokenSigner& signer() const { return signer_; }
  Outbox& outbox() { return outbox_; }
  Hub& hub() { return hub_; }
  KioskStreams& kiosks() { return kiosks_; }
  Router& router() { return router_; }
  std::int64_t now() const { return clock_(); }
  void setClock(std::function<std::int64_t()> clock) { clock_ = std::move(clock); }

  // The signed-in user of a request with an API bearer token; 401 otherwise.
  User requireUser(const Request& request);
  // The service's own address as the caller reached it ("http://127.0.0.1:5080").
  std::string publicOrigin(const Request& request) const;

 private:
  Settings settings_;
  std::unique_ptr<Database> db_;
  UserStore users_;
  PatientStore patients_;
  AuthStore authStore_;
  PracticeStore practice_;
  TokenSigner signer_;
  Outbox outbox_;
  KioskStreams kiosks_;
  Hub hub_;
  CorsPolicy cors_;
  Router router_;
  int boundPort_;
  std::function<std::int64_t()> clock_ = unixNow;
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
void registerConsultationRoutes(App& app);
void registerConsultationSaveRoutes(App& app);
void registerPaymentRoutes(App& app);
void registerAttendanceRoutes(App& app);
void registerLeaveRoutes(App& app);
void registerPreferenceRoutes(App& app);
void registerMedicineRoutes(App& app);
void registerSavedPrescriptionRoutes(App& app);
void registerSpeechRoutes(App& app);
void registerQueueActionRoutes(App& app);
void registerPatientRoutes(App& app);
void registerQueueRoutes(App& app);
void registerQueueWaitRoutes(App& app);
void registerClinicProfileRoutes(App& app);
void registerReportRoutes(App& app);
void registerTranscriptionRoutes(App& app);
void registerDesktopUpdateRoutes(App& app);
void registerTestHooks(App& app);
Response serveSite(const App& app, const Request& request);
Response serveSiteFolder(const std::filesystem::path& root, const Request& request);

}  // namespace halvora::service
