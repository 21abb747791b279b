// The caller's clinic record.
//
//   GET   /api/clinic          -> the whole record (administrators)
//   PATCH /api/clinic          {the record as the profile page holds it} -> the record
//   GET   /api/clinic/profile  -> {id, name, address, consultationFee, announcementLanguage,
//                                  prescriptionLanguage, voiceGender, kioskEnabled,
//                                  pharmaBranding, timeZone, clinicDay, serverTime}
//   PATCH /api/clinic/profile  {announcementLanguage?, prescriptionLanguage?, voiceGender?,
//                               kioskEnabled?, consultationFee?} -> the profile
// The profile is the view the workspaces read, with every unset setting at its default. A
// change publishes "clinicUpdated" (the profile) once to the clinic, which reaches its kiosks.
// `timeZone`, `clinicDay` and `serverTime` tell the pages which day is "today" for the clinic:
// payments, queues and attendance are filed under the clinic's day, which a computer in another
// zone (or with a wrong clock) would get wrong from its own calendar.
#include <algorithm>

#include "http/json_body.hpp"
#include "routes/clinic_caller.hpp"
#include "routes/clinic_fields.hpp"
#include "storage/clinic_time.hpp"
#include "storage/clinics.hpp"
#include "storage/pharma.hpp"
#include "storage/practice.hpp"

namespace halvora::service {

namespace {

// The sponsoring partner's brand, while the clinic is sponsored (its pharma_id follows the open
// sponsorship) and the partner is active; null otherwise.
nlohmann::json brandingOf(App& app, const nlohmann::json& record) {
  auto id = record.value("pharmaId", nlohmann::json());
  if (!id.is_string()) return nullptr;
  auto company = PharmaStore(app.db()).find(id.get<std::string>());
  if (!company || !company->isActive) return nullptr;
  const auto& d = company->details;
  return {{"showInSidebar", d.branding.showInSidebar},
          {"brandName", d.brandName},
          {"tagline", d.brandTagline ? nlohmann::json(*d.brandTagline) : nlohmann::json()}};
}

nlohmann::json profileOf(App& app, const std::string& clinicId) {
  auto record = ClinicStore(app.db()).record(clinicId).value_or(nlohmann::json::object());
  auto settings = clinicSettings(app, clinicId);
  // An unset zone is India Standard Time, as clinicDay counts it.
  auto zone = app.patients().clinicTimeZone(clinicId).value_or("");
  if (zone.empty()) zone = "Asia/Kolkata";
  auto address = record.value("address", nlohmann::json());
  if (!address.is_string()) address = app.practice().clinicHeader(clinicId).place;
  return {{"id", clinicId},
          {"name", record.value("name", "")},
          {"address", address},
          {"consultationFee", settings.consultationFee},
          {"announcementLanguage", settings.announcementLanguage},
          {"prescriptionLanguage", settings.prescriptionLanguage},
          {"voiceGender", settings.voiceGender},
          {"kioskEnabled", settings.kioskEnabled},
          {"pharmaBranding", brandingOf(app, record)},
          {"timeZone", zone},
          {"clinicDay", clinicDay(zone, app.now())},
          {"serverTime", isoTimestamp(app.nowMillis())}};
}

ClinicCaller requireClinicAdmin(App& app, const Request& req) {
  auto caller = requireClinicCaller(app, req);
  if (caller.user.role != "admin")
    throw ApiError{403, "Only the clinic administrator can change the clinic", "FORBIDDEN", {}};
  return caller;
}

Response clinicRecord(App& app, const std::string& clinicId) {
  auto record = ClinicStore(app.db()).record(clinicId);
  if (!record) throw ApiError{404, "Clinic not found", "NOT_FOUND", {}};
  return Response::json(200, *record);
}

}  // namespace

void saveAndPublish(App& app, const std::string& clinicId,
                    const std::vector<std::pair<ClinicField, nlohmann::json>>& changes) {
  ClinicStore(app.db()).update(clinicId, changes);
  app.hub().publish("clinic:" + clinicId, "clinicUpdated", profileOf(app, clinicId));
}

void registerClinicRoutes(App& app) {
  auto& r = app.router();
  r.add("GET", "/api/clinic",
        [&app](Request& req) { return clinicRecord(app, requireClinicAdmin(app, req).clinicId); });
  r.add("PATCH", "/api/clinic", [&app](Request& req) {
    auto caller = requireClinicAdmin(app, req);
    auto body = parseJsonObject(req.body);
    using F = ClinicField;
    saveAndPublish(
        app, caller.clinicId,
        clinicChanges(body, {F::Name, F::Phone, F::Email, F::ConsultationFee, F::Address, F::City,
                         F::State, F::Pincode, F::Language, F::AnnouncementLanguage, F::VoiceGender, F::AnnouncementsEnabled}));
    return clinicRecord(app, caller.clinicId);
  });
  r.add("GET", "/api/clinic/profile", [&app](Request& req) {
    return Response::json(200, profileOf(app, requireClinicCaller(app, req).clinicId));
  });
  r.add("PATCH", "/api/clinic/profile", [&app](Request& req) {
    auto caller = requireClinicCaller(app, req);
    auto body = parseJsonObject(req.body);
    using F = ClinicField;
    auto changes = clinicChanges(body, {F::AnnouncementLanguage, F::PrescriptionLanguage,
                                    F::VoiceGender, F::KioskEnabled, F::ConsultationFee});
    // Doctors switch the clinic's kiosk from their settings; the rest is the administrator's.
    bool allowed = caller.user.role == "admin" ||
                   (caller.user.role == "doctor" &&
                    std::all_of(changes.begin(), changes.end(),
                                [](const auto& c) { return c.first == F::KioskEnabled; }));
    if (!allowed)
      throw ApiError{
          403, "Only the clinic administrator can change these settings", "FORBIDDEN", {}};
    saveAndPublish(app, caller.clinicId, changes);
    return Response::json(200, profileOf(app, caller.clinicId));
  });
}

}  // namespace halvora::service
