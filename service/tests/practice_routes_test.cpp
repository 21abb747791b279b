// Presence, the registration switch and the clinic chat through App::handle.
#include "practice_fixture.hpp"

using namespace halvora::service;
using namespace halvora::service::testing;

namespace {
using PracticeRoutes = PracticeFixture;
}

// Beats are spread over the test clock so that one person expires while the others stay. The other
// clinic's doctor beats as well and must not show up here.
TEST_F(PracticeRoutes, PresenceFollowsHeartbeatsAndExpiresPerClinic) {
  EXPECT_EQ(json(call("GET", "/api/clinic/presence", doctorId)), nlohmann::json::array());
  ASSERT_EQ(call("POST", "/api/clinic/heartbeat", staffId).status, 200);
  // Puts the doctor and the kiosk ten seconds behind the staff member, which is what separates
  // them at the expiry check.
  clock += 10;
  ASSERT_EQ(call("POST", "/api/clinic/heartbeat", doctorId).status, 200);
  ASSERT_EQ(callAs("POST", "/api/clinic/kiosk-heartbeat", kioskBearer(orgId),
                   nlohmann::json{{"clinicId", clinicId}}.dump())
                .status,
            200);
  ASSERT_EQ(call("POST", "/api/clinic/heartbeat", otherDoctorId).status, 200);

  // Flattens the reply to "role:name" in the order given, so the comparisons below also fix that
  // order: the earliest beat stands first.
  auto roles = [&](const std::string& asker) {
    std::vector<std::string> out;
    for (auto& m : json(call("GET", "/api/clinic/presence", asker)))
      out.push_back(m["role"].get<std::string>() + ":" + m["name"].get<std::string>());
    return out;
  };
  EXPECT_EQ(roles(doctorId),
            (std::vector<std::string>{"staff:Sunita Patil", "doctor:Rohan Mehta", "kiosk:Kiosk"}));
  EXPECT_EQ(roles(otherDoctorId), (std::vector<std::string>{"doctor:Kiran Desai"}));

  // 45 s after the staff's last beat they count as gone; a beat brings them back.
  clock += 35;
  // The staff member's beat is now 10 + 35 = 45 seconds old and has lapsed; those of the doctor
  // and the kiosk are 35 seconds old and still count.
  EXPECT_EQ(roles(doctorId), (std::vector<std::string>{"doctor:Rohan Mehta", "kiosk:Kiosk"}));
  call("POST", "/api/clinic/heartbeat", staffId);
  EXPECT_EQ(roles(doctorId).size(), 3u);
}

// The requests run while the table is being built; the loop only checks their answers. A missing
// token or one for the wrong audience gives 401, a valid token without the right gives 403, and a
// kiosk body that names no clinic gives 400.
TEST_F(PracticeRoutes, PresenceAndHeartbeatRefuseOutsiders) {
  struct Case {
    const char* what;
    Response response;
    int status;
  } cases[] = {
      {"no token", call("POST", "/api/clinic/heartbeat", ""), 401},
      {"pharma user",
       call("GET", "/api/clinic/presence",
            app->users().findByEmail("rep.kumar@demo.halvora.in")->id),
       403},
      {"kiosk of another organisation",
       callAs("POST", "/api/clinic/kiosk-heartbeat", kioskBearer(otherOrgId),
              nlohmann::json{{"clinicId", clinicId}}.dump()),
       403},
      {"user token as kiosk token",
       callAs("POST", "/api/clinic/kiosk-heartbeat", bearer(doctorId),
              nlohmann::json{{"clinicId", clinicId}}.dump()),
       401},
      {"kiosk without clinic",
       callAs("POST", "/api/clinic/kiosk-heartbeat", kioskBearer(orgId), "{}"), 400},
  };
  for (auto& c : cases) {
    EXPECT_EQ(c.response.status, c.status) << c.what;
    // A refusal must also carry a text the client can show.
    EXPECT_TRUE(json(c.response)["error"].is_string()) << c.what;
  }
}

