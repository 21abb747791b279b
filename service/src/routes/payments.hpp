// The front desk's side of a consultation's fee.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "storage/practice.hpp"

namespace halvora::service {

// A fee still to collect, as the desk's list and the "paymentRequested" event carry it.
nlohmann::json pendingPaymentItem(const Consultation& c, const std::string& patientName);

}  // namespace halvora::service
