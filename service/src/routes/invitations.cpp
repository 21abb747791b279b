/*
 * Mails an account its set-up link, or ends its access. One fresh token makes the link that is
 * both mailed and returned.
 */
#include "routes/invitations.hpp"

namespace halvora::service {

std::string sendSetupInvitation(App& app, const Request& request, const Invitation& inv) {
  auto token = app.authStore().createSetupToken(inv.userId, kSetupLinkLifetime, app.now());
  auto link = app.linkOrigin(request) + "/setup-account?token=" + token;
  // The mail's "72 hours" is plain text: change it together with kSetupLinkLifetime.
  app.outbox().send({inv.email, "You're invited to " + inv.place + " on Halvora",
                     "Hello " + inv.name + ",\n\n" + inv.invitedBy + " has invited you to join " +
                         inv.place + " on Halvora. Set up your account here:\n" + link +
                         "\n\nThe link works once and expires in 72 hours.",
                     std::nullopt, link});
  return link;
}

void endAllSessions(App& app, const std::string& userId) {
  // Revoked before the connections close, so a screen reconnecting at once finds its sign-in
  // ended.
  app.authStore().revokeAllForUser(userId, app.now());
  app.endLiveConnections(userId, {});
}

}  // namespace halvora::service
