#include "storage/orgs.hpp"

#include <algorithm>
#include <cctype>
#include <map>

#include "crypto/tokens.hpp"

namespace halvora::service {

namespace {

constexpr const char* kSelectOrg =
    "SELECT o.id, o.name, COALESCE(o.city, ''), COALESCE(o.state, ''), o.is_active, "
    "o.created_at, (SELECT c.id FROM clinics c WHERE c.org_id = o.id "
    "ORDER BY c.created_at, c.rowid LIMIT 1) FROM organisations o ";

OrgSummary readOrg(Statement& s) {
  return {s.text(0),        s.text(1), s.text(2), s.text(3), s.integer(4) != 0, s.integer(5),
          s.optionalText(6)};
}

std::string lowerAscii(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string sqlName(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// A reference from one column to the rows of another table.
struct Edge {
  std::string table, column, parent;
  bool owning;  // the row cannot stand without the row it names
};

struct Schema {
  std::vector<Edge> edges;
  std::map<std::string, std::string> keyOf;  // the column rows are named by ("rowid" when none)
};

// Reads the schema: ordinary tables only (full-text indexes follow their content tables through
// triggers, and their own storage tables hold no references).
Schema readSchema(Database& db) {
  std::vector<std::string> tables, virtualTables;
  {
    auto s = db.prepare("SELECT name, COALESCE(sql, '') FROM sqlite_master WHERE type = 'table' "
                        "AND name NOT LIKE 'sqlite_%'");
    while (s.step()) {
      auto sql = lowerAscii(s.text(1));
      (sql.rfind("create virtual", 0) == 0 ? virtualTables : tables).push_back(s.text(0));
    }
  }
  auto shadow = [&](const std::string& t) {
    return std::any_of(virtualTables.begin(), virtualTables.end(),
                       [&](const std::string& v) { return t.rfind(v + "_", 0) == 0; });
  };
  Schema schema;
  for (const auto& t : tables) {
    if (shadow(t)) continue;
    struct Column {
      bool required;
      int pk;
    };
    std::map<std::string, Column> columns;
    int pkColumns = 0;
    std::string pk;
    bool withoutRowid = false;
    {
      auto s = db.prepare("SELECT name, \"notnull\", pk FROM pragma_table_info(?1)");
      s.bind(1, t);
      while (s.step()) {
        columns[s.text(0)] = {s.integer(1) != 0, static_cast<int>(s.integer(2))};
        if (s.integer(2) > 0) {
          ++pkColumns;
          pk = s.text(0);
        }
      }
    }
    {
      auto s = db.prepare("SELECT COALESCE(sql, '') FROM sqlite_master WHERE name = ?1");
      s.bind(1, t);
      if (s.step()) withoutRowid = lowerAscii(s.text(0)).find("without rowid") != std::string::npos;
    }
    if (pkColumns == 1)
      schema.keyOf[t] = pk;
    else if (!withoutRowid)
      schema.keyOf[t] = "rowid";
    bool referencesClinic = false, referencesOrg = false;
    auto s = db.prepare("SELECT \"table\", \"from\" FROM pragma_foreign_key_list(?1)");
    s.bind(1, t);
    while (s.step()) {
      auto parent = s.text(0), column = s.text(1);
      const auto& c = columns[column];
      // A key column is required whatever its declaration says: SQLite lets a text key be
      // NULL, but a row keyed by a user is that user's.
      bool owning = c.required || c.pk > 0 || column == "clinic_id" || column == "org_id";
      schema.edges.push_back({t, column, parent, owning});
      referencesClinic |= column == "clinic_id";
      referencesOrg |= column == "org_id";
    }
    // Summaries kept per clinic name it without a declared reference.
    if (!referencesClinic && columns.count("clinic_id") && t != "clinics")
      schema.edges.push_back({t, "clinic_id", "clinics", true});
    if (!referencesOrg && columns.count("org_id") && t != "organisations")
      schema.edges.push_back({t, "org_id", "organisations", true});
  }
  return schema;
}

}  // namespace

std::vector<OrgSummary> OrgStore::list(const std::optional<std::string>& search) {
  auto guard = db_.read();
  std::vector<OrgSummary> out;
  if (!search) {
    auto s = db_.prepare(std::string(kSelectOrg) + "ORDER BY o.name COLLATE NOCASE, o.id");
    while (s.step()) out.push_back(readOrg(s));
    return out;
  }
  // instr, not LIKE: "%" and "_" typed in the box are letters like any other.
  auto s = db_.prepare(std::string(kSelectOrg) +
                       "WHERE instr(lower(o.name), ?1) > 0 OR instr(lower(COALESCE(o.city, '')), "
                       "?1) > 0 ORDER BY o.name COLLATE NOCASE, o.id");
  s.bind(1, lowerAscii(*search));
  while (s.step()) out.push_back(readOrg(s));
  return out;
}

std::optional<OrgSummary> OrgStore::find(const std::string& orgId) {
  auto guard = db_.read();
  auto s = db_.prepare(std::string(kSelectOrg) + "WHERE o.id = ?1");
  s.bind(1, orgId);
  if (!s.step()) return std::nullopt;
  return readOrg(s);
}

bool OrgStore::setActive(const std::string& orgId, bool active) {
  auto guard = db_.lock();
  auto s = db_.prepare("UPDATE organisations SET is_active = ?1 WHERE id = ?2");
  s.bindAll(active, orgId).run();
  return s.changes() > 0;
}

void OrgStore::setNames(const std::string& orgId, const std::string& name, const std::string& city,
                        const std::string& state) {
  auto guard = db_.lock();
  db_.prepare("UPDATE organisations SET name = ?1, city = ?2, state = ?3 WHERE id = ?4")
      .bindAll(name, city, state, orgId)
      .run();
}

OrgDeletionSummary OrgStore::deletionSummary(const std::string& orgId) {
  auto guard = db_.read();
  auto s = db_.prepare(
      "SELECT (SELECT COUNT(*) FROM users u WHERE u.removed_at IS NULL AND (u.org_id = ?1 OR "
      "u.clinic_id IN (SELECT id FROM clinics WHERE org_id = ?1))), "
      "(SELECT COUNT(*) FROM patients WHERE clinic_id IN (SELECT id FROM clinics WHERE org_id = "
      "?1)), "
      "(SELECT COUNT(*) FROM consultations WHERE clinic_id IN (SELECT id FROM clinics WHERE "
      "org_id = ?1)), "
      "(SELECT COUNT(*) FROM queue_entries WHERE clinic_id IN (SELECT id FROM clinics WHERE "
      "org_id = ?1))");
  s.bind(1, orgId);
  s.step();
  return {s.integer(0), s.integer(1), s.integer(2), s.integer(3)};
}

std::vector<std::string> OrgStore::clinicsOf(const std::string& orgId) {
  auto guard = db_.read();
  auto s = db_.prepare("SELECT id FROM clinics WHERE org_id = ?1 ORDER BY created_at, rowid");
  s.bind(1, orgId);
  std::vector<std::string> out;
  while (s.step()) out.push_back(s.text(0));
  return out;
}

std::vector<std::string> OrgStore::usersOf(const std::string& orgId) {
  auto guard = db_.read();
  auto s = db_.prepare(
      "SELECT id FROM users WHERE org_id = ?1 OR clinic_id IN (SELECT id FROM clinics WHERE "
      "org_id = ?1)");
  s.bind(1, orgId);
  std::vector<std::string> out;
  while (s.step()) out.push_back(s.text(0));
  return out;
}

void OrgStore::remove(const std::string& orgId) {
  db_.transaction([&] {
    auto schema = readSchema(db_);
    // Foreign keys stay on; they are checked at the commit, when every row that belongs is gone,
    // so the order of the deletions below does not matter.
    db_.exec("PRAGMA defer_foreign_keys = ON");
    db_.exec(
        "CREATE TEMP TABLE IF NOT EXISTS doomed (tbl TEXT NOT NULL, key NOT NULL, "
        "PRIMARY KEY (tbl, key)) WITHOUT ROWID");
    db_.exec("DELETE FROM temp.doomed");
    db_.prepare("INSERT INTO temp.doomed (tbl, key) VALUES ('organisations', ?1)")
        .bindAll(orgId)
        .run();
    auto doomedOf = [](const std::string& table) {
      return "(SELECT key FROM temp.doomed WHERE tbl = '" + table + "')";
    };
    // Everything that belongs, transitively: a clinic belongs through its organisation, a
    // patient through the clinic, a report's values through the report.
    for (bool grew = true; grew;) {
      grew = false;
      for (const auto& e : schema.edges) {
        auto key = schema.keyOf.find(e.table);
        if (!e.owning || key == schema.keyOf.end()) continue;
        auto s = db_.prepare("INSERT OR IGNORE INTO temp.doomed (tbl, key) SELECT ?1, " +
                             sqlName(key->second) + " FROM " + sqlName(e.table) + " WHERE " +
                             sqlName(e.column) + " IN " + doomedOf(e.parent));
        s.bind(1, e.table).run();
        grew |= s.changes() > 0;
      }
    }
    // Rows of others that merely mention one of them keep their own data.
    for (const auto& e : schema.edges) {
      if (e.owning) continue;
      std::string sql = "UPDATE " + sqlName(e.table) + " SET " + sqlName(e.column) + " = NULL WHERE " +
                        sqlName(e.column) + " IN " + doomedOf(e.parent);
      if (auto key = schema.keyOf.find(e.table); key != schema.keyOf.end())
        sql += " AND " + sqlName(key->second) + " NOT IN " + doomedOf(e.table);
      db_.exec(sql);
    }
    // Deleting visits adjusts the per-clinic summaries through triggers, so the deletions
    // repeat until a round finds nothing left.
    for (int round = 0; round < 8; ++round) {
      int deleted = 0;
      for (const auto& e : schema.edges) {
        if (!e.owning) continue;
        auto s = db_.prepare("DELETE FROM " + sqlName(e.table) + " WHERE " + sqlName(e.column) +
                             " IN " + doomedOf(e.parent));
        s.run();
        deleted += s.changes();
      }
      auto s = db_.prepare("DELETE FROM organisations WHERE id = ?1");
      s.bind(1, orgId).run();
      deleted += s.changes();
      if (deleted == 0) break;
    }
    db_.exec("DELETE FROM temp.doomed");
  });
}

}  // namespace halvora::service
