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

// The clinic's own settings, which apply where a doctor has chosen nothing of their own. What
// the clinic never chose falls back to what every clinic started with: calls in Marathi with a
// female voice, prescriptions in English, the kiosk off.
struct ClinicSettings {
  std::string announcementLanguage = "mr";
  std::string voiceGender = "female";
  std::string prescriptionLanguage = "en";
  double consultationFee = 0;  // rupees; a clinic without a fee charges nothing by default
  bool kioskEnabled = false;
};
ClinicSettings clinicSettings(App& app, const std::string& clinicId);

// An Indian mobile number: 10 digits, the first 6 to 9.
bool isIndianMobile(std::string_view phone);

// An address with one "@" that has text on both sides and no blanks.
bool isEmailAddress(std::string_view email);

// The choices of a call's language and voice and of a prescription's language.
inline constexpr const char* kAnnouncementLanguages[] = {"en", "mr", "hi", "as", "bn", "gu", "kn",
                                                         "ml", "or", "pa", "ta", "te", "ur"};
inline constexpr const char* kPrescriptionLanguages[] = {"en", "mr", "hi"};
inline constexpr const char* kVoices[] = {"female", "male"};

}  // namespace halvora::service
