// The clinic chat between doctors and the front desk of one clinic.
//
//   GET  /api/chat/messages [since, limit]   -> messages in the order sent
//   POST /api/chat/messages {message}        -> the stored message; "chatMessage"
//   GET  /api/chat/unseen-count              -> {count}
//   POST /api/chat/typing {typing}           -> {ok}; "chatTyping"
//   POST /api/chat/seen {messageIds}         -> {ok}; "chatSeen"
//
// Events go to the clinic's hub group only: the kiosk streams never carry the chat.
#include "http/json_body.hpp"
#include "routes/practice_caller.hpp"
#include "storage/clinic_time.hpp"

namespace halvora::service {

namespace {

// The message limit is compared with utf8Length of the trimmed text, while the list limits count
// rows and kMaxSeenIds counts the ids in one request.
constexpr std::size_t kChatMessageLimit = 500;
constexpr int kDefaultListLimit = 100;
constexpr int kMaxListLimit = 200;
constexpr std::size_t kMaxSeenIds = 500;

// An absent limit gives 100, but an empty one is refused. At most four characters are taken before
// any arithmetic, so value cannot pass 9999 and the int cannot overflow. Large values are lowered
// instead of refused: "9999" gives 200, "0050" gives 50, while "0" and "00050" get a 400.
int listLimit(const Request& req) {
  auto text = req.queryValue("limit");
  if (!text) return kDefaultListLimit;
  int value = 0;
  if (text->empty() || text->size() > 4)
    throw ApiError{400, "Invalid limit", "VALIDATION_ERROR", {}};
  for (char c : *text) {
    if (c < '0' || c > '9') throw ApiError{400, "Invalid limit", "VALIDATION_ERROR", {}};
    value = value * 10 + (c - '0');
  }
  if (value < 1) throw ApiError{400, "Invalid limit", "VALIDATION_ERROR", {}};
  return std::min(value, kMaxListLimit);
}

// Like the other handlers here, this dereferences user.clinicId without a test, so it relies on
// requirePracticeCaller having refused accounts without a clinic.
Response listMessages(App& app, Request& req) {
  auto user = requirePracticeCaller(app, req);
  std::optional<std::int64_t> since;
  if (auto text = req.queryValue("since")) {
    // A since that does not parse is refused, because passing the empty optional on would look the
    // same as a request that gave none.
    since = parseIsoTimestamp(*text);
    if (!since) throw ApiError{400, "Invalid since", "VALIDATION_ERROR", {}};
  }
  auto list = nlohmann::json::array();
  // listLimit runs while the arguments are being built, so a bad limit throws before the messages
  // are read.
  for (const auto& m : app.practice().chatMessages(*user.clinicId, since, listLimit(req)))
    list.push_back(chatMessageRecord(m));
  return Response::json(200, list);
}

Response postMessage(App& app, Request& req) {
  auto user = requirePracticeCaller(app, req);
  auto body = parseJsonObject(req.body);
  auto text = requireString(body, "message");
  auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos)
    throw ApiError{400, "Message cannot be empty", "VALIDATION_ERROR", {}};
  // The search above found a non-blank character, so find_last_not_of finds one too. For "  hi \n"
  // first is 2 and the last is 3, which keeps 3 - 2 + 1 = 2 characters. Trimming comes before the
  // length check, so outer blanks do not count towards the limit.
  text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  if (utf8Length(text) > kChatMessageLimit)
    throw ApiError{400, "Message is too long (at most 500 characters)", "VALIDATION_ERROR", {}};
  auto message = app.practice().addChatMessage(*user.clinicId, user.id, user.name, user.role, text,
                                               app.nowMillis());
  // The reply and the event carry the same record, built from what the store returned and not from
  // the request, and nothing is published if storing throws.
  auto record = chatMessageRecord(message);
  app.hub().publish("clinic:" + *user.clinicId, "chatMessage", record);
  return Response::json(201, record);
}

Response unseenCount(App& app, Request& req) {
  auto user = requirePracticeCaller(app, req);
  // The count is asked for with the caller's own id, so two users of one clinic can get different
  // numbers.
  return Response::json(200, {{"count", app.practice().unseenChatCount(*user.clinicId, user.id)}});
}

Response typing(App& app, Request& req) {
  auto user = requirePracticeCaller(app, req);
  auto body = parseJsonObject(req.body);
  // The test below asks whether a value was given, not whether it is true: {"typing": false}
  // passes and tells the clinic that the user stopped. This handler stores nothing itself.
  auto on = optionalBool(body, "typing");
  if (!on) throw ApiError{400, "typing must be true or false", "VALIDATION_ERROR", {}};
  app.hub().publish(
      "clinic:" + *user.clinicId, "chatTyping",
      {{"userId", user.id}, {"userName", user.name}, {"senderRole", user.role}, {"typing", *on}});
  return Response::json(200, {{"ok", true}});
}

Response seen(App& app, Request& req) {
  auto user = requirePracticeCaller(app, req);
  auto body = parseJsonObject(req.body);
  auto it = body.find("messageIds");
  if (it == body.end() || !it->is_array() || it->size() > kMaxSeenIds)
    throw ApiError{400, "messageIds must be a list of message ids", "VALIDATION_ERROR", {}};
  // The ids are collected in full before the store is called, so one entry that is not a string
  // refuses the request with nothing marked.
  std::vector<std::string> ids;
  for (const auto& v : *it) {
    if (!v.is_string())
      throw ApiError{400, "messageIds must be a list of message ids", "VALIDATION_ERROR", {}};
    ids.push_back(v.get<std::string>());
  }
  auto changed = app.practice().markChatSeen(*user.clinicId, user.id, ids);
  // The event lists the ids the store reports as changed, not those requested. When there are
  // none, no event goes out and the caller still gets ok.
  if (!changed.empty())
    app.hub().publish("clinic:" + *user.clinicId, "chatSeen",
                      {{"userId", user.id}, {"messageIds", changed}});
  return Response::json(200, {{"ok", true}});
}

}  // namespace

// The handlers capture app by reference, so it must outlive every request the router serves.
void registerChatRoutes(App& app) {
  auto& r = app.router();
  r.add("GET", "/api/chat/messages", [&app](Request& req) { return listMessages(app, req); });
  r.add("POST", "/api/chat/messages", [&app](Request& req) { return postMessage(app, req); });
  r.add("GET", "/api/chat/unseen-count", [&app](Request& req) { return unseenCount(app, req); });
  r.add("POST", "/api/chat/typing", [&app](Request& req) { return typing(app, req); });
  r.add("POST", "/api/chat/seen", [&app](Request& req) { return seen(app, req); });
}

}  // namespace halvora::service
