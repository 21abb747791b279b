// The clinic record: contact details, the default consultation fee and the settings the
// waiting room and prescriptions follow. Settings never chosen are stored as NULL and left out
// of the record, so that each reader applies its own default.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "storage/database.hpp"

namespace halvora::service {

// The fields a clinic record carries, by their names on the wire.
enum class ClinicField {
  Name,
  Phone,
  Email,
  ConsultationFee,
  Address,
  City,
  State,
  Pincode,
  Language,  // the clinic's language: en, mr or hi
  AnnouncementLanguage,
  VoiceGender,
  PrescriptionLanguage,
  KioskEnabled,
  AnnouncementsEnabled,
};
const char* clinicFieldName(ClinicField field);

class ClinicStore {
 public:
  explicit ClinicStore(Database& db) : db_(db) {}

  // {id, orgId, pharmaId, name, phone, email, consultationFee, address, city, state, ...}; the
  // settings are present only once set.
  std::optional<nlohmann::json> record(const std::string& clinicId);
  // Writes the given fields (values already checked: text, number, boolean or null).
  void update(const std::string& clinicId,
              const std::vector<std::pair<ClinicField, nlohmann::json>>& changes);

 private:
  Database& db_;
};

}  // namespace halvora::service
