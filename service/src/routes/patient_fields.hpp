// A patient's details as the registration routes read them from a request body (the front
// desk's and the kiosk's), each refused with a 400 that names what is wrong.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "storage/patients.hpp"

namespace halvora::service {

std::string requireName(const nlohmann::json& body);
int requireAge(const nlohmann::json& body);
std::string requireGender(const nlohmann::json& body);
std::string requirePhone(const std::string& phone);
bool isCalendarDate(const std::string& s);
// An empty date counts as none; a date of birth cannot lie after the clinic's today.
std::optional<std::string> optionalDob(const nlohmann::json& body, const std::string& today);
// Today's complaint, trimmed; at most 2000 characters.
std::string optionalSymptoms(const nlohmann::json& body);
// An empty address counts as none.
std::optional<std::string> optionalEmail(const nlohmann::json& body);
// Name, age, gender, e-mail, date of birth and complaint, in that order of checking; the
// phone is each route's own.
void readPatientDetails(const nlohmann::json& body, const std::string& today, PatientInput& in);

}  // namespace halvora::service
