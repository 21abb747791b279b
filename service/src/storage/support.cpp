/*
 * Keeps support tickets and their conversations in two tables, support_tickets and
 * support_messages, and hands tickets out as JSON. create writes a ticket with its first message;
 * find, ofUser and page share one column list and pass their statement to withMessages, which
 * attaches the conversations. addMessage, assign and setStatus move updated_at in the same
 * statement that tests or changes the ticket. triageTicket touches no table: it works on the rules
 * it is given, and its result reaches a ticket through NewTicket. seedDemoTickets drives these
 * same methods with times in the past.
 */
#include "storage/support.hpp"

#include <algorithm>
#include <cctype>

#include "crypto/random.hpp"
#include "storage/clinic_time.hpp"
#include "storage/users.hpp"

namespace halvora::service {

namespace {

// readTicket reads these columns by position, so a column added or moved here has to be matched
// there. The trailing space lets callers append their WHERE directly.
constexpr const char* kSelectTicket =
    "SELECT id, subject, category, status, org_name, user_name, user_role, user_email, "
    "created_at, updated_at, assigned_to, assigned_name, ai_summary FROM support_tickets ";

// messages starts as an empty array for withMessages to fill. The assignee and summary keys are
// left out when their columns are null, so a reader tests for the key.
nlohmann::json readTicket(Statement& s) {
  nlohmann::json t = {{"id", s.text(0)},
                      {"subject", s.text(1)},
                      {"category", s.text(2)},
                      {"status", s.text(3)},
                      {"orgName", s.text(4)},
                      {"userName", s.text(5)},
                      {"userRole", s.text(6)},
                      {"userEmail", s.text(7)},
                      {"createdAt", isoTimestamp(s.integer(8))},
                      {"updatedAt", isoTimestamp(s.integer(9))},
                      {"messages", nlohmann::json::array()}};
  if (auto a = s.optionalText(10)) t["assignedTo"] = *a;
  if (auto a = s.optionalText(11)) t["assignedName"] = *a;
  // The false turns parse exceptions off: a stored text that does not parse gives a discarded
  // value instead of a throw that would end the whole listing.
  if (auto a = s.optionalText(12)) t["aiSummary"] = nlohmann::json::parse(*a, nullptr, false);
  return t;
}

// Works byte by byte. The cast to unsigned char is needed because tolower is undefined for
// negative values, which the bytes of non-ASCII text can be.
std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Ticket and first message go in together or not at all, so a failed insert leaves no ticket
// without its opening text. ?12 fills both created_at and updated_at, so a new ticket starts with
// the two equal.
std::string SupportStore::create(const NewTicket& t, std::int64_t now) {
  auto id = randomHex(12);
  db_.transaction([&] {
    db_.prepare(
           "INSERT INTO support_tickets (id, subject, category, status, clinic_id, org_id, "
           "org_name, user_id, user_name, user_role, user_email, ai_summary, created_at, "
           "updated_at) VALUES (?1, ?2, ?3, 'open', ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?12)")
        .bindAll(id, t.subject, t.category, t.clinicId, t.orgId, t.orgName, t.raiser.userId,
                 t.raiser.name, t.raiser.role, t.raiser.email,
                 t.aiSummary ? std::optional<std::string>(t.aiSummary->dump()) : std::nullopt, now)
        .run();
    db_.prepare(
           "INSERT INTO support_messages (id, ticket_id, sender_id, sender_name, sender_role, "
           "text, sent_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
        .bindAll(randomHex(12), id, t.raiser.userId, t.raiser.name, t.raiser.role, t.message, now)
        .run();
  });
  return id;
}

// Reads the ticket rows to the end, then runs one message query per ticket on a single prepared
// statement: 20 tickets make 21 queries. The callers hold their read guard until this returns.
std::vector<nlohmann::json> SupportStore::withMessages(Statement& s) {
  std::vector<nlohmann::json> tickets;
  while (s.step()) tickets.push_back(readTicket(s));
  // rowid settles the order of messages that share a sent_at, as two sent in the same millisecond
  // do.
  auto m = db_.prepare(
      "SELECT id, sender_name, sender_role, text, sent_at FROM support_messages WHERE ticket_id = "
      "?1 ORDER BY sent_at, rowid");
  for (auto& t : tickets) {
    m.bind(1, t["id"].get<std::string>());
    while (m.step())
      t["messages"].push_back({{"id", m.text(0)},
                               {"senderName", m.text(1)},
                               {"senderRole", m.text(2)},
                               {"text", m.text(3)},
                               {"sentAt", isoTimestamp(m.integer(4))}});
    // SQLite takes a new binding only on a statement that has been reset, so the next ticket's id
    // depends on this.
    m.reset();
  }
  return tickets;
}

std::optional<nlohmann::json> SupportStore::find(const std::string& id) {
  auto guard = db_.read();
  auto s = db_.prepare(std::string(kSelectTicket) + "WHERE id = ?1");
  s.bind(1, id);
  auto found = withMessages(s);
  if (found.empty()) return std::nullopt;
  return found.front();
}

// Reads one row and no messages, so a check before an action costs less than find. userId is empty
// when the ticket's column is null.
std::optional<SupportStore::Header> SupportStore::header(const std::string& id) {
  auto guard = db_.read();
  auto s = db_.prepare("SELECT user_id, status, user_email, subject FROM support_tickets WHERE id = ?1");
  s.bind(1, id);
  if (!s.step()) return std::nullopt;
  return Header{s.optionalText(0), s.text(1), s.text(2), s.text(3)};
}

std::vector<nlohmann::json> SupportStore::ofUser(const std::string& userId) {
  auto guard = db_.read();
  auto s = db_.prepare(std::string(kSelectTicket) +
                       "WHERE user_id = ?1 ORDER BY created_at DESC, rowid DESC LIMIT 200");
  s.bind(1, userId);
  return withMessages(s);
}

// Pages count from 1: page 3 with a limit of 20 skips (3 - 1) * 20 = 40 rows. The cast comes
// before the multiplication, so the offset is worked out in 64 bits.
std::vector<nlohmann::json> SupportStore::page(const std::string& status, int page, int limit) {
  auto guard = db_.read();
  auto s = db_.prepare(std::string(kSelectTicket) +
                       "WHERE (?1 = '' OR status = ?1) ORDER BY created_at DESC, rowid DESC "
                       "LIMIT ?2 OFFSET ?3");
  s.bindAll(status, limit, static_cast<std::int64_t>(page - 1) * limit);
  return withMessages(s);
}

std::int64_t SupportStore::count(const std::string& status) {
  auto guard = db_.read();
  auto s = db_.prepare(status.empty() ? "SELECT COUNT(*) FROM support_tickets"
                                      : "SELECT COUNT(*) FROM support_tickets WHERE status = ?1");
  // The unfiltered query has no ?1, so there is nothing to bind for an empty status.
  if (!status.empty()) s.bind(1, status);
  s.step();
  return s.integer(0);
}

// A status without tickets yields no group and keeps its zero. total adds up the groups
// themselves, so a status outside the four named ones would still count there.
TicketCounts SupportStore::counts() {
  auto guard = db_.read();
  auto s = db_.prepare("SELECT status, COUNT(*) FROM support_tickets GROUP BY status");
  TicketCounts c;
  while (s.step()) {
    auto status = s.text(0);
    auto n = s.integer(1);
    c.total += n;
    if (status == "open") c.open = n;
    if (status == "in-progress") c.inProgress = n;
    if (status == "resolved") c.resolved = n;
    if (status == "closed") c.closed = n;
  }
  return c;
}

bool SupportStore::addMessage(const std::string& ticketId, const TicketAuthor& sender,
                              const std::string& text, std::int64_t now) {
  bool stored = false;
  db_.transaction([&] {
    // The status check and the insert are one transaction: a ticket closed meanwhile takes no
    // reply.
    auto s = db_.prepare(
        "UPDATE support_tickets SET updated_at = ?2 WHERE id = ?1 AND status != 'closed'");
    // Touching updated_at doubles as the check: no changed row means the ticket is closed or
    // missing, and the return skips the insert, leaving stored false.
    s.bindAll(ticketId, now).run();
    if (s.changes() == 0) return;
    db_.prepare(
           "INSERT INTO support_messages (id, ticket_id, sender_id, sender_name, sender_role, "
           "text, sent_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
        .bindAll(randomHex(12), ticketId, sender.userId, sender.name, sender.role, text, now)
        .run();
    stored = true;
  });
  return stored;
}

// Assignee and status change in one statement, so no reader sees a ticket assigned but still open.
// The name is copied beside the id, so showing it needs no look at the users.
bool SupportStore::assign(const std::string& ticketId, const std::string& userId,
                          const std::string& name, std::int64_t now) {
  auto guard = db_.lock();
  auto s = db_.prepare(
      "UPDATE support_tickets SET assigned_to = ?2, assigned_name = ?3, status = 'in-progress', "
      "updated_at = ?4 WHERE id = ?1");
  s.bindAll(ticketId, userId, name, now).run();
  return s.changes() > 0;
}

// The status is stored as given, so callers pass one of kTicketStatuses. SQLite counts matched
// rows, so setting the status a ticket already has still returns true; false means no ticket has
// this id.
bool SupportStore::setStatus(const std::string& ticketId, const std::string& status,
                             std::int64_t now) {
  auto guard = db_.lock();
  auto s = db_.prepare("UPDATE support_tickets SET status = ?2, updated_at = ?3 WHERE id = ?1");
  s.bindAll(ticketId, status, now).run();
  return s.changes() > 0;
}

// Rules are tried in array order and the first keyword hit returns at once. Matching is by
// substring with both sides lowered, so the keyword "print" also hits "Printing". Rules that are
// not an object, or have no "rules" key, give nothing.
std::optional<nlohmann::json> triageTicket(const nlohmann::json& rules, const std::string& category,
                                           const std::string& subject, const std::string& message) {
  auto text = lower(subject + "\n" + message);
  const nlohmann::json* fallback = nullptr;
  if (!rules.is_object() || !rules.contains("rules")) return std::nullopt;
  for (const auto& rule : rules["rules"]) {
    if (rule.value("category", "") != category) continue;
    const auto& keywords = rule.value("keywords", nlohmann::json::array());
    if (keywords.empty()) {
      // A rule without keywords is the general one. It is only remembered here, so a keyword rule
      // further down the list still wins; of several general rules the first is kept.
      if (!fallback) fallback = &rule;
      continue;
    }
    for (const auto& k : keywords)
      if (k.is_string() && text.find(lower(k.get<std::string>())) != std::string::npos)
        return nlohmann::json{{"summary", rule.value("summary", "")},
                              {"rca", rule.value("rca", "")},
                              {"suggestedSolution", rule.value("suggestedSolution", "")}};
  }
  if (!fallback) return std::nullopt;
  return nlohmann::json{{"summary", fallback->value("summary", "")},
                        {"rca", fallback->value("rca", "")},
                        {"suggestedSolution", fallback->value("suggestedSolution", "")}};
}

void seedDemoTickets(Database& db, UserStore& users, std::int64_t now) {
  SupportStore store(db);
  if (store.count("") > 0) return;
  auto doctor = users.findByEmail("dr.mehta@demo.halvora.in");
  auto staff = users.findByEmail("staff@demo.halvora.in");
  auto admin = users.findByEmail("admin@demo.halvora.in");
  auto agent = users.findByEmail("support@demo.halvora.in");
  // All four accounts are needed, and the doctor's orgId is dereferenced below, so a database with
  // only some of them gets no demo tickets at all.
  if (!doctor || !staff || !admin || !agent || !doctor->orgId) return;
  std::string orgName;
  {
    auto guard = db.read();
    auto s = db.prepare("SELECT name FROM organisations WHERE id = ?1");
    s.bind(1, *doctor->orgId);
    if (s.step()) orgName = s.text(0);
  }
  // Parsed on the first call that gets this far and kept for later ones.
  static const auto rules = nlohmann::json::parse(shippedSupportTriage());
  auto author = [](const User& u) { return TicketAuthor{u.id, u.name, u.role, u.email}; };
  constexpr std::int64_t hour = 3600 * 1000;
  struct Demo {
    // Points into the optionals above, which outlive the array.
    const User* by;
    const char *subject, *category, *message, *status, *reply;
    std::int64_t age;
  } demos[] = {
      {&*doctor, "Prescription PDF prints blank", "bug",
       "When I print today's prescription the page comes out blank. The preview looks fine.",
       "open", nullptr, 2 * hour},
      {&*staff, "Waiting room screen shows offline", "bug",
       "The queue display in the waiting room says offline since this morning.\nThe desk works.",
       "in-progress", "Thank you. Could you tell us whether the screen's Wi-Fi is connected?",
       7 * hour},
      {&*admin, "How do I add a second doctor?", "general",
       "We have a new doctor joining next week. How do I give her an account?", "resolved",
       "Open Team in the menu and press Add User; she will get a link to set her password.",
       50 * hour},
      {&*doctor, "Monthly export to Excel", "feature-request",
       "It would help to export the month's consultations to Excel for our accountant.", "closed",
       "Thank you, we have passed this to the product team.", 120 * hour},
  };
  // The order of calls matters: addMessage refuses a closed ticket, so the final status is set
  // after the reply. The closed demo is created at now - 120 h, answered at now - 119 h and closed
  // at now - 118 h. assign already sets in-progress, so that status needs no setStatus.
  for (const auto& d : demos) {
    auto created = now - d.age;
    NewTicket t{d.subject, d.category, d.message, author(*d.by), d.by->clinicId, d.by->orgId,
                orgName, triageTicket(rules, d.category, d.subject, d.message)};
    auto id = store.create(t, created);
    if (std::string(d.status) == "in-progress")
      store.assign(id, agent->id, agent->name, created + hour / 2);
    if (d.reply) store.addMessage(id, author(*agent), d.reply, created + hour);
    if (std::string(d.status) == "resolved" || std::string(d.status) == "closed")
      store.setStatus(id, d.status, created + 2 * hour);
  }
}

}  // namespace halvora::service
