// The demo clinic's users arrive as people who already know the product: their welcome was
// dismissed with the doctor's tour done, and they rated it at seeding time. Otherwise every
// demonstration (and every test on the demo data) would open on the welcome dialog, and on the
// rating dialog a few seconds into an empty dashboard.
#pragma once

#include "app.hpp"

namespace halvora::service {

// Once per user: a stored tour state or a feedback already given is kept.
void seedDemoWelcome(App& app);

}  // namespace halvora::service
