// Who is calling a clinic endpoint: a signed-in doctor, front-desk user or administrator of a
// clinic. The clinic always comes from the caller's account, never from the request.
#pragma once

#include <string>

#include "app.hpp"

namespace halvora::service {

struct ClinicCaller {
  User user;
  std::string clinicId;
  std::string timeZone;
  std::string today;  // the clinic's calendar day now
};

ClinicCaller requireClinicCaller(App& app, const Request& request);

// Pushes the clinic's whole queue of the day as "queueUpdated" to the hub and the kiosk streams.
void publishQueue(App& app, const ClinicCaller& caller);

// The clinic's own settings, which apply where a doctor has chosen nothing of their own.
struct ClinicSettings {
  std::string announcementLanguage;  // "mr", "hi" or "en"
  std::string voiceGender;           // "female" or "male"
  std::string prescriptionLanguage;  // "en", "mr" or "hi"
  double consultationFee = 0;        // rupees
};
// Until the administrator's profile page stores them, every clinic keeps the defaults a new
// clinic starts with: calls in Marathi with a female voice, prescriptions in English, fee 500.
ClinicSettings clinicSettings(App& app, const std::string& clinicId);

// An Indian mobile number: 10 digits, the first 6 to 9.
bool isIndianMobile(std::string_view phone);

}  // namespace halvora::service
