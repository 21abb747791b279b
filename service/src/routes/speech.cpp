// The speech service's short-lived token for spoken queue calls.
//
//   GET /api/speech/token -> {token, region}                  (a signed-in clinic user)
//   GET /api/speech/kiosk-token?orgId= -> {token, region}     (the kiosk's bearer token)
// With a speech key and region configured, the token comes from the speech service's token
// endpoint: a POST carrying the key in Ocp-Apim-Subscription-Key, answered with the token as
// plain text. Without a key the answer is 503 at once, so the announcers speak through the
// system's voices without waiting; an endpoint that fails or is slow gives 502 within the
// time-out. Both routes share one token source. The key itself never leaves this
// file's request to the speech service: not in answers, not in the log.
#include <curl/curl.h>

#include <future>
#include <iostream>
#include <mutex>

#include "routes/kiosk_caller.hpp"
#include "routes/practice_caller.hpp"

namespace halvora::service {

namespace {

constexpr std::size_t kMaxTokenBytes = 16 * 1024;  // issued tokens are about 1 KiB

struct Issued {
  std::optional<std::string> token;
  std::string failure;  // why there is none, for the log
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* out = static_cast<std::string*>(user);
  if (out->size() + size * count > kMaxTokenBytes) return 0;  // aborts the transfer
  out->append(data, size * count);
  return size * count;
}

Issued requestToken(const std::string& url, const std::string& key, int timeoutMs) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return {std::nullopt, "cannot start a request"};
  std::string keyHeader = "Ocp-Apim-Subscription-Key: " + key;
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
      curl_slist_append(nullptr, keyHeader.c_str()), curl_slist_free_all);
  if (!headers) return {std::nullopt, "cannot start a request"};
  std::string body;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL,
                   1L);  // time-outs without signals: we are one of many threads
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, "");
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, 0L);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  if (auto rc = curl_easy_perform(c); rc != CURLE_OK) return {std::nullopt, curl_easy_strerror(rc)};
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200)
    return {std::nullopt, "the endpoint answered status " + std::to_string(status)};
  auto begin = body.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return {std::nullopt, "the endpoint answered no token"};
  body = body.substr(begin, body.find_last_not_of(" \t\r\n") - begin + 1);
  for (unsigned char ch : body)
    if (ch <= ' ' || ch >= 0x7f) return {std::nullopt, "the endpoint answered something else"};
  return {std::move(body), {}};
}

// Callers that arrive while a request is under way share its answer, so the speech service sees
// one request at a time. Each caller holds a handler thread while it waits (at most the
// time-out); to keep the service answering everything else when the endpoint hangs, callers
// beyond all threads but one are turned away at once.
class TokenSource {
 public:
  explicit TokenSource(const Settings& s)
      : url_(s.speechTokenUrl),
        key_(*s.speechKey),
        timeoutMs_(s.speechTimeoutMs),
        maxCallers_(std::max(1, s.threads - 1)) {
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    for (auto at = url_.find("{region}"); at != std::string::npos; at = url_.find("{region}"))
      url_.replace(at, 8, *s.speechRegion);
  }

  std::string token() {
    std::shared_future<Issued> answer;
    std::optional<std::promise<Issued>> own;
    {
      std::lock_guard lock(mutex_);
      if (callers_ >= maxCallers_) throw ApiError{503, "Speech service is busy", "SPEECH_BUSY", {}};
      ++callers_;
      if (!inFlight_.valid()) {
        own.emplace();
        inFlight_ = own->get_future().share();
      }
      answer = inFlight_;
    }
    // However this call ends it leaves the count, and the caller that asked frees the slot.
    struct Leave {
      TokenSource& source;
      bool asked;
      ~Leave() {
        std::lock_guard lock(source.mutex_);
        --source.callers_;
        if (asked) source.inFlight_ = {};
      }
    } leave{*this, own.has_value()};
    if (own) own->set_value(fetch());
    const Issued& issued = answer.get();
    if (!issued.token)
      throw ApiError{502, "The speech service could not issue a token", "SPEECH_TOKEN_FAILED", {}};
    return *issued.token;
  }

 private:
  Issued fetch() const {
    Issued issued;
    try {
      issued = requestToken(url_, key_, timeoutMs_);
    } catch (const std::exception& e) {
      issued.failure = e.what();
    }
    if (!issued.token)
      std::cerr << "halvora-service: the speech service issued no token: " << issued.failure
                << "\n";
    return issued;
  }

  std::string url_;
  std::string key_;
  int timeoutMs_;
  int maxCallers_;
  std::mutex mutex_;
  std::shared_future<Issued> inFlight_;
  int callers_ = 0;
};

}  // namespace

void registerSpeechRoutes(App& app) {
  std::shared_ptr<TokenSource> source;
  if (app.settings().speechKey && app.settings().speechRegion)
    source = std::make_shared<TokenSource>(app.settings());
  auto answer = [&app, source] {
    if (!source)
      throw ApiError{503, "Speech service is not configured", "SPEECH_NOT_CONFIGURED", {}};
    auto r =
        Response::json(200, {{"token", source->token()}, {"region", *app.settings().speechRegion}});
    r.setHeader("Cache-Control", "no-store");
    return r;
  };
  app.router().add("GET", "/api/speech/token", [&app, answer](Request& req) {
    requirePracticeCaller(app, req);
    return answer();
  });
  // The waiting-room kiosk holds no user session; its kiosk token stands in, and only for the
  // organisation it was issued for. A kiosk opened by QR code on a patient's phone has none.
  app.router().add("GET", "/api/speech/kiosk-token", [&app, answer](Request& req) {
    auto orgId = req.queryValue("orgId");
    if (!orgId || orgId->empty()) throw ApiError{400, "orgId is required", "VALIDATION_ERROR", {}};
    auto token = bearerToken(req);
    auto kiosk = token ? kioskTokenIdentity(app, *token) : std::nullopt;
    if (!kiosk) throw ApiError{401, "Invalid or expired kiosk token", "UNAUTHORIZED", {}};
    if (kiosk->orgId != *orgId)
      throw ApiError{403, "Kiosk not authorized for this organization", "FORBIDDEN", {}};
    return answer();
  });
}

}  // namespace halvora::service
