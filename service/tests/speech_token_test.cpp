// GET /api/speech/token against a stand-in for the speech service's token endpoint.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

#include "practice_fixture.hpp"

using namespace halvora::service;
using namespace halvora::service::testing;

namespace {

// The tests search responses and log text for this key; it should turn up only in the request to
// the endpoint.
const std::string kKey = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

// A token endpoint on a loopback port: records each request (head only) and answers with the
// status and body set, after the delay set.
class TokenEndpoint {
 public:
  // The port in addr is left at 0, so the system picks a free one and getsockname reads it back.
  // The socket listens before the thread starts, so a request made right after construction waits
  // in the backlog instead of being refused.
  TokenEndpoint() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(fd_, 16) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len))
      throw std::runtime_error("cannot open the stand-in endpoint");
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // The order matters. The flag ends serve and cuts pending delays short; serve is joined first so
  // that nothing more is added to answering_; then the answer threads are joined, and the
  // listening socket is closed once no thread polls it.
  ~TokenEndpoint() {
    stop_ = true;
    thread_.join();
    for (auto& t : answering_) t.join();
    ::close(fd_);
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Takes effect for requests whose head has not been recorded yet: answer copies the three values
  // under the lock, so a request already in its delay keeps its old answer.
  void answerWith(int status, std::string body, std::chrono::milliseconds delay = {}) {
    std::lock_guard lock(mutex_);
    status_ = status;
    body_ = std::move(body);
    delay_ = delay;
  }
  // Returns a copy made under the lock, since an answer thread may be adding to the list.
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  // The 20 ms poll limit lets the loop notice stop_ even when no client connects. Each connection
  // gets its own thread, so a delayed answer does not hold up the next request.
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c >= 0) answering_.emplace_back([this, c] { answer(c); });
    }
  }
  void answer(int c) {
    std::string head;
    char buf[4096];
    // Reads up to the blank line that ends the head. A client that stays silent for a second or
    // closes early ends the loop too, and what has arrived is still recorded.
    while (head.find("\r\n\r\n") == std::string::npos) {
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 1000) <= 0) break;
      auto n = ::read(c, buf, sizeof buf);
      if (n <= 0) break;
      head.append(buf, static_cast<std::size_t>(n));
    }
    int status;
    std::string body;
    std::chrono::milliseconds delay;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(head);
      status = status_;
      body = body_;
      delay = delay_;
    }
    // Waits in 10 ms steps and outside the lock, so requests and answerWith work during the delay
    // and the destructor need not sit it out.
    for (auto until = std::chrono::steady_clock::now() + delay;
         !stop_ && std::chrono::steady_clock::now() < until;)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto out = "HTTP/1.1 " + std::to_string(status) +
               " Answer\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    // The service may have given up waiting: no SIGPIPE for the closed connection.
    [[maybe_unused]] auto sent = ::send(c, out.data(), out.size(), MSG_NOSIGNAL);
    ::close(c);
  }

  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  // Filled by the serve thread alone and read by the destructor after that thread is joined, so it
  // needs no lock.
  std::vector<std::thread> answering_;
  std::atomic<bool> stop_ = false;
  mutable std::mutex mutex_;
  int status_ = 200;
  std::string body_ = "issued-token";
  std::chrono::milliseconds delay_{0};
  std::vector<std::string> requests_;
};

// What the service writes to its log while it lives.
struct LogCapture {
  std::ostringstream text;
  // Must be declared after text, whose buffer it installs. It keeps the previous buffer, which the
  // destructor puts back before text is destroyed; otherwise cerr would write to a dead buffer.
  std::streambuf* saved = std::cerr.rdbuf(text.rdbuf());
  ~LogCapture() { std::cerr.rdbuf(saved); }
};