// Hub and kiosk listeners of both clinics are open before the first change, so that both the
// arrival in one clinic and the silence in the other can be checked.
TEST_F(PracticeRoutes, RegistrationSwitchIsPerDoctorAndAnnouncedToTheClinicOnly) {
  auto ours = hubListener(clinicId);
  auto theirs = hubListener(otherClinicId);
  auto ourKiosk = kioskListener(clinicId);
  auto theirKiosk = kioskListener(otherClinicId);

  EXPECT_EQ(json(call("GET", "/api/clinic/registration-status", doctorId)),
            (nlohmann::json{{"closed", false}}));
  auto closed = call("POST", "/api/clinic/registration-status", doctorId, R"({"closed":true})");
  ASSERT_EQ(closed.status, 200) << closed.body;
  EXPECT_EQ(json(closed), (nlohmann::json{{"closed", true}}));
  EXPECT_TRUE(json(call("GET", "/api/clinic/registration-status", doctorId))["closed"]);
  // A second doctor of the same clinic stays open, which shows that the switch belongs to the
  // doctor and not to the clinic.
  EXPECT_FALSE(json(call("GET", "/api/clinic/registration-status", doctor2Id))["closed"]);

  // Hub and kiosk must receive the same payload. Whole vectors are compared, so an event sent
  // twice would fail as well.
  nlohmann::json expected = {
      {"doctorId", doctorId}, {"doctorName", "Dr. Rohan Mehta"}, {"closed", true}};
  EXPECT_EQ(ours.payloadsOf("registrationStatusChanged"), std::vector<nlohmann::json>{expected});
  EXPECT_EQ(ourKiosk.payloadsOf("registrationStatusChanged"),
            std::vector<nlohmann::json>{expected});
  // events() instead of payloadsOf(), so that no event of any name may have reached the other
  // clinic.
  EXPECT_TRUE(theirs.events().empty());
  EXPECT_TRUE(theirKiosk.events().empty());

  call("POST", "/api/clinic/registration-status", doctorId, R"({"closed":false})");
  EXPECT_FALSE(json(call("GET", "/api/clinic/registration-status", doctorId))["closed"]);
  // back() is the reopening; the earlier closing is still in the record.
  EXPECT_EQ(ours.payloadsOf("registrationStatusChanged").back()["closed"], false);

  EXPECT_EQ(call("POST", "/api/clinic/registration-status", staffId, R"({"closed":true})").status,
            403);
  // The flag must be a JSON boolean: a string is refused, and so is a body without it.
  EXPECT_EQ(call("POST", "/api/clinic/registration-status", doctorId, R"({"closed":"yes"})").status,
            400);
  EXPECT_EQ(call("POST", "/api/clinic/registration-status", doctorId, R"({})").status, 400);
}

// Follows one message from the reply to the hub, then tries the limits of length and type.
TEST_F(PracticeRoutes, ChatMessagesAreStoredAndReachTheClinicButNotItsKiosk) {
  auto ours = hubListener(clinicId);
  auto theirs = hubListener(otherClinicId);
  auto kiosk = kioskListener(clinicId);
  auto sent =
      call("POST", "/api/chat/messages", doctorId, R"({"message":"  Bring patient file "})");
  ASSERT_EQ(sent.status, 201) << sent.body;
  auto m = json(sent);
  // Blanks at both ends are cut off, while those between the words stay.
  EXPECT_EQ(m["message"], "Bring patient file");
  EXPECT_EQ(m["senderId"], doctorId);
  EXPECT_EQ(m["senderName"], "Rohan Mehta");
  EXPECT_EQ(m["senderRole"], "doctor");
  // The sender counts as having seen the message from the start.
  EXPECT_EQ(m["seenBy"], nlohmann::json::array({doctorId}));
  // The fixture's clock in UTC with milliseconds, which are zero as no finer clock is set here.
  EXPECT_EQ(m["sentAt"], "2027-01-15T08:00:00.000Z");
  // The hub sends exactly what the sender got as a reply, so both sides hold the same record.
  EXPECT_EQ(ours.payloadsOf("chatMessage"), std::vector<nlohmann::json>{m});
  EXPECT_TRUE(theirs.events().empty());
  EXPECT_TRUE(kiosk.events().empty());

  // The limit is inclusive: 500 characters pass, 501 do not.
  std::string longest(500, 'a'), tooLong(501, 'a');
  EXPECT_EQ(call("POST", "/api/chat/messages", staffId, nlohmann::json{{"message", longest}}.dump())
                .status,
            201);
  // 500 characters of Devanagari are 1500 bytes and still fit.
  std::string hindi;
  // Each round adds one letter of three UTF-8 bytes. A limit counted in bytes would already refuse
  // the 167th letter.
  for (int i = 0; i < 500; ++i) hindi += "\xE0\xA4\x95";
  EXPECT_EQ(
      call("POST", "/api/chat/messages", staffId, nlohmann::json{{"message", hindi}}.dump()).status,
      201);
  // One character too many, nothing left after trimming, a number instead of text, and no message
  // at all.
  for (auto body : {nlohmann::json{{"message", tooLong}}, nlohmann::json{{"message", " \n "}},
                    nlohmann::json{{"message", 5}}, nlohmann::json::object()})
    EXPECT_EQ(call("POST", "/api/chat/messages", doctorId, body.dump()).status, 400) << body;
}

