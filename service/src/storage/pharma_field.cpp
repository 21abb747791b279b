/*
 * Records which doctors a partner sponsors and the visits its representatives make to them. A
 * sponsorship is a link row that is closed with an end time rather than deleted, and the clinic's
 * own partner id is kept in step with it inside the same transaction. The list methods read all of
 * a partner's rows, newest first, and then drop those of representatives the caller didn't ask
 * for.
 */
#include "storage/pharma_field.hpp"

#include <algorithm>

#include "crypto/random.hpp"

namespace halvora::service {

namespace {

// Whether a row's representative is among `repIds`; every row when there is no limit. A team is
// a handful of people, so rows are filtered here rather than through a bound list of ids.
bool within(const std::optional<std::vector<std::string>>& repIds, const std::string& repId) {
  // No list means no limit, but an empty list matches nobody: a caller passing an empty team gets
  // no rows, not all of them.
  if (!repIds) return true;
  for (const auto& id : *repIds)
    if (id == repId) return true;
  return false;
}

}  // namespace

std::string PharmaFieldStore::link(const std::string& pharmaId, const std::string& doctorId,
                                   const std::string& clinicId, const std::string& repId,
                                   std::int64_t now) {
  auto id = randomHex(12);
  // The link and the clinic's partner id are written together, so a failure can't leave one
  // without the other. The clinic's previous partner id, if it had one, is overwritten.
  db_.transaction([&] {
    db_.prepare(
           "INSERT INTO pharma_doctor_links (id, pharma_id, doctor_id, clinic_id, rep_id, "
           "started_at) VALUES (?,?,?,?,?,?)")
        .bindAll(id, pharmaId, doctorId, clinicId, repId, now)
        .run();
    db_.prepare("UPDATE clinics SET pharma_id = ? WHERE id = ?").bindAll(pharmaId, clinicId).run();
  });
  return id;
}

// Returns true only for the call that closes the link. An unknown or already closed link gives
// false and keeps its first end time.
bool PharmaFieldStore::endLink(const std::string& linkId, std::int64_t now) {
  bool ended = false;
  db_.transaction([&] {
    auto s = db_.prepare(
        "UPDATE pharma_doctor_links SET ended_at = ? WHERE id = ? AND ended_at IS NULL");
    s.bindAll(now, linkId).run();
    // Read before the next statement runs, while the count still belongs to this update.
    ended = s.changes() > 0;
    // Leaves only the lambda; the clinic isn't touched when nothing was closed.
    if (!ended) return;
    // The clinic stays sponsored while another of its doctors is still linked to the partner.
    db_.prepare(
           "UPDATE clinics SET pharma_id = NULL WHERE id = (SELECT clinic_id FROM "
           "pharma_doctor_links WHERE id = ?1) AND NOT EXISTS (SELECT 1 FROM pharma_doctor_links "
           "o WHERE o.clinic_id = clinics.id AND o.ended_at IS NULL)")
        .bind(1, linkId)
        .run();
  });
  return ended;
}

// Gives one entry per link, not per doctor: closed links are included and marked inactive, so a
// doctor linked twice appears twice.
std::vector<SponsoredDoctor> PharmaFieldStore::doctors(
    const std::string& pharmaId, const std::optional<std::vector<std::string>>& repIds) {
  auto guard = db_.read();
  auto s = db_.prepare(
      "SELECT l.id, u.id, u.name, u.email, c.org_id, c.id, l.rep_id, l.ended_at IS NULL "
      "FROM pharma_doctor_links l JOIN users u ON u.id = l.doctor_id "
      "JOIN clinics c ON c.id = l.clinic_id WHERE l.pharma_id = ? "
      "ORDER BY l.started_at DESC, l.rowid DESC");
  s.bind(1, pharmaId);
  std::vector<SponsoredDoctor> out;
  while (s.step()) {
    SponsoredDoctor d{s.text(0), s.text(1), s.text(2), s.text(3),
                      s.text(4), s.text(5), s.text(6), s.integer(7) != 0};
    if (within(repIds, d.repId)) out.push_back(std::move(d));
  }
  return out;
}

std::vector<SponsoredClinic> PharmaFieldStore::clinics(
    const std::string& pharmaId, const std::optional<std::vector<std::string>>& repIds) {
  auto guard = db_.read();
  auto s = db_.prepare(
      "SELECT c.id, c.name, COALESCE(c.city, ''), COALESCE(c.state, ''), c.district, "
      "COALESCE(c.phone, ''), l.ended_at IS NULL, l.rep_id FROM pharma_doctor_links l "
      "JOIN clinics c ON c.id = l.clinic_id WHERE l.pharma_id = ? "
      "ORDER BY l.started_at DESC, l.rowid DESC");
  s.bind(1, pharmaId);
  std::vector<SponsoredClinic> out;
  while (s.step()) {
    // Filtering comes before the merge below, so a clinic's active flag reflects only the links of
    // the chosen representatives. If A's link has ended and B's is open, a list for A alone shows
    // the clinic as inactive.
    if (!within(repIds, s.text(7))) continue;
    SponsoredClinic c{s.text(0),         s.text(1), s.text(2),        s.text(3),
                      s.optionalText(4), s.text(5), s.integer(6) != 0};
    // One row per clinic: active while any of its links is.
    auto same = std::find_if(out.begin(), out.end(), [&](const auto& o) { return o.id == c.id; });
    if (same == out.end())
      out.push_back(std::move(c));
    else
      same->isActive = same->isActive || c.isActive;
  }
  return out;
}

void PharmaFieldStore::setClinicContact(const std::string& clinicId, const std::string& phone,
                                        const std::string& email, const std::string& address,
                                        const std::optional<std::string>& district,
                                        const std::string& pincode) {
  // All five columns are overwritten, so the caller must also pass the values that should stay as
  // they are.
  auto guard = db_.lock();
  db_.prepare(
         "UPDATE clinics SET phone = ?, email = ?, address = ?, district = ?, pincode = ? "
         "WHERE id = ?")
      .bindAll(phone, email, address, district, pincode, clinicId)
      .run();
}

std::string PharmaFieldStore::addVisit(const std::string& pharmaId, const FieldVisit& v,
                                       std::int64_t now) {
  // The visit gets a fresh id, and any `id` or `repName` set in `v` is ignored. The doctor's name
  // is stored with the visit, while the representative's is looked up when visits are read.
  auto id = randomHex(12);
  auto guard = db_.lock();
  // Products and samples are stored as JSON text. dump() throws on text that isn't valid UTF-8,
  // and as that happens while binding, no row is written then.
  db_.prepare(
         "INSERT INTO pharma_visits (id, pharma_id, rep_id, doctor_id, doctor_name, org_id, "
         "visit_date, products, samples, notes, next_visit_date, created_at) "
         "VALUES (?,?,?,?,?,?,?,?,?,?,?,?)")
      .bindAll(id, pharmaId, v.repId, v.doctorId, v.doctorName, v.orgId, v.visitDate,
               v.products.dump(), v.samples.dump(), v.notes, v.nextVisitDate, now)
      .run();
  return id;
}

std::vector<FieldVisit> PharmaFieldStore::visits(
    const std::string& pharmaId, const std::optional<std::vector<std::string>>& repIds) {
  auto guard = db_.read();
  // The inner join gives the representative's current name, and a visit whose rep_id has no users
  // row is left out. Visits on the same date are ordered by when they were entered.
  auto s = db_.prepare(
      "SELECT v.id, v.rep_id, r.name, v.doctor_id, v.doctor_name, v.org_id, v.visit_date, "
      "v.products, v.samples, v.notes, v.next_visit_date FROM pharma_visits v "
      "JOIN users r ON r.id = v.rep_id WHERE v.pharma_id = ? "
      "ORDER BY v.visit_date DESC, v.created_at DESC, v.rowid DESC");
  s.bind(1, pharmaId);
  std::vector<FieldVisit> out;
  while (s.step()) {
    if (!within(repIds, s.text(1))) continue;
    FieldVisit v;
    v.id = s.text(0);
    v.repId = s.text(1);
    v.repName = s.text(2);
    v.doctorId = s.text(3);
    v.doctorName = s.text(4);
    v.orgId = s.text(5);
    v.visitDate = s.text(6);
    // With exceptions turned off, malformed JSON gives a discarded value instead of throwing, so
    // one bad row doesn't lose the whole list. Code using products or samples can test for it with
    // is_discarded().
    v.products = nlohmann::json::parse(s.text(7), nullptr, false);
    v.samples = nlohmann::json::parse(s.text(8), nullptr, false);
    v.notes = s.text(9);
    v.nextVisitDate = s.optionalText(10);
    out.push_back(std::move(v));
  }
  return out;
}

}  // namespace halvora::service