// tolower is undefined for negative values, hence the cast to unsigned char first.
std::string lower(std::string s) {
  for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

// Joins body and headers, so one search for the key covers both.
std::string everythingSent(const Response& r) {
  std::string all = r.body;
  for (const auto& [name, value] : r.headers) all += name + ": " + value + "\n";
  return all;
}

struct SpeechNotConfigured : PracticeFixture {};

struct SpeechToken : PracticeFixture {
  TokenEndpoint endpoint;
  // {region} is left for the service to fill in; the first test below sees the request arrive
  // under /centralindia/. The 400 ms timeout has to stay above the 300 ms delay of the shared
  // request and below the 1500 ms of the slow case.
  void configure(Settings& s) override {
    s.speechKey = kKey;
    s.speechRegion = "centralindia";
    s.speechTokenUrl = endpoint.url("/{region}/sts/v1.0/issueToken");
    s.speechTimeoutMs = 400;
  }
  Response tokenCall() { return call("GET", "/api/speech/token", staffId); }
};

// Keeps the key, region and timeout of SpeechToken and changes only the URL, so the failure comes
// from the connection.
struct SpeechEndpointDown : SpeechToken {
  void configure(Settings& s) override {
    SpeechToken::configure(s);
    s.speechTokenUrl = "http://127.0.0.1:1/sts/v1.0/issueToken";  // nothing listens on port 1
  }
};

}  // namespace

TEST_F(SpeechNotConfigured, AnswersAtOnceSoTheFrontDeskSpeaksWithTheSystemVoices) {
  auto r = call("GET", "/api/speech/token", staffId);
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(json(r)["code"], "SPEECH_NOT_CONFIGURED");
  EXPECT_EQ(json(r)["error"], "Speech service is not configured");
  // A call without a user gets 401 rather than 503, so the login is checked before the
  // configuration.
  EXPECT_EQ(call("GET", "/api/speech/token", "").status, 401);
}

TEST_F(SpeechToken, HandsOutTheIssuedTokenWithTheRegion) {
  LogCapture log;
  auto r = tokenCall();
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(json(r), (nlohmann::json{{"token", "issued-token"}, {"region", "centralindia"}}));
  EXPECT_EQ(r.header("Cache-Control"), "no-store");
  EXPECT_EQ(everythingSent(r).find(kKey), std::string::npos);

  auto seen = endpoint.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].rfind("POST /centralindia/sts/v1.0/issueToken HTTP/1.1\r\n", 0), 0u) << seen[0];
  // Header names may come in either case, so the head is lowered before the search; kKey has no
  // capitals and still matches.
  EXPECT_NE(lower(seen[0]).find("ocp-apim-subscription-key: " + kKey), std::string::npos);
  EXPECT_EQ(log.text.str(), "");

  // The blank before the token and the line end after it must be trimmed.
  endpoint.answerWith(200, " second-token\r\n");
  EXPECT_EQ(json(tokenCall())["token"], "second-token") << "every call asks afresh";
}

TEST_F(SpeechToken, AFailingOrSlowEndpointGives502AndTheKeyStaysSecret) {
  struct Case {
    const char* what;
    int status;
    std::string body;
    std::chrono::milliseconds delay;
  };
  // The first row puts the key into the endpoint's own error text, which must reach neither the
  // client nor the log. Status 200 is not enough either: a blank body and an HTML page both count
  // as no token.
  const Case cases[] = {
      {"key refused",
       401,
       R"({"error":{"message":"Access denied due to invalid key )" + kKey + "\"}}",
       {}},
      {"endpoint broken", 500, "", {}},
      {"no token", 200, " \r\n", {}},
      {"not a token", 200, "<html>sign in</html>", {}},
      {"too slow", 200, "late-token", std::chrono::milliseconds(1500)},
  };
  for (const auto& c : cases) {
    endpoint.answerWith(c.status, c.body, c.delay);
    // Each row gets a new capture, so the message logged for one case cannot satisfy the next.
    LogCapture log;
    auto r = tokenCall();
    EXPECT_EQ(r.status, 502) << c.what;
    EXPECT_EQ(json(r)["code"], "SPEECH_TOKEN_FAILED") << c.what;
    EXPECT_EQ(everythingSent(r).find(kKey), std::string::npos) << c.what;
    EXPECT_NE(log.text.str().find("issued no token"), std::string::npos) << c.what;
    EXPECT_EQ(log.text.str().find(kKey), std::string::npos) << c.what;
  }
  // The slow answer may still be waiting in its thread, but with its own copies of status and
  // body, so this call sees the new values.
  endpoint.answerWith(200, "fresh-token");
  EXPECT_EQ(tokenCall().status, 200) << "a failure is not remembered";
}

