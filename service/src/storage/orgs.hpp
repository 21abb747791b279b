// Organisations as the operators manage them: the list with its search, switching one off, the
// counts a deletion would take, and the deletion itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/database.hpp"

namespace halvora::service {

struct OrgSummary {
  std::string id;
  std::string name;
  std::string city;
  std::string state;
  bool isActive = true;
  std::int64_t createdAt = 0;
  std::optional<std::string> clinicId;  // the first clinic, whose record the organisation shows
};

struct OrgDeletionSummary {
  std::int64_t users = 0, patients = 0, consultations = 0, queueEntries = 0;
};

class OrgStore {
 public:
  explicit OrgStore(Database& db) : db_(db) {}

  // By name; `search`, when given, must appear in the name or the city, ignoring case. The text
  // is compared as it is: no pattern characters, no trimming.
  std::vector<OrgSummary> list(const std::optional<std::string>& search);
  std::optional<OrgSummary> find(const std::string& orgId);
  // False when there is no such organisation.
  bool setActive(const std::string& orgId, bool active);
  // Writes the names the list shows (the first clinic keeps its own copy).
  void setNames(const std::string& orgId, const std::string& name, const std::string& city,
                const std::string& state);
  OrgDeletionSummary deletionSummary(const std::string& orgId);
  std::vector<std::string> clinicsOf(const std::string& orgId);
  std::vector<std::string> usersOf(const std::string& orgId);
  // Deletes the organisation and every row that belongs to it, in every table, found through the
  // schema itself so that tables added later are covered too: a row belongs when it names the
  // organisation, one of its clinics or, through a required reference, another row that
  // belongs. Rows of other tenants that only mention one of its rows (an optional reference,
  // such as a visit naming a doctor) stay and lose the reference. Runs in the caller's
  // transaction, or its own.
  void remove(const std::string& orgId);

 private:
  Database& db_;
};

}  // namespace halvora::service
