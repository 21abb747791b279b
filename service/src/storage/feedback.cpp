/*
 * Stores users' product ratings as rows under fresh random ids, and reads back when a user last
 * left one.
 */
#include "storage/feedback.hpp"

#include "crypto/random.hpp"

namespace halvora::service {

std::string FeedbackStore::add(const NewFeedback& f, std::int64_t now) {
  auto id = randomHex(12);
  auto guard = db_.lock();
  db_.prepare(
         "INSERT INTO feedback (id, user_id, clinic_id, rating, feedback_text, trigger_type, "
         "subscription_status, created_at) VALUES (?,?,?,?,?,?,?,?)")
      .bindAll(id, f.userId, f.clinicId, f.rating, f.text, f.triggerType, f.subscriptionStatus,
               now)
      .run();
  return id;
}

// MAX over no rows still yields one row, holding NULL, so a user without feedback comes back as an
// empty optional.
std::optional<std::int64_t> FeedbackStore::lastAt(const std::string& userId) {
  auto guard = db_.read();
  auto s = db_.prepare("SELECT MAX(created_at) FROM feedback WHERE user_id = ?");
  s.bind(1, userId);
  s.step();
  return s.optionalInteger(0);
}

}  // namespace halvora::service
