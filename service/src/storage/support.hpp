// Support tickets raised by clinic users, with their conversations.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "storage/database.hpp"

namespace halvora::service {

inline constexpr const char* kTicketCategories[] = {"bug", "complaint", "feedback",
                                                    "feature-request", "general"};
inline constexpr const char* kTicketStatuses[] = {"open", "in-progress", "resolved", "closed"};

// Who wrote something, copied from the account when it was written so that the name stays on
// the ticket after the account is removed.
struct TicketAuthor {
  std::string userId, name, role, email;
};

struct NewTicket {
  std::string subject, category, message;
  TicketAuthor raiser;
  std::optional<std::string> clinicId, orgId;
  std::string orgName;
  std::optional<nlohmann::json> aiSummary;
};

struct TicketCounts {
  std::int64_t total = 0, open = 0, inProgress = 0, resolved = 0, closed = 0;
};

class SupportStore {
 public:
  explicit SupportStore(Database& db) : db_(db) {}

  std::string create(const NewTicket& ticket, std::int64_t nowMillis);
  // The ticket as the pages read it, with its messages oldest first.
  std::optional<nlohmann::json> find(const std::string& id);
  // Who raised it and its status, for access checks.
  struct Header {
    std::optional<std::string> userId;
    std::string status, userEmail, subject;
  };
  std::optional<Header> header(const std::string& id);
  std::vector<nlohmann::json> ofUser(const std::string& userId);
  // Newest first; `status` empty for all.
  std::vector<nlohmann::json> page(const std::string& status, int page, int limit);
  std::int64_t count(const std::string& status);
  TicketCounts counts();
  // False when the ticket is closed (nothing stored) or missing.
  bool addMessage(const std::string& ticketId, const TicketAuthor& sender, const std::string& text,
                  std::int64_t nowMillis);
  bool assign(const std::string& ticketId, const std::string& userId, const std::string& name,
              std::int64_t nowMillis);
  bool setStatus(const std::string& ticketId, const std::string& status, std::int64_t nowMillis);

 private:
  std::vector<nlohmann::json> withMessages(Statement& s);
  Database& db_;
};

// The machine triage of a new ticket from the shipped rules: the first rule of the ticket's
// category whose keyword appears in the subject or message, else the category's general rule;
// nothing when no rule applies. It only repeats what the rules say.
std::optional<nlohmann::json> triageTicket(const nlohmann::json& rules, const std::string& category,
                                           const std::string& subject, const std::string& message);
std::string_view shippedSupportTriage();

// A few tickets from the demo clinic, one in each status, one worked by the demo support agent,
// so the desk opens on real conversations. Does nothing once any ticket exists.
class UserStore;
void seedDemoTickets(Database& db, UserStore& users, std::int64_t nowMillis);

}  // namespace halvora::service
