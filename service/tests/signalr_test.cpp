/*
 * Drives the realtime hub without sockets: a fake sink records the frames a session sends, and the
 * tests play the client by calling onOpen, onMessage and onClose. A session gets group events only
 * after its handshake record has been answered, and it stops counting as a connection once it
 * closes or fails. The hub also passes some clinic events on to the kiosk streams it was built
 * with, so the fixture holds both.
 */
#include "realtime/signalr.hpp"

#include <gtest/gtest.h>

#include "realtime/event_stream.hpp"
#include "realtime/hub.hpp"

using namespace halvora::service;

namespace {
// Keeps the frames in the order sent. Closing only sets a flag, so a frame sent after the close
// would still be recorded and noticed.
struct FakeSink : StreamSink {
  std::vector<std::string> sent;
  bool closed = false;
  void send(std::string data) override { sent.push_back(std::move(data)); }
  void close() override { closed = true; }
};

// Adds the byte 0x1e, which ends a record in the SignalR JSON protocol; without it the session
// would go on waiting for the rest.
std::string rec(const std::string& json) { return json + '\x1e'; }

// kiosks must be declared before hub, because members are built in declaration order and hub is
// constructed from it.
struct HubFixture : ::testing::Test {
  KioskStreams kiosks;
  Hub hub{kiosks};

  // Opens a session and completes the handshake, so the returned sink already holds the answer to
  // it; callers clear the sink to count later frames only. The session is kept in the fixture,
  // where the newest one is sessions.back().
  std::shared_ptr<FakeSink> connect(const std::string& id, std::vector<std::string> groups) {
    auto sink = std::make_shared<FakeSink>();
    auto session = hub.openSession(id, std::move(groups));
    session->onOpen(sink);
    session->onMessage(rec(R"({"protocol":"json","version":1})"));
    sessions.push_back(session);
    return sink;
  }
  std::vector<std::shared_ptr<StreamSession>> sessions;
};
}  // namespace

TEST(SignalR, RecordsSplitAtSeparatorsAndKeepTheTail) {
  // Two whole records and the start of a third: the whole ones come back without their separator,
  // and the rest stays in the buffer until more input arrives.
  std::string buffer = "{\"a\":1}\x1e{\"b\":2}\x1e{\"c\"";
  auto records = takeRecords(buffer);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1], "{\"b\":2}");
  EXPECT_EQ(buffer, "{\"c\"");
}

TEST_F(HubFixture, HandshakeIsAnsweredAndOnlyThenEventsFlow) {
  auto sink = std::make_shared<FakeSink>();
  auto session = hub.openSession("x", {"clinic:c1"});
  session->onOpen(sink);
  // This event is dropped, not queued: after the handshake the first frame is the {} answer and
  // the second carries n 2.
  hub.publish("clinic:c1", "queueUpdated", {{"n", 1}});
  EXPECT_TRUE(sink->sent.empty()) << "no events before the handshake";
  // The handshake may arrive in pieces.
  session->onMessage(R"({"protocol":"js)");
  session->onMessage(rec(R"(on","version":1})"));
  ASSERT_EQ(sink->sent.size(), 1u);
  EXPECT_EQ(sink->sent[0], rec("{}"));
  hub.publish("clinic:c1", "queueUpdated", {{"n", 2}});
  ASSERT_EQ(sink->sent.size(), 2u);
  // nlohmann::json writes object keys in sorted order, which is why "arguments" comes first and
  // the text can be compared exactly.
  EXPECT_EQ(sink->sent[1], rec(R"({"arguments":[{"n":2}],"target":"queueUpdated","type":1})"));
  session->onClose();
  EXPECT_EQ(hub.connectionCount(), 0u);
}

TEST_F(HubFixture, BadHandshakesAreRefused) {
  // A wrong protocol, a wrong version, text that is not JSON, and a missing version. Each gets
  // exactly one record, holding an error, and a closed sink.
  for (const char* h :
       {R"({"protocol":"messagepack","version":1})", R"({"protocol":"json","version":2})",
        "not json", R"({"protocol":"json"})"}) {
    auto sink = std::make_shared<FakeSink>();
    auto session = hub.openSession("x", {"clinic:c1"});
    session->onOpen(sink);
    session->onMessage(rec(h));
    ASSERT_EQ(sink->sent.size(), 1u) << h;
    EXPECT_NE(sink->sent[0].find("\"error\""), std::string::npos) << h;
    EXPECT_TRUE(sink->closed) << h;
  }
  // onClose was not called here; a refused session must not stay counted without it.
  EXPECT_EQ(hub.connectionCount(), 0u);
}

TEST_F(HubFixture, ClientMessagesAfterHandshake) {
  auto sink = connect("a", {"clinic:c1"});
  sink->sent.clear();
  auto& session = sessions.back();
  session->onMessage(rec(R"({"type":6})"));
  EXPECT_TRUE(sink->sent.empty()) << "pings need no answer";
  // An invocation that carries an id is answered with a completion, type 3, for the same id, so
  // the client's pending call ends with an error instead of waiting.
  session->onMessage(rec(R"({"type":1,"invocationId":"7","target":"Send","arguments":[]})"));
  ASSERT_EQ(sink->sent.size(), 1u);
  // The last byte is the record separator, which the JSON parser would reject.
  auto completion = nlohmann::json::parse(sink->sent[0].substr(0, sink->sent[0].size() - 1));
  EXPECT_EQ(completion["type"], 3);
  EXPECT_EQ(completion["invocationId"], "7");
  EXPECT_TRUE(completion.contains("error"));
  // Type 7 is the protocol's close message. keepAlive returns the ping record and can still be
  // asked for it after the close.
  session->onMessage(rec(R"({"type":7})"));
  EXPECT_TRUE(sink->closed);
  EXPECT_EQ(session->keepAlive(), rec(R"({"type":6})"));
}

