// Demo patients with past consultations, so a fresh demo clinic has prescriptions to open.
#pragma once

#include "app.hpp"

namespace halvora::service {

// Adds them to the demo clinic once; does nothing when the demo clinic is missing or already
// has consultations.
void seedDemoPractice(App& app);

}  // namespace halvora::service
