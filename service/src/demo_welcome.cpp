/*
 * Goes through the users of the demo administrator's clinic and fills in whichever of two records
 * each one lacks: a tour state in the preferences or a rating in the feedback.
 */
#include "demo_welcome.hpp"

#include "storage/feedback.hpp"
#include "storage/preferences.hpp"

namespace halvora::service {

void seedDemoWelcome(App& app) {
  auto admin = app.users().findByEmail("admin@demo.halvora.in");
  if (!admin || !admin->clinicId) return;
  PreferenceStore preferences(app.db());
  FeedbackStore feedback(app.db());
  for (const auto& user : app.users().clinicUsers(*admin->clinicId)) {
    // Only the key's presence counts, whatever state it holds.
    if (!preferences.read(user.id).contains("tourState"))
      preferences.merge(user.id,
                        {{"tourState",
                          {{"welcomeDismissed", true}, {"completedTours", nlohmann::json::array({"doctor:full"})}}}},
                        app.now());
    if (!feedback.lastAt(user.id))
      feedback.add({user.id, *admin->clinicId, 5, std::nullopt, "monthly", "active"}, app.now());
  }
}

}  // namespace halvora::service
