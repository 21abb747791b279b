// Who is calling a kiosk endpoint. The kiosk is public, so the caller is a screen, not a user:
// an activated kiosk (a kiosk token of the organisation in the path) or, with `ref=qr`, a
// patient's phone that scanned the kiosk's code, admitted only while the clinic's kiosk is on.
#pragma once

#include <optional>
#include <string>

#include "app.hpp"

namespace halvora::service {

// Users who may activate a kiosk: active clinic accounts of an organisation.
bool mayRunKiosk(const User& user);

// The organisation a kiosk or API token speaks for, and for whom until when; nullopt for a bad
// token. A kiosk token is only as good as its issuing user: still active, still a clinic
// account of that organisation.
std::optional<LiveIdentity> kioskTokenIdentity(App& app, const std::string& token);

struct KioskCaller {
  std::string orgId;
  std::string clinicId;
  std::string today;  // the clinic's calendar day now
  bool qr = false;    // a patient's phone: fewer details, masked names
};

// 401 without a good token in kiosk mode, 403 for another organisation's token, 403 for a
// phone while the clinic's kiosk is off, 404 for an unknown organisation.
KioskCaller requireKioskCaller(App& app, const Request& request);

}  // namespace halvora::service
