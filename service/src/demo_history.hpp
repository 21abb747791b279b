// Months of past visits in the demo clinic, so that the analytics and history pages open on
// believable figures. The same history is generated on every machine.
#pragma once

#include <string_view>

#include "app.hpp"

namespace halvora::service {

// The people and complaints the history draws on (service/data/demo_history.tsv).
std::string_view demoHistoryText();

// Months of history in the demo clinic at a normal start: eighteen, so that a year's monthly
// chart is full from the first day.
inline constexpr int kDemoHistoryDays = 548;

// Adds up to `days` days of visits up to this morning to the demo clinic: queue entries called
// and completed (some checked in at the kiosk, a few taken off the queue as no-shows),
// consultations (follow-ups within the week at half the fee), fees paid at the desk (a few
// waived). A later start adds only the days after the last one with visits; a day that already
// has queue entries is left alone. Nothing happens when the demo clinic is missing.
void seedDemoHistory(App& app, int days);

}  // namespace halvora::service
