/*
 * Keeps partner companies, their field staff, quarterly targets and medicine catalogue in the
 * database, on tables the rest of the service also uses, such as users. Single statements run
 * under a lock or read guard, while catalogue changes, which take several statements, run in one
 * transaction. Staff are rows of the users table, so a member is put together from the general
 * user record and a few team columns read separately. Searches go through one escaping helper, and
 * medicine and maker names are compared by the key formularyKey makes of them, not by their raw
 * spelling.
 */
#include "storage/pharma.hpp"

#include "crypto/random.hpp"
#include "crypto/tokens.hpp"
#include "storage/formulary.hpp"

namespace halvora::service {

namespace {

// The select list shared by find() and list(). readCompany reads these columns by position,
// counted from 0, so a column added or moved here must be added or moved there too, or values land
// in the wrong fields without an error.
constexpr const char* kCompanyColumns =
    "id, name, brand_name, brand_tagline, contact_email, contact_phone, address, city, state, "
    "pincode, gstin, show_in_sidebar, show_on_prescription, show_on_kiosk, is_active";

PharmaCompany readCompany(Statement& s) {
  PharmaCompany c;
  c.id = s.text(0);
  auto& d = c.details;
  d.name = s.text(1);
  // A company stored without a brand name shows its own name, so callers get something to print
  // either way.
  d.brandName = s.optionalText(2).value_or(d.name);
  d.brandTagline = s.optionalText(3);
  d.contactEmail = s.text(4);
  d.contactPhone = s.text(5);
  d.address = s.text(6);
  d.city = s.text(7);
  d.state = s.text(8);
  d.pincode = s.text(9);
  d.gstin = s.optionalText(10);
  d.branding = {s.integer(11) != 0, s.integer(12) != 0, s.integer(13) != 0};
  c.isActive = s.integer(14) != 0;
  return c;
}

// An empty optional text is stored as none, so "cleared" has one form.
std::optional<std::string> orNone(const std::optional<std::string>& v) {
  // Both "absent" and "present but empty" end as none here, which lets create() and update() pass
  // form values straight through.
  if (!v || v->empty()) return std::nullopt;
  return v;
}

// LIKE text matching `typed` literally ("%" and "_" are no wildcards); used with ESCAPE '\'.
std::string likePattern(const std::string& typed) {
  // For example, typed "50%" becomes "%50\%%": the outer signs match anything around it, the
  // escaped one a real percent sign. Empty input gives "%%", which matches every non-null text.
  std::string out = "%";
  for (char c : typed) {
    // The backslash has to be escaped as well, since it is the escape character itself; a typed
    // one would otherwise change the meaning of the character after it.
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out + "%";
}

}  // namespace

// Returns the new random id. A new partner is active from the start: the 1 in the value list is
// is_active, which has no placeholder, so the bound values go from the three branding flags
// straight to the creation time.
std::string PharmaStore::create(const PharmaDetails& d, std::int64_t now) {
  auto id = randomHex(12);
  auto guard = db_.lock();
  db_.prepare(
         "INSERT INTO pharma_companies (id, name, brand_name, brand_tagline, contact_email, "
         "contact_phone, address, city, state, pincode, gstin, show_in_sidebar, "
         "show_on_prescription, show_on_kiosk, is_active, created_at) "
         "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,1,?)")
      .bindAll(id, d.name, d.brandName, orNone(d.brandTagline), d.contactEmail, d.contactPhone,
               d.address, d.city, d.state, d.pincode, orNone(d.gstin), d.branding.showInSidebar,
               d.branding.showOnPrescription, d.branding.showOnKiosk, now)
      .run();
  return id;
}

// The id is bound last, for the WHERE clause. An id that matches no company changes nothing, and
// the caller isn't told.
void PharmaStore::update(const std::string& id, const PharmaDetails& d, bool isActive) {
  auto guard = db_.lock();
  db_.prepare(
         "UPDATE pharma_companies SET name = ?, brand_name = ?, brand_tagline = ?, "
         "contact_email = ?, contact_phone = ?, address = ?, city = ?, state = ?, pincode = ?, "
         "gstin = ?, show_in_sidebar = ?, show_on_prescription = ?, show_on_kiosk = ?, "
         "is_active = ? WHERE id = ?")
      .bindAll(d.name, d.brandName, orNone(d.brandTagline), d.contactEmail, d.contactPhone,
               d.address, d.city, d.state, d.pincode, orNone(d.gstin), d.branding.showInSidebar,
               d.branding.showOnPrescription, d.branding.showOnKiosk, isActive, id)
      .run();
}

std::optional<PharmaCompany> PharmaStore::find(const std::string& id) {
  auto guard = db_.read();
  auto s =
      db_.prepare(std::string("SELECT ") + kCompanyColumns + " FROM pharma_companies WHERE id = ?");
  s.bind(1, id);
  if (!s.step()) return std::nullopt;
  return readCompany(s);
}

std::vector<PharmaCompany> PharmaStore::list(const std::string& search) {
  auto guard = db_.read();
  auto s = db_.prepare(std::string("SELECT ") + kCompanyColumns +
                       " FROM pharma_companies WHERE ?1 = '' OR name LIKE ?2 ESCAPE '\\' OR "
                       "brand_name LIKE ?2 ESCAPE '\\' ORDER BY name COLLATE NOCASE, id");
  // An empty search makes the first condition true for every row, so the whole list comes back.
  // The raw text is bound for that test and the escaped pattern for the two LIKEs.
  s.bindAll(search, likePattern(search));
  std::vector<PharmaCompany> out;
  while (s.step()) out.push_back(readCompany(s));
  return out;
}

PharmaCounts PharmaStore::counts(const std::string& id) {
  auto guard = db_.read();
  // Doctors and clinics count while their sponsorship link is open; a deactivated or removed
  // doctor no longer counts.
  auto s = db_.prepare(
      "SELECT (SELECT COUNT(DISTINCT l.doctor_id) FROM pharma_doctor_links l "
      "        JOIN users u ON u.id = l.doctor_id WHERE l.pharma_id = ?1 AND l.ended_at IS NULL "
      "        AND u.is_active = 1 AND u.removed_at IS NULL), "
      "       (SELECT COUNT(DISTINCT clinic_id) FROM pharma_doctor_links "
      "        WHERE pharma_id = ?1 AND ended_at IS NULL), "
      "       (SELECT COUNT(*) FROM users WHERE pharma_id = ?1 AND role = 'pharma_rep' "
      "        AND is_active = 1 AND removed_at IS NULL)");
  s.bind(1, id);
  // A select made only of scalar subqueries gives exactly one row, with zeros for an unknown
  // partner, so the result of step() needs no check.
  s.step();
  return {static_cast<int>(s.integer(0)), static_cast<int>(s.integer(1)),
          static_cast<int>(s.integer(2))};
}

// Collects the ids in display order first, then loads each person through member(), which applies
// the membership rules again. The cost is a few queries per person.
std::vector<PharmaMember> PharmaStore::team(const std::string& pharmaId) {
  std::vector<std::string> ids;
  {
    // The inner block ends this guard and statement before member() runs queries and takes a guard
    // of its own.
    auto guard = db_.read();
    auto s = db_.prepare(
        "SELECT id FROM users WHERE pharma_id = ?1 AND clinic_id IS NULL AND "
        "role IN ('pharma_admin','pharma_rep') AND removed_at IS NULL "
        "ORDER BY role = 'pharma_rep', name COLLATE NOCASE, id");
    s.bind(1, pharmaId);
    while (s.step()) ids.push_back(s.text(0));
  }
  std::vector<PharmaMember> out;
  // Someone removed between the two steps comes back as none and is left out.
  for (const auto& id : ids)
    if (auto m = member(pharmaId, id)) out.push_back(std::move(*m));
  return out;
}

std::optional<PharmaMember> PharmaStore::member(const std::string& pharmaId,
                                                const std::string& userId) {
  auto user = UserStore(db_).findById(userId);
  // A sponsored clinic's users carry the partner's id too; only the partner's own accounts
  // (no clinic) are its team.
  if (!user || user->removed || user->clinicId || user->pharmaId != pharmaId ||
      (user->role != "pharma_admin" && user->role != "pharma_rep"))
    return std::nullopt;
  auto guard = db_.read();
  auto s = db_.prepare(
      "SELECT is_team_lead, territory_state, territory_district FROM users WHERE id = ?");
  s.bind(1, userId);
  if (!s.step()) return std::nullopt;
  PharmaMember m{std::move(*user), s.integer(0) != 0, std::nullopt};
  // The state decides whether there is a territory at all: a district stored without a state is
  // ignored, while a state without a district is a valid, wider territory.
  if (auto state = s.optionalText(1)) m.territory = Territory{*state, s.optionalText(2)};
  return m;
}

void PharmaStore::setLoginEmail(const std::string& userId, const std::string& email) {
  auto guard = db_.lock();
  db_.prepare("UPDATE users SET email = ?, updated_at = ? WHERE id = ?")
      .bindAll(email, unixNow(), userId)
      .run();
}

void PharmaStore::setPlaceInTeam(const std::string& userId, bool isTeamLead,
                                 const std::optional<Territory>& territory) {
  auto guard = db_.lock();
  std::optional<std::string> state, district;
  // Without a territory both variables stay empty and overwrite the stored columns, so leaving it
  // out clears the old one. In leadTeam() such a manager then matches only themselves.
  if (territory) {
    state = territory->state;
    district = orNone(territory->district);
  }
  db_.prepare(
         "UPDATE users SET is_team_lead = ?, territory_state = ?, territory_district = ? "
         "WHERE id = ?")
      .bindAll(isTeamLead, state, district, userId)
      .run();
}

std::vector<std::string> PharmaStore::leadTeam(const std::string& pharmaId,
                                               const std::string& leadId) {
  auto guard = db_.read();
  // Here m is the manager's row and u each candidate. The manager gets in by id, whatever their
  // role or active flag, but must still be an unremoved account of this partner without a clinic.
  // Representatives need a matching state: a manager in "Kerala" gets those stored as "kerala",
  // not those with no state. If leadId belongs to another partner, m matches nothing and the
  // result is empty.
  auto s = db_.prepare(
      "SELECT u.id FROM users u, users m WHERE m.id = ?2 AND m.pharma_id = ?1 AND "
      "u.pharma_id = ?1 AND u.clinic_id IS NULL AND u.removed_at IS NULL AND "
      "(u.id = m.id OR (u.role = 'pharma_rep' AND u.is_active = 1 AND "
      " m.territory_state IS NOT NULL AND "
      " u.territory_state = m.territory_state COLLATE NOCASE)) "
      "ORDER BY u.name COLLATE NOCASE, u.id");
  s.bindAll(pharmaId, leadId);
  std::vector<std::string> out;
  while (s.step()) out.push_back(s.text(0));
  return out;
}

void PharmaStore::saveTarget(const std::string& pharmaId, const std::string& userId,
                             const RepTarget& t, const std::string& setBy, std::int64_t now) {
  auto guard = db_.lock();
  // One row per member and quarter: saving 2026-Q3 twice leaves the second set of numbers, with
  // its setter and time. The conflict clause relies on a unique key over user_id and quarter.
  db_.prepare(
         "INSERT INTO pharma_targets (user_id, quarter, pharma_id, target_rx, target_clinics, "
         "target_visits, set_by, updated_at) VALUES (?1,?2,?3,?4,?5,?6,?7,?8) "
         "ON CONFLICT (user_id, quarter) DO UPDATE SET pharma_id = ?3, target_rx = ?4, "
         "target_clinics = ?5, target_visits = ?6, set_by = ?7, updated_at = ?8")
      .bindAll(userId, t.quarter, pharmaId, t.targetRx, t.targetClinics, t.targetVisits, setBy, now)
      .run();
}

std::optional<RepTarget> PharmaStore::target(const std::string& userId,
                                             const std::string& quarter) {
  auto guard = db_.read();
  auto s = db_.prepare(
      "SELECT target_rx, target_clinics, target_visits FROM pharma_targets "
      "WHERE user_id = ? AND quarter = ?");
  s.bindAll(userId, quarter);
  // None means no target was ever saved for that quarter, which differs from a saved target of
  // zero.
  if (!s.step()) return std::nullopt;
  return RepTarget{quarter, s.integer(0), s.integer(1), s.integer(2)};
}

std::vector<CatalogMedicine> PharmaStore::medicines(const std::string& pharmaId) {
  auto guard = db_.read();
  auto s = db_.prepare(
      "SELECT name, composition, pack_size FROM pharma_medicines WHERE pharma_id = ? ORDER BY id");
  s.bind(1, pharmaId);
  std::vector<CatalogMedicine> out;
  while (s.step()) out.push_back({s.text(0), s.text(1), s.text(2)});
  return out;
}

std::vector<CatalogMedicine> PharmaStore::matchingMedicines(const std::string& pharmaId,
                                                            const std::string& typed, int limit) {
  auto guard = db_.read();
  auto s = db_.prepare(
      "SELECT name, composition, pack_size FROM pharma_medicines WHERE pharma_id = ?1 AND "
      "name LIKE ?2 ESCAPE '\\' ORDER BY name LIKE ?3 ESCAPE '\\' DESC, id LIMIT ?4");
  auto contains = likePattern(typed);
  // Dropping the first "%" turns "contains" into "starts with": for "par", "%par%" selects the
  // rows and "par%" ranks them. That comparison yields 1 or 0, so descending order puts names
  // starting with the text first. Empty input ranks all alike and leaves catalogue order.
  s.bindAll(pharmaId, contains, contains.substr(1), limit);
  std::vector<CatalogMedicine> out;
  while (s.step()) out.push_back({s.text(0), s.text(1), s.text(2)});
  return out;
}

void PharmaStore::replaceMedicines(const std::string& pharmaId,
                                   const std::vector<CatalogMedicine>& items) {
  // Delete and inserts share one transaction, so a failure partway keeps the old catalogue instead
  // of leaving it empty or half filled. An empty `items` clears it.
  db_.transaction([&] {
    db_.prepare("DELETE FROM pharma_medicines WHERE pharma_id = ?").bind(1, pharmaId).run();
    auto insert = db_.prepare(
        "INSERT INTO pharma_medicines (pharma_id, name, name_key, composition, pack_size) "
        "VALUES (?,?,?,?,?)");
    for (const auto& m : items) {
      insert.bindAll(pharmaId, m.name, formularyKey(m.name), m.composition, m.packSize).run();
      // The statement is prepared once and run for each item; the reset readies it for the next
      // round of values.
      insert.reset();
    }
  });
}

int PharmaStore::addMissingMedicines(const std::string& pharmaId,
                                     const std::vector<CatalogMedicine>& items) {
  int added = 0;
  db_.transaction([&] {
    // The lookup runs in the same transaction as the inserts and so sees rows added earlier in
    // this call. With an empty catalogue, items A, A, B add two rows and return 2.
    auto known = db_.prepare("SELECT 1 FROM pharma_medicines WHERE pharma_id = ? AND name_key = ?");
    auto insert = db_.prepare(
        "INSERT INTO pharma_medicines (pharma_id, name, name_key, composition, pack_size) "
        "VALUES (?,?,?,?,?)");
    for (const auto& m : items) {
      auto key = formularyKey(m.name);
      known.bindAll(pharmaId, key);
      bool there = known.step();
      // Reset before the `continue`, so the lookup is ready for the next item whether or not this
      // one is skipped.
      known.reset();
      if (there) continue;
      insert.bindAll(pharmaId, m.name, key, m.composition, m.packSize).run();
      insert.reset();
      ++added;
    }
  });
  return added;
}

bool makerIsPartner(std::string_view maker, const PharmaDetails& partner) {
  auto key = formularyKey(maker);
  // A blank maker would otherwise equal a partner's blank brand name and count as a match.
  if (key.empty()) return false;
  for (const auto& name : {partner.name, partner.brandName}) {
    auto whole = formularyKey(name);
    // The added space makes the match end at a word boundary: "Sanofi" fits "Sanofi India
    // Limited", but "Sano" doesn't. Searching backwards from position 0 tests only the start of
    // the name.
    if (whole == key || whole.rfind(key + " ", 0) == 0) return true;
  }
  return false;
}

}  // namespace halvora::service
