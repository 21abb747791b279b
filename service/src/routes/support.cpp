// The support desk: clinic users raise tickets and follow their conversations; the service's
// support staff and operators work them.
//
//   POST  /api/support/tickets                    {subject, category, message} -> 201 ticket
//   GET   /api/support/tickets                    -> the caller's own tickets, newest first
//   GET   /api/support/tickets/:id                -> the ticket with its messages
//   POST  /api/support/tickets/:id/messages       {text} -> 201 ticket
//   GET   /api/support/admin/stats                -> {total, open, inProgress, resolved, closed}
//   GET   /api/support/admin/tickets?status=&page=&limit= -> {tickets, total, totalPages, page}
//   PATCH /api/support/admin/tickets/:id/assign   {assignedTo} -> ticket
//   PATCH /api/support/admin/tickets/:id/status   {status} -> ticket
// Names on tickets and messages are copied from the accounts when written. A ticket of someone
// else is not found for a clinic user. A closed ticket takes no replies.
#include <algorithm>
#include <charconv>

#include "http/json_body.hpp"
#include "routes/clinic_caller.hpp"
#include "storage/orgs.hpp"
#include "storage/support.hpp"

namespace halvora::service {

namespace {

// Both limits are measured by characters() on the text before trimming, so a 200-letter Devanagari
// subject fits although it takes 600 bytes.
constexpr std::size_t kMaxSubject = 200;
constexpr std::size_t kMaxMessage = 5000;

// The array is taken by reference so that its length N is deduced and std::end works. Each entry
// is compared with the std::string by content, so case and surrounding blanks count.
template <std::size_t N>
bool oneOf(const std::string& value, const char* const (&allowed)[N]) {
  return std::find(std::begin(allowed), std::end(allowed), value) != std::end(allowed);
}

// The role alone is not enough: an admin with no clinic is refused here. The roles accepted here
// and in isDesk do not overlap, so no account passes both tests.
bool isClinicUser(const User& u) {
  return u.clinicId && (u.role == "doctor" || u.role == "staff" || u.role == "admin");
}
// The service's own support staff (no organisation) and its operators.
bool isDesk(const User& u) {
  // A support account tied to an organisation or a clinic is not desk staff; a superadmin is,
  // whatever they are tied to.
  return u.role == "superadmin" || (u.role == "support" && !u.orgId && !u.clinicId);
}

// Hands back the signed-in user so that a handler needing the caller, such as assign, does not
// look them up again.
User requireDesk(App& app, const Request& req) {
  auto user = app.requireUser(req);
  if (!isDesk(user)) throw ApiError{403, "Only support staff can do this", "FORBIDDEN", {}};
  return user;
}

TicketAuthor authorOf(const User& u) { return {u.id, u.name, u.role, u.email}; }

// Size counted in characters, not bytes: Devanagari takes three bytes a letter.
std::size_t characters(const std::string& s) {
  // In UTF-8 every byte of a character after the first has the form 10xxxxxx, so counting the
  // other bytes counts code points. "टि" is six bytes and counts as 2, because the vowel sign is a
  // code point of its own.
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Blank text is refused, but the text comes back untrimmed, and trimming is left to the caller.
// The code after invalidField, here and in the handlers, relies on that call not returning.
std::string checkedText(const nlohmann::json& body, const char* field, std::size_t max,
                        const char* label) {
  auto text = requireString(body, field);
  auto n = characters(trimBlanks(text));
  if (n == 0) invalidField(std::string(label) + " is required");
  // The untrimmed text is measured: a subject of 198 letters with three spaces around it counts
  // 201 and is refused, although it would fit once trimmed.
  if (characters(text) > max)
    invalidField(std::string(label) + " must be at most " + std::to_string(max) + " characters");
  return text;
}

// The ticket for this caller: any for the desk, only their own for the one who raised it.
nlohmann::json readableTicket(App& app, const User& caller, const std::string& id) {
  SupportStore store(app.db());
  auto header = store.header(id);
  // The header is enough to decide access, so the messages are loaded only for a caller who may
  // read them. A ticket whose userId is empty equals no caller's id and is left to the desk.
  bool mayRead = header && (isDesk(caller) || (isClinicUser(caller) && header->userId == caller.id));
  if (!mayRead) {
    // A caller who is neither desk nor clinic user gets 403 whatever the id. For a clinic user, a
    // missing ticket and someone else's give the same 404, so the answer does not reveal which ids
    // exist.
    if (!isDesk(caller) && !isClinicUser(caller))
      throw ApiError{403, "Support tickets are for clinic users", "FORBIDDEN", {}};
    throw ApiError{404, "Ticket not found", "NOT_FOUND", {}};
  }
  return *store.find(id);
}

Response create(App& app, Request& req) {
  auto user = app.requireUser(req);
  if (!isClinicUser(user))
    throw ApiError{403, "Support tickets are for clinic users", "FORBIDDEN", {}};
  auto body = parseJsonObject(req.body);
  auto subject = trimBlanks(checkedText(body, "subject", kMaxSubject, "Subject"));
  auto category = requireString(body, "category");
  if (!oneOf(category, kTicketCategories)) invalidField("Choose a valid category");
  auto message = checkedText(body, "message", kMaxMessage, "Message");
  // Taken only after all the fields have passed, so a form sent back for correction does not use
  // up the user's allowance. A result above zero is the wait to report.
  if (auto wait = app.limits().supportTickets.take("user:" + user.id, app.now()); wait > 0)
    throw RetryLater{wait,
                     "You have raised many tickets in the last hour. Please wait " +
                         waitInWords(wait) + " before raising another.",
                     "TOO_MANY_REQUESTS"};
  // The subject is stored trimmed, the message as typed. The last two values, the organisation's
  // name and the triage summary, are filled in below; the name stays empty if the user has no
  // organisation or it is not found.
  NewTicket t{subject, category, message, authorOf(user), user.clinicId, user.orgId, "", {}};
  if (user.orgId)
    if (auto org = OrgStore(app.db()).find(*user.orgId)) t.orgName = org->name;
  // Parsed once, on the first ticket, and shared by later requests. Initialisation of a local
  // static is thread-safe, and being const the rules can then be read without a lock.
  static const auto rules = nlohmann::json::parse(shippedSupportTriage());
  t.aiSummary = triageTicket(rules, category, subject, message);
  auto id = SupportStore(app.db()).create(t, app.nowMillis());
  return Response::json(201, *SupportStore(app.db()).find(id));
}

Response mine(App& app, Request& req) {
  auto user = app.requireUser(req);
  // Desk accounts are refused too, since they cannot raise tickets; they use the admin list.
  if (!isClinicUser(user))
    throw ApiError{403, "Support tickets are for clinic users", "FORBIDDEN", {}};
  auto out = nlohmann::json::array();
  for (auto& t : SupportStore(app.db()).ofUser(user.id)) out.push_back(std::move(t));
  return Response::json(200, out);
}

Response read(App& app, Request& req) {
  auto user = app.requireUser(req);
  return Response::json(200, readableTicket(app, user, req.params["id"]));
}

Response reply(App& app, Request& req) {
  auto user = app.requireUser(req);
  // Access is settled before the body is parsed, so a caller without it learns nothing from
  // validation errors. The ticket read here also supplies the subject for the mail.
  auto ticket = readableTicket(app, user, req.params["id"]);
  auto id = ticket["id"].get<std::string>();
  auto body = parseJsonObject(req.body);
  auto text = checkedText(body, "text", kMaxMessage, "Reply");
  SupportStore store(app.db());
  // The result of the write decides whether the ticket is closed, not the copy read above. A
  // refused reply throws here, before any mail goes out.
  if (!store.addMessage(id, authorOf(user), text, app.nowMillis()))
    throw ApiError{409, "This ticket is closed", "TICKET_CLOSED", {}};
  // The one who raised it hears of an answer by mail, so they know to look.
  if (isDesk(user)) {
    // With no raiser recorded, or their account gone or removed, the mail is skipped and the reply
    // still stands.
    if (auto raiserId = store.header(id)->userId)
      if (auto raiser = app.users().findById(*raiserId); raiser && !raiser->removed)
        app.outbox().send({raiser->email, "Reply to your support ticket",
                           "Hello " + raiser->name + ",\n\n" + user.name +
                               " from Halvora support has replied to your ticket \"" +
                               ticket["subject"].get<std::string>() +
                               "\". Open Contact Support in Halvora and choose My tickets to "
                               "read it.",
                           std::nullopt, std::nullopt});
  }
  return Response::json(201, *store.find(id));
}

Response stats(App& app, Request& req) {
  requireDesk(app, req);
  auto c = SupportStore(app.db()).counts();
  return Response::json(200, {{"total", c.total},
                              {"open", c.open},
                              {"inProgress", c.inProgress},
                              {"resolved", c.resolved},
                              {"closed", c.closed}});
}

int wholeNumber(const std::optional<std::string>& text, int fallback, int min, int max,
                const char* label) {
  // Only a missing parameter gets the fallback; one that is present but empty fails to parse and
  // is refused.
  if (!text) return fallback;
  int value = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  // The end check refuses trailing characters, as in "12abc", and the error code catches "abc" and
  // numbers too large for int. A maximum of a million or more is enforced but not spelled out:
  // page reads "from 1 on", limit "from 1 to 100".
  if (ec != std::errc() || end != text->data() + text->size() || value < min || value > max)
    invalidField(std::string(label) + " must be a whole number from " + std::to_string(min) +
                 (max < 1'000'000 ? " to " + std::to_string(max) : std::string(" on")));
  return value;
}

Response list(App& app, Request& req) {
  requireDesk(app, req);
  // A missing status and an empty one are treated alike and skip the check against the known
  // statuses.
  auto status = req.queryValue("status").value_or("");
  if (!status.empty() && !oneOf(status, kTicketStatuses)) invalidField("Choose a valid status");
  auto page = wholeNumber(req.queryValue("page"), 1, 1, 1'000'000, "page");
  auto limit = wholeNumber(req.queryValue("limit"), 15, 1, 100, "limit");
  SupportStore store(app.db());
  auto total = store.count(status);
  auto tickets = nlohmann::json::array();
  for (auto& t : store.page(status, page, limit)) tickets.push_back(std::move(t));
  // Page count rounded up: 31 tickets at 15 a page give 45 / 15 = 3, 30 give 44 / 15 = 2, and none
  // give 0. The minimum of 1 on limit keeps the divisor from being zero.
  return Response::json(200, {{"tickets", tickets},
                              {"total", total},
                              {"totalPages", (total + limit - 1) / limit},
                              {"page", page},
                              {"limit", limit}});
}

Response assign(App& app, Request& req) {
  auto caller = requireDesk(app, req);
  auto body = parseJsonObject(req.body);
  // The assignee and their name come from the accounts, never from the page.
  auto assigneeId = optionalString(body, "assignedTo").value_or(caller.id);
  auto assignee = app.users().findById(assigneeId);
  // The caller's own id, used when none is given, goes through the same check. It comes before the
  // ticket is touched, so a bad assignee is reported even when the ticket does not exist.
  if (!assignee || !assignee->mayWork() || !isDesk(*assignee))
    invalidField("Tickets can be assigned to active support staff only");
  SupportStore store(app.db());
  if (!store.assign(req.params["id"], assignee->id, assignee->name, app.nowMillis()))
    throw ApiError{404, "Ticket not found", "NOT_FOUND", {}};
  return Response::json(200, *store.find(req.params["id"]));
}

Response setStatus(App& app, Request& req) {
  requireDesk(app, req);
  auto body = parseJsonObject(req.body);
  auto status = requireString(body, "status");
  // Only membership in the list is checked here; the status being replaced is not looked at.
  if (!oneOf(status, kTicketStatuses)) invalidField("Choose a valid status");
  SupportStore store(app.db());
  if (!store.setStatus(req.params["id"], status, app.nowMillis()))
    throw ApiError{404, "Ticket not found", "NOT_FOUND", {}};
  return Response::json(200, *store.find(req.params["id"]));
}

}  // namespace

void registerSupportRoutes(App& app) {
  auto& r = app.router();
  // Adapts a plain function to the router's one-argument handler. The function pointer is copied,
  // but app is held by reference and must outlive the routes.
  auto bind = [&app](Response (*f)(App&, Request&)) {
    return [&app, f](Request& req) { return f(app, req); };
  };
  r.add("POST", "/api/support/tickets", bind(create));
  r.add("GET", "/api/support/tickets", bind(mine));
  r.add("GET", "/api/support/tickets/:id", bind(read));
  r.add("POST", "/api/support/tickets/:id/messages", bind(reply));
  r.add("GET", "/api/support/admin/stats", bind(stats));
  r.add("GET", "/api/support/admin/tickets", bind(list));
  r.add("PATCH", "/api/support/admin/tickets/:id/assign", bind(assign));
  r.add("PATCH", "/api/support/admin/tickets/:id/status", bind(setStatus));
}

}  // namespace halvora::service