TEST_F(SpeechEndpointDown, Gives502) {
  LogCapture log;
  auto r = tokenCall();
  EXPECT_EQ(r.status, 502);
  EXPECT_EQ(json(r)["error"], "The speech service could not issue a token");
  EXPECT_EQ(log.text.str().find(kKey), std::string::npos);
}

TEST_F(SpeechToken, CallersDuringARequestShareItsAnswer) {
  // The delay keeps the first request open while the other two callers arrive. A caller that came
  // after the answer would cause a second request, and the count at the end would be 2.
  endpoint.answerWith(200, "shared-token", std::chrono::milliseconds(300));
  std::vector<Response> answers(3);
  std::vector<std::thread> callers;
  // Each thread writes its own element of a vector that is already at full size, so no lock is
  // needed and no element moves.
  for (auto& a : answers) callers.emplace_back([&] { a = tokenCall(); });
  for (auto& t : callers) t.join();
  for (const auto& a : answers) {
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(json(a)["token"], "shared-token");
  }
  EXPECT_EQ(endpoint.requests().size(), 1u);
}

namespace {
// Calls App::handle directly with a ready-made authorization value, so forged and kiosk tokens can
// be sent; an empty value leaves the header out.
Response kioskTokenCall(App& app, const std::string& query, const std::string& authorization) {
  Request r;
  r.method = "GET";
  r.target = "/api/speech/kiosk-token" + query;
  parseTarget(r.target, r.path, r.query);
  if (!authorization.empty()) r.headers = {{"authorization", authorization}};
  return app.handle(r);
}
}  // namespace

TEST_F(SpeechToken, TheKioskGetsATokenOnlyWithAKioskTokenOfTheSameOrganisation) {
  const std::string ours = "?orgId=" + orgId;
  struct Case {
    const char* what;
    std::string query;
    std::string authorization;
    int status;
  };
  // The statuses tell the refusals apart: 401 when the bearer itself is not accepted, 403 when it
  // is accepted but does not fit the organisation asked for, and 400 when the query names none.
  const Case cases[] = {
      {"no token at all", ours, "", 401},
      {"a forged token", ours, "Bearer not-a-token", 401},
      {"a kiosk token naming an organisation its user is not in", ours, kioskBearer(otherOrgId),
       401},
      {"our kiosk asking for another organisation", "?orgId=" + otherOrgId, kioskBearer(orgId),
       403},
      {"a signed-in user of another organisation", ours, bearer(otherDoctorId), 403},
      {"no organisation named", "", kioskBearer(orgId), 400},
  };
  for (const auto& c : cases) {
    auto answer = kioskTokenCall(*app, c.query, c.authorization);
    EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body;
    EXPECT_TRUE(json(answer)["error"].is_string()) << c.what;
  }
  // Has to stand before the successful call below, which adds a request to the list.
  EXPECT_TRUE(endpoint.requests().empty()) << "nothing was asked of the speech service";

  auto answer = kioskTokenCall(*app, ours, kioskBearer(orgId));
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(json(answer), (nlohmann::json{{"token", "issued-token"}, {"region", "centralindia"}}));
  EXPECT_EQ(answer.header("Cache-Control"), "no-store");
  EXPECT_EQ(everythingSent(answer).find(kKey), std::string::npos);
}

// The same query and kiosk token succeed in the test above, so the 503 comes from the missing
// configuration.
TEST_F(SpeechNotConfigured, TheKioskIsToldAtOnceToo) {
  EXPECT_EQ(kioskTokenCall(*app, "?orgId=" + orgId, kioskBearer(orgId)).status, 503);
}
