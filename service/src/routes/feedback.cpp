// The product rating the doctor's workspace asks for, once a month at most.
//
//   GET  /api/feedback/status  -> {lastFeedbackAt: ISO time or null}
//   POST /api/feedback         {rating: 1..5, feedbackText: text or null, triggerType: "monthly",
//                               subscriptionStatus} -> 201 {id}
// For the users of a clinic. A body with anything out of shape stores nothing.
#include "http/json_body.hpp"
#include "routes/clinic_caller.hpp"
#include "storage/clinic_time.hpp"
#include "storage/feedback.hpp"

namespace halvora::service {

namespace {

constexpr std::size_t kMaxText = 500;  // characters, as the prompt's counter shows them
constexpr std::size_t kMaxStatus = 40;

std::size_t characters(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

Response status(App& app, Request& req) {
  auto caller = requireClinicCaller(app, req);
  auto last = FeedbackStore(app.db()).lastAt(caller.user.id);
  return Response::json(
      200, {{"lastFeedbackAt", last ? nlohmann::json(isoTimestamp(*last * 1000)) : nullptr}});
}

Response submit(App& app, Request& req) {
  auto caller = requireClinicCaller(app, req);
  auto body = parseJsonObject(req.body);
  auto rating = body.find("rating");
  // A whole number only: 2.5 stars is no answer the prompt can give.
  if (rating == body.end() || !rating->is_number_integer() || rating->get<std::int64_t>() < 1 ||
      rating->get<std::int64_t>() > 5)
    invalidField("Rating must be a whole number from 1 to 5");
  std::optional<std::string> text;
  if (auto t = body.find("feedbackText"); t != body.end() && !t->is_null()) {
    if (!t->is_string()) invalidField("Feedback must be text");
    auto trimmed = trimBlanks(t->get<std::string>());
    if (characters(trimmed) > kMaxText) invalidField("Feedback must be at most 500 characters");
    if (!trimmed.empty()) text = trimmed;
  }
  auto trigger = body.find("triggerType");
  if (trigger == body.end() || !trigger->is_string() || *trigger != "monthly")
    invalidField("Unknown feedback trigger");
  auto subscription = trimBlanks(requireString(body, "subscriptionStatus"));
  if (subscription.empty() || subscription.size() > kMaxStatus)
    invalidField("Subscription status must be short text");
  auto id = FeedbackStore(app.db()).add({caller.user.id, caller.clinicId,
                                         static_cast<int>(rating->get<std::int64_t>()), text,
                                         "monthly", subscription},
                                        app.now());
  return Response::json(201, {{"id", id}});
}

}  // namespace

void registerFeedbackRoutes(App& app) {
  auto& r = app.router();
  auto bind = [&app](Response (*f)(App&, Request&)) {
    return [&app, f](Request& req) { return f(app, req); };
  };
  r.add("GET", "/api/feedback/status", bind(status));
  r.add("POST", "/api/feedback", bind(submit));
}

}  // namespace halvora::service
