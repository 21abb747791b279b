/*
 * Checks the clinic fields of a request body and turns them into the values to store.
 * clinicChanges looks up the fields its caller allows and passes each one found to checked, which
 * picks the rule for that field. Null stands for an unset value throughout, and a value that
 * breaks its rule ends in invalidField, so a list of changes comes back only when every field in
 * it passed.
 */
#include "routes/clinic_fields.hpp"

#include <algorithm>

#include "http/json_body.hpp"
#include "routes/clinic_caller.hpp"

namespace halvora::service {

namespace {

constexpr double kMaxFee = 100000;

// Text of at most `max` characters; blank means unset.
nlohmann::json optionalText(const nlohmann::json& value, std::size_t max, const char* label) {
  // Null, "" and text that trims to nothing all come back as null, so callers test the result for
  // null or string. Trimming comes before the size test, so blanks around a value do not use up
  // its allowance.
  if (value.is_null()) return nullptr;
  if (!value.is_string()) invalidField(std::string(label) + " must be text");
  auto text = trimBlanks(value.get<std::string>());
  if (text.size() > max) invalidField(std::string(label) + " is too long");
  return text.empty() ? nlohmann::json() : nlohmann::json(text);
}

// The match is exact, so "EN" is refused where "en" passes. N is deduced from the table, which
// lets a choice be added there without a change here.
template <std::size_t N>
nlohmann::json oneOf(const nlohmann::json& value, const char* const (&allowed)[N],
                     const char* label) {
  if (value.is_null()) return nullptr;
  if (value.is_string() && std::any_of(std::begin(allowed), std::end(allowed), [&](const char* a) {
        return value.get<std::string>() == a;
      }))
    return value;
  invalidField(std::string("Choose a valid ") + label);
}

}  // namespace

// The stored form of one field of a request, checked.
nlohmann::json checked(ClinicField field, const nlohmann::json& value) {
  switch (field) {
    case ClinicField::Name: {
      // The name is the one field that cannot be unset: null or blank input arrives here as null
      // and is refused.
      auto name = optionalText(value, 120, "Clinic name");
      if (name.is_null()) invalidField("Clinic name is required");
      return name;
    }
    case ClinicField::Phone:
      return optionalText(value, 20, "Phone");
    case ClinicField::Email: {
      auto email = optionalText(value, 254, "Email");
      // An unset email skips the format check, so a clinic can clear its address.
      if (email.is_string()) {
        if (!isEmailAddress(email.get<std::string>())) invalidField("Enter a valid email address");
      }
      return email;
    }
    case ClinicField::ConsultationFee:
      // Null clears the fee, which is different from storing 0. Both ends of the range are
      // allowed, and a whole number such as 500 is stored as a double.
      if (value.is_null()) return nullptr;
      if (!value.is_number() || value.get<double>() < 0 || value.get<double>() > kMaxFee)
        invalidField("The consultation fee must be an amount from 0 to 1,00,000");
      return value.get<double>();
    case ClinicField::Address:
      return optionalText(value, 300, "Address");
    case ClinicField::City:
      return optionalText(value, 100, "City");
    case ClinicField::State:
      return optionalText(value, 100, "State");
    case ClinicField::Pincode: {
      auto pincode = optionalText(value, 6, "Pincode");
      if (pincode.is_string()) {
        const auto& digits = pincode.get_ref<const std::string&>();
        // The limit of 6 above only stops longer text, so the exact length is tested here: "41100"
        // and "41100a" are both refused, while " 411001 " was trimmed and passes.
        if (digits.size() != 6 || !std::all_of(digits.begin(), digits.end(),
                                               [](char c) { return c >= '0' && c <= '9'; }))
          invalidField("The pincode must be six digits");
      }
      return pincode;
    }
    case ClinicField::Language:
      return oneOf(value, kPrescriptionLanguages, "language");
    case ClinicField::AnnouncementLanguage:
      return oneOf(value, kAnnouncementLanguages, "announcement language");
    case ClinicField::VoiceGender:
      return oneOf(value, kVoices, "voice");
    case ClinicField::PrescriptionLanguage:
      return oneOf(value, kPrescriptionLanguages, "prescription language");
    case ClinicField::KioskEnabled:
    case ClinicField::AnnouncementsEnabled:
      // Null passes through as unset, but 0, 1 and "true" are refused because nothing is converted
      // to a boolean.
      if (value.is_null() || value.is_boolean()) return value;
      invalidField(std::string(clinicFieldName(field)) + " must be true or false");
  }
  return nullptr;
}

// The given fields present in the body, checked. Anything else the body carries (the id, the
// organisation, the sponsor, fields of other pages) is not the caller's to change.
std::vector<std::pair<ClinicField, nlohmann::json>> clinicChanges(
    const nlohmann::json& body, std::initializer_list<ClinicField> fields) {
  std::vector<std::pair<ClinicField, nlohmann::json>> changes;
  // An absent field yields no change, while one present as null yields a change to null. The
  // result follows the order of fields, not of the body, so when several values are bad the first
  // in that order is the one reported.
  for (auto field : fields)
    if (auto it = body.find(clinicFieldName(field)); it != body.end())
      changes.emplace_back(field, checked(field, *it));
  return changes;
}

}  // namespace halvora::service
