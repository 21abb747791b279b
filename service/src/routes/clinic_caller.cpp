/*
 * Turns a request into a clinic caller with the clinic's zone and current day, and gives the other
 * clinic routes their shared settings lookup and format checks. requireClinicCaller comes first:
 * publishQueue takes both the clinic and the day from its result. The two format checks only
 * answer yes or no and leave the error to their callers.
 */
#include "routes/clinic_caller.hpp"

#include "storage/clinic_time.hpp"
#include "storage/clinics.hpp"

namespace halvora::service {

ClinicCaller requireClinicCaller(App& app, const Request& request) {
  auto user = app.requireUser(request);
  if (!user.clinicId || (user.role != "doctor" && user.role != "staff" && user.role != "admin"))
    throw ApiError{403, "Only clinic accounts can manage patients", "FORBIDDEN", {}};
  auto zone = app.patients().clinicTimeZone(*user.clinicId);
  // Only a missing zone value is refused here; an empty one goes on to clinicDay.
  if (!zone) throw ApiError{403, "Your clinic could not be found", "FORBIDDEN", {}};
  ClinicCaller caller{user, *user.clinicId, *zone, clinicDay(*zone, app.now())};
  return caller;
}

void publishQueue(App& app, const ClinicCaller& caller) {
  // The day is the one fixed when the caller was resolved, so a request that runs past midnight
  // still publishes the day it began with.
  app.hub().publish("clinic:" + caller.clinicId, "queueUpdated",
                    app.patients().queue(caller.clinicId, caller.today, std::nullopt));
}

ClinicSettings clinicSettings(App& app, const std::string& clinicId) {
  ClinicSettings settings;
  auto record = ClinicStore(app.db()).record(clinicId);
  // An unknown clinic gets the defaults, not an error.
  if (!record) return settings;
  settings.announcementLanguage =
      record->value("announcementLanguage", settings.announcementLanguage);
  settings.voiceGender = record->value("voiceGender", settings.voiceGender);
  settings.prescriptionLanguage =
      record->value("prescriptionLanguage", settings.prescriptionLanguage);
  settings.kioskEnabled = record->value("kioskEnabled", false);
  if (auto fee = record->find("consultationFee"); fee->is_number())
    settings.consultationFee = fee->get<double>();
  return settings;
}

bool isIndianMobile(std::string_view phone) {
  // The length test comes first, so phone[0] is never read from an empty view. "9876543210"
  // passes, while "+919876543210" fails with 13 characters.
  if (phone.size() != 10 || phone[0] < '6' || phone[0] > '9') return false;
  for (char c : phone)
    if (c < '0' || c > '9') return false;
  return true;
}

bool isEmailAddress(std::string_view email) {
  auto at = email.find('@');
  return at != std::string_view::npos && at != 0 && at + 1 != email.size() &&
         email.find('@', at + 1) == std::string_view::npos &&
         email.find_first_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace halvora::service
