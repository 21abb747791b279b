// How long a day's waiting patients can expect to wait, from the consultations of that day
// that have finished.
#pragma once

#include <nlohmann/json.hpp>

namespace halvora::service {

// {avgServiceMinutes, perPatient: [{id, estimatedMinutes}]} for a queue in queue order: the
// average of the finished consultations (call to completion), 0 while none has finished, and
// then 5 minutes for each waiting patient.
nlohmann::json waitEstimate(const nlohmann::json& queue);

}  // namespace halvora::service
