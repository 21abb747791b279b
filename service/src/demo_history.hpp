// Months of past visits in the demo clinic, so that the analytics and history pages open on
// believable figures. The same history is generated on every machine.
#pragma once

#include <string_view>

#include "app.hpp"

namespace halvora::service {

// The people and complaints the history draws on (service/data/demo_history.tsv).
std::string_view demoHistoryText();

// Adds `days` days of visits up to this morning to the demo clinic: queue entries called and
// completed, consultations, fees paid at the desk (a few waived). Does nothing when the demo
// clinic is missing or already has queue entries from before today.
void seedDemoHistory(App& app, int days);

}  // namespace halvora::service