namespace {
// Keeps the order of the list, so comparing the result checks the sorting too.
std::vector<std::string> messageTexts(const nlohmann::json& list) {
  std::vector<std::string> out;
  for (const auto& m : list) out.push_back(m["message"].get<std::string>());
  return out;
}
}  // namespace

TEST_F(PracticeRoutes, ChatKeepsTheOrderOfMessagesWithinOneSecond) {
  // The messages are stamped .998, .999 and then 1.000 of the next second, so the order has to
  // hold across the change of second as well. The lambda captures ms by reference, so raising it
  // moves the App's clock.
  std::int64_t ms = clock * 1000 + 998;
  app->setMillisClock([&ms] { return ms; });
  for (auto text : {"one", "two", "three"}) {
    ASSERT_EQ(call("POST", "/api/chat/messages", doctorId, nlohmann::json{{"message", text}}.dump())
                  .status,
              201);
    ++ms;
  }
  auto all = json(call("GET", "/api/chat/messages?limit=100", staffId));
  EXPECT_EQ(messageTexts(all), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(all[0]["sentAt"], "2027-01-15T08:00:00.998Z");
  EXPECT_EQ(all[2]["sentAt"], "2027-01-15T08:00:01.000Z");
  // The newest two, still oldest first.
  EXPECT_EQ(messageTexts(json(call("GET", "/api/chat/messages?limit=2", staffId))),
            (std::vector<std::string>{"two", "three"}));
}

// A reader asks again from the time of the last message it has. That message comes back, but
// another one stamped in the same millisecond is not lost.
TEST_F(PracticeRoutes, ChatSinceIncludesMessagesStampedAtThatInstant) {
  // "before" is stamped .500, the next two .501, and "later" a second after them at 1.501.
  std::int64_t ms = clock * 1000 + 500;
  app->setMillisClock([&ms] { return ms; });
  call("POST", "/api/chat/messages", doctorId, R"({"message":"before"})");
  ++ms;
  // The reply is kept because its sentAt is the time the reader will ask from.
  auto seenLast = json(call("POST", "/api/chat/messages", doctorId, R"({"message":"first"})"));
  // Another message in the same millisecond as the one the reader already has.
  call("POST", "/api/chat/messages", staffId, R"({"message":"same instant"})");
  ms += 1000;
  call("POST", "/api/chat/messages", staffId, R"({"message":"later"})");

  auto since = seenLast["sentAt"].get<std::string>();
  auto page = call("GET", "/api/chat/messages?since=" + since + "&limit=50", doctorId);
  ASSERT_EQ(page.status, 200) << page.body;
  // The message at .500 is left out, and both from .501 are in. A strict comparison would drop
  // "same instant" for good.
  EXPECT_EQ(messageTexts(json(page)), (std::vector<std::string>{"first", "same instant", "later"}));
  // With since, the limit keeps the oldest messages from that time on, so a reader can page
  // forward; without since it keeps the newest.
  EXPECT_EQ(
      messageTexts(json(call("GET", "/api/chat/messages?since=" + since + "&limit=1", doctorId))),
      (std::vector<std::string>{"first"}));
  // A time in whole seconds, as another client may send it.
  EXPECT_EQ(json(call("GET", "/api/chat/messages?since=2027-01-15T08:00:01Z", doctorId)).size(),
            1u);
  // A word, a date without a time, a day that does not exist, and a fraction of one digit instead
  // of three.
  for (auto bad : {"yesterday", "2027-01-15", "2027-02-30T00:00:00Z", "2027-01-15T08:00:00.5Z"})
    EXPECT_EQ(call("GET", std::string("/api/chat/messages?since=") + bad, doctorId).status, 400)
        << bad;
  // A limit of zero or one that is not a number is refused; no default takes its place.
  EXPECT_EQ(call("GET", "/api/chat/messages?limit=0", doctorId).status, 400);
  EXPECT_EQ(call("GET", "/api/chat/messages?limit=x", doctorId).status, 400);
}

// Two messages from staff and one from the doctor set up the counts; then typing and seen events
// are followed, with listeners to show who hears them.
TEST_F(PracticeRoutes, ChatUnseenCountTypingAndSeenStayInTheClinic) {
  auto ours = hubListener(clinicId);
  auto theirs = hubListener(otherClinicId);
  auto kiosk = kioskListener(clinicId);
  auto a = json(call("POST", "/api/chat/messages", staffId, R"({"message":"a"})"));
  auto b = json(call("POST", "/api/chat/messages", staffId, R"({"message":"b"})"));
  call("POST", "/api/chat/messages", doctorId, R"({"message":"mine"})");
  // One's own messages do not count as unseen: the doctor has the two from staff, staff has the
  // doctor's one, and the other clinic has none.
  EXPECT_EQ(json(call("GET", "/api/chat/unseen-count", doctorId))["count"], 2);
  EXPECT_EQ(json(call("GET", "/api/chat/unseen-count", staffId))["count"], 1);
  EXPECT_EQ(json(call("GET", "/api/chat/unseen-count", otherDoctorId))["count"], 0);

  ASSERT_EQ(call("POST", "/api/chat/typing", doctorId, R"({"typing":true})").status, 200);
  EXPECT_EQ(ours.payloadsOf("chatTyping"),
            (std::vector<nlohmann::json>{{{"userId", doctorId},
                                          {"userName", "Rohan Mehta"},
                                          {"senderRole", "doctor"},
                                          {"typing", true}}}));
  EXPECT_EQ(call("POST", "/api/chat/typing", doctorId, R"({"typing":"yes"})").status, 400);

  // Another clinic's user cannot mark this clinic's messages.
  auto foreign = nlohmann::json{{"messageIds", {a["id"]}}}.dump();
  // The request is answered with 200 but must have no effect; the single chatSeen event and the
  // seenBy list below show that.
  ASSERT_EQ(call("POST", "/api/chat/seen", otherDoctorId, foreign).status, 200);
  auto body = nlohmann::json{{"messageIds", {a["id"], b["id"]}}}.dump();
  ASSERT_EQ(call("POST", "/api/chat/seen", doctorId, body).status, 200);
  // Repeating the call is allowed and changes nothing, so the check below still finds one chatSeen
  // event with both ids.
  ASSERT_EQ(call("POST", "/api/chat/seen", doctorId, body).status, 200);  // nothing new
  EXPECT_EQ(
      ours.payloadsOf("chatSeen"),
      (std::vector<nlohmann::json>{{{"userId", doctorId}, {"messageIds", {a["id"], b["id"]}}}}));
  EXPECT_EQ(json(call("GET", "/api/chat/unseen-count", doctorId))["count"], 0);
  auto stored = json(call("GET", "/api/chat/messages", staffId));
  // The sender comes first, then the reader, once despite the repeated call and without the other
  // clinic's doctor.
  EXPECT_EQ(stored[0]["seenBy"], nlohmann::json::array({staffId, doctorId}));
  // Message ids are strings; a number in the list makes the request invalid.
  EXPECT_EQ(call("POST", "/api/chat/seen", doctorId, R"({"messageIds":[1]})").status, 400);

  // Covers messages, typing and seen marks alike: neither the other clinic nor this clinic's own
  // kiosk heard anything.
  EXPECT_TRUE(theirs.events().empty());
  EXPECT_TRUE(kiosk.events().empty());
  EXPECT_EQ(call("GET", "/api/chat/messages", otherDoctorId).body, "[]");
}
