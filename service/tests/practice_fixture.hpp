// An App with the demo clinic, a second clinic, bearer tokens for their users, and recorders
// for what the hub and the kiosk streams of each clinic receive.
#pragma once

#include <gtest/gtest.h>

#include "app.hpp"
#include "crypto/passwords.hpp"
#include "realtime/signalr.hpp"
#include "seed.hpp"
#include "test_support.hpp"

namespace halvora::service::testing {

// Keeps every string in the order it was sent and ignores close(), so what was heard stays
// readable afterwards.
struct RecordingSink : StreamSink {
  std::vector<std::string> sent;
  void send(std::string data) override { sent.push_back(std::move(data)); }
  void close() override {}
};

// What one hub connection or kiosk stream heard, as {event, payload} pairs.
struct Listener {
  // Shared with the session, which gets the sink in onOpen. A Listener returned by value therefore
  // goes on seeing new frames.
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  std::shared_ptr<StreamSession> session;
  bool kiosk = false;

  // Decodes all recorded frames on each call. Hub frames are JSON up to the 0x1e separator, and
  // only SignalR invocations, type 1, are kept, with their first argument as payload; unparsable
  // frames are skipped.
  std::vector<std::pair<std::string, nlohmann::json>> events() const {
    std::vector<std::pair<std::string, nlohmann::json>> out;
    for (const auto& frame : sink->sent) {
      if (kiosk) {
        // Both markers are seven characters long, newline included. In "event: x\ndata: {}\n" e is
        // 0 and d is 8, so the name is the one character at 7 and the data runs from 15 up to the
        // newline at 17. Frames that lack either marker are skipped.
        auto e = frame.find("event: "), d = frame.find("\ndata: ");
        if (e == std::string::npos || d == std::string::npos) continue;
        auto end = frame.find('\n', d + 7);
        out.emplace_back(frame.substr(e + 7, d - e - 7),
                         nlohmann::json::parse(frame.substr(d + 7, end - d - 7)));
      } else {
        auto j = nlohmann::json::parse(frame.substr(0, frame.find('\x1e')), nullptr, false);
        if (j.is_object() && j.value("type", 0) == 1)
          out.emplace_back(j["target"].get<std::string>(), j["arguments"][0]);
      }
    }
    return out;
  }
  // Payloads come in the order they were sent; an event never heard gives an empty vector.
  std::vector<nlohmann::json> payloadsOf(const std::string& event) const {
    std::vector<nlohmann::json> out;
    for (auto& [name, payload] : events())
      if (name == event) out.push_back(payload);
    return out;
  }
};

// Each test gets its own directory, database and App, so nothing carries over between tests.
struct PracticeFixture : ::testing::Test {
  TempDir dir;
  std::int64_t clock = 1'800'000'000;  // 2027-01-15, 08:00 UTC
  std::unique_ptr<App> app;
  std::string clinicId, orgId, otherClinicId, otherOrgId;
  std::string doctorId, doctor2Id, staffId, adminId, otherDoctorId;

  // Settings a test needs beyond the defaults, applied before the App is built.
  virtual void configure(Settings&) {}

  // configure() runs after the defaults, so a test can override them, and before the App is built
  // from them. Seeding has to precede the lookups by e-mail.
  void SetUp() override {
    Settings s;
    s.dataDir = dir.path;
    s.tokenLifetime = 3600;
    configure(s);
    app = std::make_unique<App>(s, Database::open(dir.path / "db", serviceMigrations()),
                                "0123456789abcdef0123456789abcdef", 5080);
    // The App reads the member on each call, so a test moves time by adding to clock.
    app->setClock([this] { return clock; });
    seedDemo(app->users(), s.demoPassword, s.timeZone);
    auto doctor = *app->users().findByEmail("dr.mehta@demo.halvora.in");
    doctorId = doctor.id;
    clinicId = *doctor.clinicId;
    orgId = *doctor.orgId;
    doctor2Id = app->users().findByEmail("dr.iyer@demo.halvora.in")->id;
    staffId = app->users().findByEmail("staff@demo.halvora.in")->id;
    adminId = app->users().findByEmail("admin@demo.halvora.in")->id;
    // The second tenant, which tests use to show that data and events stay within a clinic.
    otherOrgId = app->users().createOrganisation("Sahyadri Clinic", "Nashik", "Maharashtra");
    otherClinicId = app->users().createClinic(otherOrgId, "Sahyadri Clinic", "Nashik",
                                              "Maharashtra", s.timeZone);
    otherDoctorId =
        app->users().createUser(NewUser{"Kiran Desai", "kiran@sahyadri.in", std::nullopt, "doctor",
                                        "x", otherClinicId, otherOrgId, std::nullopt, false, true});
  }

  // Signed at the current test time for an hour. As call() makes a new one for each request,
  // moving the clock does not expire it.
  std::string bearer(const std::string& userId) {
    return "Bearer " +
           app->signer().issue({{"sub", userId}}, kAudienceApi, std::chrono::seconds(3600), clock);
  }
  // The organisation is the caller's choice while the subject stays the demo administrator, so a
  // token for another organisation can be made too.
  std::string kioskBearer(const std::string& org) {
    return "Bearer " + app->signer().issue({{"sub", adminId}, {"orgId", org}}, kAudienceKiosk,
                                           std::chrono::seconds(3600), clock);
  }

  // An empty userId sends no authorization at all, and an empty body no content type. The query
  // string is split off the path here.
  Response call(const std::string& method, const std::string& path, const std::string& userId,
                const std::string& body = "") {
    Request r;
    r.method = method;
    r.target = path;
    parseTarget(path, r.path, r.query);
    r.body = body;
    if (!userId.empty()) r.headers = {{"authorization", bearer(userId)}};
    if (!body.empty()) r.headers.emplace_back("content-type", "application/json");
    return app->handle(r);
  }
  // Takes the authorization header as it is, for kiosk tokens or one from a real sign-in. A query
  // string in the path is not split off.
  Response callAs(const std::string& method, const std::string& path,
                  const std::string& authorization, const std::string& body = "") {
    Request r;
    r.method = method;
    r.path = path;
    r.body = body;
    r.headers = {{"authorization", authorization}};
    if (!body.empty()) r.headers.emplace_back("content-type", "application/json");
    return app->handle(r);
  }
  static nlohmann::json json(const Response& r) { return nlohmann::json::parse(r.body); }

  // A hub connection of the given clinic's group, handshake done.
  Listener hubListener(const std::string& clinic) {
    Listener l;
    // Gives each connection an id of its own, even when one test opens several.
    static int n = 0;
    l.session = app->hub().openSession("test-" + std::to_string(++n), {"clinic:" + clinic});
    l.session->onOpen(l.sink);
    // SignalR expects this handshake, ended by the 0x1e separator, before anything else on the
    // connection.
    l.session->onMessage(std::string(R"({"protocol":"json","version":1})") + '\x1e');
    // Drops what opening and the handshake produced, so a test sees only what its own actions
    // cause.
    l.sink->sent.clear();
    return l;
  }
  // A kiosk stream needs no handshake; whatever opening it sent is dropped here too.
  Listener kioskListener(const std::string& clinic) {
    Listener l;
    l.kiosk = true;
    l.session = app->kiosks().open(clinic);
    l.session->onOpen(l.sink);
    l.sink->sent.clear();
    return l;
  }
};

}  // namespace halvora::service::testing
