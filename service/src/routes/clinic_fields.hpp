// The checks every writer of a clinic record goes through: the clinic's own page, the
// onboarding wizard and the operators' organisation pages store the same fields the same way.
#pragma once

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "app.hpp"
#include "storage/clinics.hpp"

namespace halvora::service {

// The stored form of one field of a request; a bad value is a 400 naming the field.
nlohmann::json checked(ClinicField field, const nlohmann::json& value);

// The given fields present in the body, checked. Anything else the body carries (the id, the
// organisation, the sponsor, fields of other pages) is not the caller's to change.
std::vector<std::pair<ClinicField, nlohmann::json>> clinicChanges(
    const nlohmann::json& body, std::initializer_list<ClinicField> fields);

// Stores checked changes and tells the clinic's pages and kiosks ("clinicUpdated").
void saveAndPublish(App& app, const std::string& clinicId,
                    const std::vector<std::pair<ClinicField, nlohmann::json>>& changes);

}  // namespace halvora::service
