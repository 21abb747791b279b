// The rules a doctor's preference record is saved by, for every route that writes to it.
#pragma once

#include <nlohmann/json.hpp>

namespace halvora::service {

// The preference keys of the body, checked and normalised (trimmed text, empty text null);
// unknown keys are ignored. A value that breaks a rule answers 400.
nlohmann::json storedChanges(const nlohmann::json& body);

}  // namespace halvora::service
