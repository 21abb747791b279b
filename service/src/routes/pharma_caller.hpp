// Who is calling a pharma endpoint, and the partner records as the pages read them.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "app.hpp"
#include "storage/pharma.hpp"

namespace halvora::service {

struct PharmaCaller {
  User user;
  std::string pharmaId;
  bool isAdmin = false;  // pharma_admin
};

// The signed-in member of an active partner: role `pharma_admin` or `pharma_rep`, the company
// from their own account (a sponsored clinic's users carry the partner's id too and are
// refused). Anyone else, an operator included, and every member of an inactive partner: 403.
PharmaCaller requirePharmaCaller(App& app, const Request& request);
// The same, for the partner's admin only.
PharmaCaller requirePharmaAdmin(App& app, const Request& request);

// `PharmaCompany` with its head counts.
nlohmann::json companyRecord(const PharmaCompany& company, const PharmaCounts& counts);
// `PharmaTeamMember`.
nlohmann::json memberRecord(const PharmaMember& member);

// Trimmed text of a required field: 400 naming it when absent, blank or longer than `max`.
std::string requiredText(const nlohmann::json& body, const char* field, std::size_t max);
// Trimmed text of an optional field; none when absent or blank; 400 when longer than `max`.
std::optional<std::string> optionalText(const nlohmann::json& body, const char* field,
                                        std::size_t max);
// A well-formed address of at most 254 characters, trimmed; 400 naming the field otherwise.
std::string requiredEmail(const nlohmann::json& body, const char* field);

}  // namespace halvora::service
