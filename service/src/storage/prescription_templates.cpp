/*
 * Stores one row per clinic holding its template settings as JSON text and, optionally, a logo in
 * three columns. Reads answer an empty object or nullopt when nothing usable is stored. A save
 * writes the settings first, then touches the logo only if asked.
 */
#include "storage/prescription_templates.hpp"

#include "crypto/random.hpp"

namespace halvora::service {

namespace {
std::optional<StoredLogo> logoRow(Statement& s) {
  // Covers both a missing row and a row whose logo was removed, since removal sets logo_id to
  // NULL.
  if (!s.step() || s.isNull(0)) return std::nullopt;
  return StoredLogo{s.text(0), s.text(1), s.text(2)};
}
}  // namespace

nlohmann::json PrescriptionTemplateStore::settings(const std::string& clinicId) {
  auto guard = db_.read();
  auto s = db_.prepare("SELECT settings FROM prescription_templates WHERE clinic_id = ?1");
  s.bind(1, clinicId);
  if (!s.step()) return nlohmann::json::object();
  auto stored = nlohmann::json::parse(s.text(0), nullptr, false);
  return stored.is_object() ? stored : nlohmann::json::object();
}

std::optional<StoredLogo> PrescriptionTemplateStore::logo(const std::string& clinicId) {
  auto guard = db_.read();
  auto s = db_.prepare(
      "SELECT logo_id, logo_type, logo_data FROM prescription_templates WHERE clinic_id = ?1");
  s.bind(1, clinicId);
  return logoRow(s);
}

std::optional<StoredLogo> PrescriptionTemplateStore::logoById(const std::string& logoId) {
  auto guard = db_.read();
  auto s = db_.prepare(
      "SELECT logo_id, logo_type, logo_data FROM prescription_templates WHERE logo_id = ?1");
  s.bind(1, logoId);
  return logoRow(s);
}

// The settings are replaced whole, so keys absent from the new object are gone.
void PrescriptionTemplateStore::save(const std::string& clinicId, const nlohmann::json& settings,
                                     const LogoChange& logo, std::int64_t now) {
  auto guard = db_.lock();
  auto s = db_.prepare(
      "INSERT INTO prescription_templates (clinic_id, settings, updated_at) VALUES (?1, ?2, ?3) "
      "ON CONFLICT (clinic_id) DO UPDATE SET settings = excluded.settings, "
      "updated_at = excluded.updated_at");
  s.bindAll(clinicId, settings.dump(), now);
  s.run();
  // The upsert above names no logo columns, so stopping here leaves the logo as it was. It also
  // guarantees the row that the UPDATE below needs, even on a clinic's first save.
  if (logo.kind == LogoChange::Keep) return;
  // A new logo gets a new id, so an address handed out for the old one stops working.
  auto change = db_.prepare(
      "UPDATE prescription_templates SET logo_id = ?2, logo_type = ?3, logo_data = ?4 "
      "WHERE clinic_id = ?1");
  if (logo.kind == LogoChange::Replace)
    change.bindAll(clinicId, randomHex(16), logo.type, logo.base64);
  else
    change.bindAll(clinicId, nullptr, nullptr, nullptr);
  change.run();
}

}  // namespace halvora::service
