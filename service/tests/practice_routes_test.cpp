// Presence, the registration switch and the clinic chat through App::handle.
#include "practice_fixture.hpp"

using namespace halvora::service;
using namespace halvora::service::testing;

namespace {
using PracticeRoutes = PracticeFixture;
}

TEST_F(PracticeRoutes, PresenceFollowsHeartbeatsAndExpiresPerClinic) {
  EXPECT_EQ(json(call("GET", "/api/clinic/presence", doctorId)), nlohmann::json::array());
  ASSERT_EQ(call("POST", "/api/clinic/heartbeat", staffId).status, 200);
  clock += 10;
  ASSERT_EQ(call("POST", "/api/clinic/heartbeat", doctorId).status, 200);
  ASSERT_EQ(callAs("POST", "/api/clinic/kiosk-heartbeat", kioskBearer(orgId),
                   nlohmann::json{{"clinicId", clinicId}}.dump())
                .status,
            200);
  ASSERT_EQ(call("POST", "/api/clinic/heartbeat", otherDoctorId).status, 200);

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
  EXPECT_EQ(roles(doctorId), (std::vector<std::string>{"doctor:Rohan Mehta", "kiosk:Kiosk"}));
  call("POST", "/api/clinic/heartbeat", staffId);
  EXPECT_EQ(roles(doctorId).size(), 3u);
}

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
    EXPECT_TRUE(json(c.response)["error"].is_string()) << c.what;
  }
}

TEST_F(PracticeRoutes, RegistrationSwitchIsPerDoctorAndAnnouncedToTheClinicOnly) {
  auto ours = hubListener(clinicId);
  auto theirs = hubListener(otherClinicId);
  auto ourKiosk = kioskListener(orgId);
  auto theirKiosk = kioskListener(otherOrgId);

  EXPECT_EQ(json(call("GET", "/api/clinic/registration-status", doctorId)),
            (nlohmann::json{{"closed", false}}));
  auto closed = call("POST", "/api/clinic/registration-status", doctorId, R"({"closed":true})");
  ASSERT_EQ(closed.status, 200) << closed.body;
  EXPECT_EQ(json(closed), (nlohmann::json{{"closed", true}}));
  EXPECT_TRUE(json(call("GET", "/api/clinic/registration-status", doctorId))["closed"]);
  EXPECT_FALSE(json(call("GET", "/api/clinic/registration-status", doctor2Id))["closed"]);

  nlohmann::json expected = {
      {"doctorId", doctorId}, {"doctorName", "Dr. Rohan Mehta"}, {"closed", true}};
  EXPECT_EQ(ours.payloadsOf("registrationStatusChanged"), std::vector<nlohmann::json>{expected});
  EXPECT_EQ(ourKiosk.payloadsOf("registrationStatusChanged"),
            std::vector<nlohmann::json>{expected});
  EXPECT_TRUE(theirs.events().empty());
  EXPECT_TRUE(theirKiosk.events().empty());

  call("POST", "/api/clinic/registration-status", doctorId, R"({"closed":false})");
  EXPECT_FALSE(json(call("GET", "/api/clinic/registration-status", doctorId))["closed"]);
  EXPECT_EQ(ours.payloadsOf("registrationStatusChanged").back()["closed"], false);

  EXPECT_EQ(call("POST", "/api/clinic/registration-status", staffId, R"({"closed":true})").status,
            403);
  EXPECT_EQ(call("POST", "/api/clinic/registration-status", doctorId, R"({"closed":"yes"})").status,
            400);
  EXPECT_EQ(call("POST", "/api/clinic/registration-status", doctorId, R"({})").status, 400);
}

TEST_F(PracticeRoutes, ChatMessagesAreStoredAndReachTheClinicButNotItsKiosk) {
  auto ours = hubListener(clinicId);
  auto theirs = hubListener(otherClinicId);
  auto kiosk = kioskListener(orgId);
  auto sent =
      call("POST", "/api/chat/messages", doctorId, R"({"message":"  Bring patient file "})");
  ASSERT_EQ(sent.status, 201) << sent.body;
  auto m = json(sent);
  EXPECT_EQ(m["message"], "Bring patient file");
  EXPECT_EQ(m["senderId"], doctorId);
  EXPECT_EQ(m["senderName"], "Rohan Mehta");
  EXPECT_EQ(m["senderRole"], "doctor");
  EXPECT_EQ(m["seenBy"], nlohmann::json::array({doctorId}));
  EXPECT_EQ(m["sentAt"], "2027-01-15T08:00:00Z");
  EXPECT_EQ(ours.payloadsOf("chatMessage"), std::vector<nlohmann::json>{m});
  EXPECT_TRUE(theirs.events().empty());
  EXPECT_TRUE(kiosk.events().empty());

  std::string longest(500, 'a'), tooLong(501, 'a');
  EXPECT_EQ(call("POST", "/api/chat/messages", staffId, nlohmann::json{{"message", longest}}.dump())
                .status,
            201);
  // 500 characters of Devanagari are 1500 bytes and still fit.
  std::string hindi;
  for (int i = 0; i < 500; ++i) hindi += "\xE0\xA4\x95";
  EXPECT_EQ(
      call("POST", "/api/chat/messages", staffId, nlohmann::json{{"message", hindi}}.dump()).status,
      201);
  for (auto body : {nlohmann::json{{"message", tooLong}}, nlohmann::json{{"message", " \n "}},
                    nlohmann::json{{"message", 5}}, nlohmann::json::object()})
    EXPECT_EQ(call("POST", "/api/chat/messages", doctorId, body.dump()).status, 400) << body;
}