TEST_F(HubFixture, GroupsKeepClinicsApartAndKiosksOfTheClinicHearThem) {
  auto one = connect("a", hubGroupsFor("u1", std::string("c1"), std::string("o1")));
  auto two = connect("b", hubGroupsFor("u2", std::string("c2"), std::string("o2")));
  auto orgOnly = connect("c", hubGroupsFor("u3", std::nullopt, std::string("o1")));
  auto kioskSink = std::make_shared<FakeSink>();
  auto kiosk = kiosks.open("c1");
  kiosk->onOpen(kioskSink);
  // Removes the handshake answers and anything the kiosk stream sent on opening, so that the
  // counts below are of published events alone.
  for (auto* s : {one.get(), two.get(), orgOnly.get()}) s->sent.clear();
  kioskSink->sent.clear();

  hub.publish("clinic:c1", "patientCalled", {{"tokenNumber", 14}});
  EXPECT_EQ(one->sent.size(), 1u);
  EXPECT_TRUE(two->sent.empty());
  EXPECT_TRUE(orgOnly->sent.empty());
  ASSERT_EQ(kioskSink->sent.size(), 1u);
  // rfind at position 0 is a prefix test: the frame must begin with this text, while the number
  // after "id: " is left open.
  EXPECT_EQ(kioskSink->sent[0].rfind("event: patientCalled\ndata: {\"tokenNumber\":14}\nid: ", 0),
            0u);

  hub.publish("org:o1", "clinicUpdated", {{"name", "x"}});
  EXPECT_EQ(orgOnly->sent.size(), 1u);
  EXPECT_EQ(kioskSink->sent.size(), 1u) << "a waiting room shows its clinic, not the organisation";

  hub.publish("clinic:c3", "queueUpdated", nlohmann::json::array());
  EXPECT_EQ(kioskSink->sent.size(), 1u) << "another clinic's kiosk hears nothing";

  // The first user now stands at 2, patientCalled and chatMessage. The organisation's
  // clinicUpdated did not reach them although o1 is their organisation: having a clinic, they hear
  // the clinic's group instead.
  hub.publish("clinic:c1", "chatMessage", {{"message", "Bring patient file"}});
  EXPECT_EQ(one->sent.size(), 2u);
  EXPECT_EQ(kioskSink->sent.size(), 1u) << "the waiting-room screen never sees the clinic chat";
  kiosk->onClose();
  EXPECT_EQ(kiosks.count(), 0u);
}

TEST_F(HubFixture, NegotiatedTokensAreSingleUse) {
  // A claim returns the connection id and uses the token up, so a second claim fails just as an
  // unknown token does.
  auto n = hub.negotiate({"clinic:c1"});
  auto claimed = hub.claim(n.connectionToken);
  ASSERT_TRUE(claimed);
  EXPECT_EQ(claimed->first, n.connectionId);
  EXPECT_FALSE(hub.claim(n.connectionToken));
  EXPECT_FALSE(hub.claim("made-up"));
}

TEST(EventStream, EventsAreSingleLineFrames) {
  // A line break in the event name would end the event line early, so it is removed; the one in
  // the data survives as a JSON escape.
  auto frame = formatStreamEvent("queue\nUpdated", {{"text", "a\nb"}}, 3);
  EXPECT_EQ(frame, "event: queueUpdated\ndata: {\"text\":\"a\\nb\"}\nid: 3\n\n");
}

// Each row is a record a broken or hostile client might send after a good handshake. Every one
// must end the connection with a SignalR close that names the fault, and the connection must
// leave its groups at once (not only when the socket is torn down).
TEST_F(HubFixture, MalformedRecordsCloseTheConnectionAndLeaveEveryGroup) {
  // Nested past the depth request bodies may have: refused before it is parsed.
  const std::string deep = R"({"type":1,"target":"Send","arguments":)" + std::string(40, '[') +
                           std::string(40, ']') + "}";
  // Besides the deep nesting, the rows hold fields of the wrong type, a missing type, JSON that is
  // not an object, and an object cut short.
  const std::string cases[] = {
      deep,
      R"({"type":1,"invocationId":"1","target":5})",
      R"({"type":4,"invocationId":"2","target":null})",
      R"({"type":1,"invocationId":1,"target":"Send"})",
      R"({"type":1,"invocationId":"3","target":"Send","arguments":5})",
      R"({"type":"1"})",
      R"({"type":1.5})",
      R"({})",
      R"([1,2])",
      R"("text")",
      "{\"type\":1,",
  };
  for (const auto& record : cases) {
    // Each record needs a new session, since the one before it has been closed.
    auto sink = connect("bad", {"clinic:c1", "user:u1"});
    auto session = sessions.back();
    sink->sent.clear();
    EXPECT_NO_THROW(session->onMessage(rec(record))) << record;
    ASSERT_EQ(sink->sent.size(), 1u) << record;
    auto close = nlohmann::json::parse(sink->sent[0].substr(0, sink->sent[0].size() - 1));
    EXPECT_EQ(close["type"], 7) << record;
    EXPECT_TRUE(close["error"].is_string()) << record;
    EXPECT_TRUE(sink->closed) << record;
    EXPECT_EQ(hub.connectionCount(), 0u) << record;
    hub.publish("clinic:c1", "queueUpdated", {{"n", 1}});
    EXPECT_EQ(sink->sent.size(), 1u) << "a failed connection hears nothing more: " << record;
    session->onClose();  // the network layer's close path still runs and must be harmless
  }
}
