// Pharma partners: the company record with its brand placements, its field team's territories
// and quarterly targets, and the partner's own medicine catalogue.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/database.hpp"
#include "storage/users.hpp"

namespace halvora::service {

struct BrandingConfig {
  bool showInSidebar = false;
  bool showOnPrescription = false;
  bool showOnKiosk = false;
};

// What the operators type about a partner.
struct PharmaDetails {
  std::string name;
  std::string brandName;
  std::optional<std::string> brandTagline;
  std::string contactEmail;
  std::string contactPhone;
  std::string address;
  std::string city;
  std::string state;
  std::string pincode;
  std::optional<std::string> gstin;
  BrandingConfig branding;
};

struct PharmaCompany {
  std::string id;
  PharmaDetails details;
  bool isActive = true;
};

// The head counts shown with a partner.
struct PharmaCounts {
  int activeDoctors = 0;
  int activeClinics = 0;
  int activeReps = 0;
};

struct Territory {
  std::string state;
  std::optional<std::string> district;
};

// A partner's account (its admins and representatives) with its place in the field team.
struct PharmaMember {
  User user;
  bool isTeamLead = false;
  std::optional<Territory> territory;
};

struct RepTarget {
  std::string quarter;  // "2026-Q3"
  std::int64_t targetRx = 0;
  std::int64_t targetClinics = 0;
  std::int64_t targetVisits = 0;
};

struct CatalogMedicine {
  std::string name;
  std::string composition;
  std::string packSize;
};

class PharmaStore {
 public:
  explicit PharmaStore(Database& db) : db_(db) {}

  std::string create(const PharmaDetails& details, std::int64_t now);
  // Replaces every detail; an absent tagline or GSTIN clears it.
  void update(const std::string& id, const PharmaDetails& details, bool isActive);
  std::optional<PharmaCompany> find(const std::string& id);
  // By name; `search` (any case, taken literally) must occur in the name or the brand.
  std::vector<PharmaCompany> list(const std::string& search);
  PharmaCounts counts(const std::string& id);

  // The partner's admins and representatives, removed ones left out: admins first, then by name.
  std::vector<PharmaMember> team(const std::string& pharmaId);
  // One of them; none when the account is not the partner's (or removed).
  std::optional<PharmaMember> member(const std::string& pharmaId, const std::string& userId);
  // The address a member signs in with. Throws when it is another account's (the unique index
  // decides).
  void setLoginEmail(const std::string& userId, const std::string& email);
  void setPlaceInTeam(const std::string& userId, bool isTeamLead,
                      const std::optional<Territory>& territory);
  // A territory manager's team: the manager and the active representatives of the manager's
  // territory state (any case). A manager without a territory leads only themselves. The ids
  // come back in name order.
  std::vector<std::string> leadTeam(const std::string& pharmaId, const std::string& leadId);

  // The member's targets for the quarter; a later save replaces an earlier one.
  void saveTarget(const std::string& pharmaId, const std::string& userId, const RepTarget& target,
                  const std::string& setBy, std::int64_t now);
  std::optional<RepTarget> target(const std::string& userId, const std::string& quarter);

  std::vector<CatalogMedicine> medicines(const std::string& pharmaId);
  // Up to `limit` catalogue medicines whose name holds `typed` (any case, taken literally), those
  // starting with it first, then in catalogue order.
  std::vector<CatalogMedicine> matchingMedicines(const std::string& pharmaId,
                                                 const std::string& typed, int limit);
  // The whole catalogue becomes `items`, in their order.
  void replaceMedicines(const std::string& pharmaId, const std::vector<CatalogMedicine>& items);
  // Appends the items whose name (as `formularyKey` reads it) is not in the catalogue yet;
  // returns how many were added.
  int addMissingMedicines(const std::string& pharmaId, const std::vector<CatalogMedicine>& items);

 private:
  Database& db_;
};

// Whether a catalogue maker is the partner: the maker, ignoring case and extra blanks, equals
// the company or brand name, or is its first words ("Sanofi" for "Sanofi India Limited").
bool makerIsPartner(std::string_view maker, const PharmaDetails& partner);

}  // namespace halvora::service
