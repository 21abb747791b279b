// The product rating through App::handle: the status a user reads before and after giving one,
// what a rating must look like, and the demo clinic arriving with its welcome behind it.
#include "demo_welcome.hpp"
#include "practice_fixture.hpp"
#include "storage/preferences.hpp"

using namespace halvora::service;
using namespace halvora::service::testing;

namespace {

// Posts ratings through the route and compares the answers with what the feedback table then
// holds.
struct FeedbackTest : PracticeFixture {
  // Stars and text are JSON values and not typed arguments, so a test can send 2.5, "4" or 42 in a
  // body that is otherwise correct.
  static nlohmann::json rating(nlohmann::json stars, nlohmann::json text = nullptr) {
    return {{"rating", std::move(stars)},
            {"feedbackText", std::move(text)},
            {"triggerType", "monthly"},
            {"subscriptionStatus", "active"}};
  }
  nlohmann::json lastAt(const std::string& who) {
    auto r = call("GET", "/api/feedback/status", who);
    EXPECT_EQ(r.status, 200) << r.body;
    return json(r)["lastFeedbackAt"];
  }
  int stored() {
    // The lock lasts only for this call, so a test can go on sending requests after counting.
    auto guard = app->db().lock();
    auto s = app->db().prepare("SELECT COUNT(*) FROM feedback");
    s.step();
    return static_cast<int>(s.integer(0));
  }
};

TEST_F(FeedbackTest, TheStatusTellsWhenTheUserLastGaveFeedback) {
  EXPECT_TRUE(lastAt(doctorId).is_null());
  // The spaces around the text are there to be trimmed, which the query further down confirms.
  auto r = call("POST", "/api/feedback", doctorId, rating(4, "  Queue calls are clear  ").dump());
  ASSERT_EQ(r.status, 201) << r.body;
  EXPECT_EQ(lastAt(doctorId), "2027-01-15T08:00:00.000Z");
  EXPECT_TRUE(lastAt(doctor2Id).is_null()) << "another user's feedback is not theirs";
  // A blank text is stored as none.
  ASSERT_EQ(call("POST", "/api/feedback", doctor2Id, rating(5, "   ").dump()).status, 201);
  auto guard = app->db().lock();
  // IS NULL gives 0 for the row with text and 1 for the blank one, so the text comes first
  // whatever the order of storing.
  auto s = app->db().prepare("SELECT feedback_text FROM feedback ORDER BY feedback_text IS NULL");
  ASSERT_TRUE(s.step());
  EXPECT_EQ(s.text(0), "Queue calls are clear");
  ASSERT_TRUE(s.step());
  EXPECT_TRUE(s.isNull(0));
}

TEST_F(FeedbackTest, ARatingOutOfShapeStoresNothing) {
  auto withTrigger = rating(3);
  withTrigger["triggerType"] = "weekly";
  auto noStatus = rating(3);
  noStatus.erase("subscriptionStatus");
  // Each case departs from a valid body in one point, so its 400 can be put down to that point.
  struct Case {
    const char* what;
    nlohmann::json body;
  } cases[] = {
      {"no stars", rating(0)},
      {"six stars", rating(6)},
      {"half a star", rating(2.5)},
      {"stars as text", rating("4")},
      {"501 characters", rating(4, std::string(501, 'a'))},
      {"text that is not text", rating(4, 42)},
      {"another trigger", withTrigger},
      {"no subscription status", noStatus},
  };
  for (const auto& c : cases) {
    auto r = call("POST", "/api/feedback", doctorId, c.body.dump());
    EXPECT_EQ(r.status, 400) << c.what << ": " << r.body;
  }
  // Checked after the whole table, since a refused rating must not leave a row behind.
  EXPECT_EQ(stored(), 0);
  // 500 characters, counted as characters rather than bytes, are taken.
  std::string devanagari;
  // Three bytes per character make 1500 bytes but 500 characters, just inside the limit that 501
  // letters broke.
  for (int i = 0; i < 500; ++i) devanagari += "\xE0\xA4\x95";  // क
  EXPECT_EQ(call("POST", "/api/feedback", doctorId, rating(4, devanagari).dump()).status, 201);
}

TEST_F(FeedbackTest, TheDemoClinicArrivesWithItsWelcomeAndARatingBehindIt) {
  seedDemoWelcome(*app);
  seedDemoWelcome(*app);  // a second start adds nothing
  EXPECT_EQ(stored(), 4) << "one rating for each of the demo clinic's users";
  EXPECT_FALSE(lastAt(doctorId).is_null());
  // Read from the store and not over HTTP, to see exactly what the seeding saved: the welcome
  // dismissed and the full tour completed.
  auto tour = PreferenceStore(app->db()).read(doctorId)["tourState"];
  EXPECT_EQ(tour, (nlohmann::json{{"welcomeDismissed", true},
                                  {"completedTours", nlohmann::json::array({"doctor:full"})}}));
  // This doctor belongs to the other clinic, which the seeding must leave alone.
  EXPECT_FALSE(PreferenceStore(app->db()).read(otherDoctorId).contains("tourState"));
}

}  // namespace
