// A pharma partner's field work: the doctors it sponsors (each through a link naming the
// onboarding representative) and its representatives' visits to them.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "storage/database.hpp"

namespace halvora::service {

struct SponsoredDoctor {
  std::string linkId;
  std::string doctorId;
  std::string name;
  std::string email;
  std::string orgId;
  std::string clinicId;
  std::string repId;
  bool isActive = false;  // the link is open
};

struct SponsoredClinic {
  std::string id;
  std::string name;
  std::string city;
  std::string state;
  std::optional<std::string> district;
  std::string phone;
  bool isActive = false;
};

struct FieldVisit {
  std::string id;
  std::string repId;
  std::string repName;
  std::string doctorId;
  std::string doctorName;
  std::string orgId;
  std::string visitDate;
  nlohmann::json products = nlohmann::json::array();
  nlohmann::json samples = nlohmann::json::array();
  std::string notes;
  std::optional<std::string> nextVisitDate;
};

class PharmaFieldStore {
 public:
  explicit PharmaFieldStore(Database& db) : db_(db) {}

  // The contact details an onboarding gives a new clinic.
  void setClinicContact(const std::string& clinicId, const std::string& phone,
                        const std::string& email, const std::string& address,
                        const std::optional<std::string>& district, const std::string& pincode);
  // Opens the doctor's sponsorship and marks the clinic as sponsored.
  std::string link(const std::string& pharmaId, const std::string& doctorId,
                   const std::string& clinicId, const std::string& repId, std::int64_t now);
  // Ends the link and clears the clinic's sponsor; false when it was already ended.
  bool endLink(const std::string& linkId, std::int64_t now);

  // The partner's doctors, newest link first; `repIds` limits them to those representatives'
  // onboardings (none: the whole partner).
  std::vector<SponsoredDoctor> doctors(const std::string& pharmaId,
                                       const std::optional<std::vector<std::string>>& repIds);
  std::vector<SponsoredClinic> clinics(const std::string& pharmaId,
                                       const std::optional<std::vector<std::string>>& repIds);

  std::string addVisit(const std::string& pharmaId, const FieldVisit& visit, std::int64_t now);
  // Newest visit day first; `repIds` as for doctors.
  std::vector<FieldVisit> visits(const std::string& pharmaId,
                                 const std::optional<std::vector<std::string>>& repIds);

 private:
  Database& db_;
};

}  // namespace halvora::service
