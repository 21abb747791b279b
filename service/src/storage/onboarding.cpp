/*
 * Keeps one clinic_onboarding row per clinic, and either step may create it, because both writes
 * are upserts keyed on clinic_id. Progress is derived from which timestamps are set, and each step
 * writes just its own columns, so the steps may come in either order and be repeated.
 */
#include "storage/onboarding.hpp"

namespace halvora::service {

OnboardingProgress OnboardingStore::progress(const std::string& clinicId) {
  // Declared before the statement so that it is released after it: locals are destroyed in reverse
  // order.
  auto guard = db_.read();
  auto s = db_.prepare(
      "SELECT terms_accepted_at IS NOT NULL, details_saved_at IS NOT NULL FROM clinic_onboarding "
      "WHERE clinic_id = ?");
  s.bind(1, clinicId);
  // A clinic without a row has taken no step, so both flags keep their default of false.
  if (!s.step()) return {};
  return {s.integer(0) != 0, s.integer(1) != 0};
}

void OnboardingStore::acceptTerms(const std::string& clinicId, const std::string& version,
                                  const std::string& userId, std::int64_t now) {
  auto guard = db_.lock();
  db_.prepare(
         "INSERT INTO clinic_onboarding (clinic_id, terms_version, ai_disclaimer_accepted, "
         "terms_accepted_by, terms_accepted_at) VALUES (?1, ?2, 1, ?3, ?4) "
         "ON CONFLICT (clinic_id) DO UPDATE SET terms_version = ?2, ai_disclaimer_accepted = 1, "
         "terms_accepted_by = ?3, terms_accepted_at = ?4")
      .bindAll(clinicId, version, userId, now)
      .run();
}

void OnboardingStore::recordDetailsSaved(const std::string& clinicId, std::int64_t now) {
  auto guard = db_.lock();
  // A conflict changes details_saved_at alone, which leaves an acceptance already recorded in the
  // row untouched.
  db_.prepare(
         "INSERT INTO clinic_onboarding (clinic_id, details_saved_at) VALUES (?1, ?2) "
         "ON CONFLICT (clinic_id) DO UPDATE SET details_saved_at = ?2")
      .bindAll(clinicId, now)
      .run();
}

std::vector<TeamMember> OnboardingStore::team(const std::string& clinicId) {
  auto guard = db_.read();
  // Invitations made in the same second keep their order by the row they were written to.
  auto s = db_.prepare(
      "SELECT name, email, role FROM users WHERE clinic_id = ? AND role IN ('doctor', 'staff') "
      "AND removed_at IS NULL ORDER BY created_at, rowid");
  s.bind(1, clinicId);
  std::vector<TeamMember> out;
  while (s.step()) out.push_back({s.text(0), s.text(1), s.text(2)});
  return out;
}

}  // namespace halvora::service
