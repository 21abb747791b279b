// Invitations to set up an account, and the end of an account's access: shared by the clinic's
// team and the pharma partners' teams.
#pragma once

#include <string>

#include "app.hpp"

namespace halvora::service {

// How long a set-up link works.
inline constexpr std::int64_t kSetupLinkLifetime = 72 * 3600;

struct Invitation {
  std::string userId;
  std::string email;
  std::string name;
  std::string place;      // what they are invited to join ("Arogya Family Clinic")
  std::string invitedBy;  // who invites them ("Anita Rao")
};

// Issues a fresh set-up link (ending the account's earlier ones), mails it through the outbox,
// and returns it. Call it after the transaction that made the account has committed, so that no
// mail goes out for an account that was never stored.
std::string sendSetupInvitation(App& app, const Request& request, const Invitation& invitation);

// Ends every sign-in of the user and closes their live screens.
void endAllSessions(App& app, const std::string& userId);

}  // namespace halvora::service
