/*
 * Reads a clinic's row as JSON and writes chosen fields back to it. One table ties each field to
 * its wire name and its database column, and both directions use it: update builds its SET list
 * from the columns, while record looks up the wire names of the optional settings. Writing null to
 * such a setting clears it, and record then leaves its key out.
 */
#include "storage/clinics.hpp"

#include <stdexcept>

namespace halvora::service {

namespace {
struct Column {
  ClinicField field;
  const char* name;    // on the wire
  const char* column;  // in the clinics table
};
// The rows must stand in the order of the ClinicField enumerators, since columnOf uses the
// enumerator's value as the index. A new field needs its row at the same position in both.
constexpr Column kColumns[] = {
    {ClinicField::Name, "name", "name"},
    {ClinicField::Phone, "phone", "phone"},
    {ClinicField::Email, "email", "email"},
    {ClinicField::ConsultationFee, "consultationFee", "consultation_fee"},
    {ClinicField::Address, "address", "address"},
    {ClinicField::City, "city", "city"},
    {ClinicField::State, "state", "state"},
    {ClinicField::Pincode, "pincode", "pincode"},
    {ClinicField::Language, "language", "language"},
    {ClinicField::AnnouncementLanguage, "announcementLanguage", "announcement_language"},
    {ClinicField::VoiceGender, "voiceGender", "voice_gender"},
    {ClinicField::PrescriptionLanguage, "prescriptionLanguage", "prescription_language"},
    {ClinicField::KioskEnabled, "kioskEnabled", "kiosk_enabled"},
    {ClinicField::AnnouncementsEnabled, "announcementsEnabled", "announcements_enabled"},
};
const Column& columnOf(ClinicField field) { return kColumns[static_cast<int>(field)]; }
}  // namespace

const char* clinicFieldName(ClinicField field) { return columnOf(field).name; }

std::optional<nlohmann::json> ClinicStore::record(const std::string& clinicId) {
  auto guard = db_.read();
  auto s = db_.prepare(
      "SELECT id, org_id, pharma_id, name, phone, email, consultation_fee, address, city, state, "
      "announcement_language, voice_gender, prescription_language, kiosk_enabled, "
      "announcements_enabled, pincode, language FROM clinics WHERE id = ?1");
  s.bind(1, clinicId);
  if (!s.step()) return std::nullopt;
  // A NULL contact detail keeps its key with a JSON null, unlike the settings further down, whose
  // key is absent.
  auto text = [&s](int column) -> nlohmann::json {
    auto v = s.optionalText(column);
    return v ? nlohmann::json(*v) : nlohmann::json();
  };
  nlohmann::json r = {
      {"id", s.text(0)},
      {"orgId", s.text(1)},
      {"pharmaId", text(2)},
      {"name", s.text(3)},
      {"phone", text(4)},
      {"email", text(5)},
      {"consultationFee", s.isNull(6) ? nlohmann::json() : nlohmann::json(s.real(6))},
      {"address", text(7)},
      {"city", text(8)},
      {"state", text(9)},
      {"pincode", text(15)},
      {"language", text(16)},
  };
  // Settings by name: the wire name of each selected column comes from the table above.
  auto wireName = [](const std::string& column) {
    for (const auto& c : kColumns)
      if (column == c.column) return c.name;
    // Reached when a settings column is selected above but has no row in kColumns.
    throw std::logic_error("no setting for column " + column);
  };
  // These numbers are positions in the SELECT list, as are 13 and 14 below, so a new column
  // belongs at its end.
  for (int column : {10, 11, 12})
    if (auto v = s.optionalText(column)) r[wireName(s.columnName(column))] = *v;
  for (int column : {13, 14})
    if (auto v = s.optionalInteger(column))
      r[wireName(s.columnName(column))] = *v != 0;
  return r;
}

void ClinicStore::update(const std::string& clinicId,
                         const std::vector<std::pair<ClinicField, nlohmann::json>>& changes) {
  // Without a field the SET list would be empty and the SQL invalid.
  if (changes.empty()) return;
  // Column names come from the table above, never from the request.
  std::string sql = "UPDATE clinics SET ";
  // Phone and City give "phone = ?1, city = ?2", and the clinic id then takes ?3. The loop that
  // binds must go through changes in the same order.
  for (std::size_t i = 0; i < changes.size(); ++i)
    sql += std::string(i ? ", " : "") + columnOf(changes[i].first).column + " = ?" +
           std::to_string(i + 1);
  sql += " WHERE id = ?" + std::to_string(changes.size() + 1);
  auto guard = db_.lock();
  auto s = db_.prepare(sql);
  int index = 1;
  // The JSON type picks the bound type; anything but text, boolean or number is stored as NULL.
  for (const auto& [field, value] : changes) {
    if (value.is_string())
      s.bind(index, value.get<std::string>());
    else if (value.is_boolean())
      s.bind(index, value.get<bool>());
    else if (value.is_number())
      s.bind(index, value.get<double>());
    else
      s.bind(index, nullptr);
    ++index;
  }
  s.bind(index, clinicId);
  s.run();
}

}  // namespace halvora::service
